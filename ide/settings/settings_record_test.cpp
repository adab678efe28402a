/*
 * Pins the record's byte layout: the first-start file byte by byte, non-zero Booleans reading as
 * true and coming back as 1, font names cut at 19 characters, stale bytes after the name's zero,
 * and little-endian signed integers.
 */
#include "ide/settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tesmo::ide {
namespace {

// Each byte becomes two upper-case hex digits and a space; buf holds those three characters plus
// the terminator that snprintf writes.
std::string hex(const std::array<uint8_t, TIdeSettings::kSize>& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  return s;
}

TEST(TIdeSettings, DefaultsEncodeToTheFirstStartFile) {
  EXPECT_EQ(hex(defaultSettings().encode()),
            "43 6F 75 72 69 65 72 20 4E 65 77 00 00 00 00 00 00 00 00 00 "  // "Courier New" + 9 zeros
            "0A 00 00 00 "                                                   // size 10
            "00 01 01 00 00 01 00 00 "                                       // the eight Booleans
            "05 00 00 00 ");                                                 // interrupt 5
}

// Bytes 2 and 0xFF both decode as true and are written back as 1.
TEST(TIdeSettings, AnyNonZeroBooleanReadsCheckedAndIsWrittenAsOne) {
  auto b = defaultSettings().encode();
  b[TIdeSettings::kCloseCompileWindow] = 2;
  b[TIdeSettings::kSilenceCompression] = 0xFF;
  TIdeSettings s;
  s.decode(b);
  EXPECT_TRUE(s.CloseCompileWindow);
  EXPECT_TRUE(s.SilenceCompression);
  auto out = s.encode();
  EXPECT_EQ(out[TIdeSettings::kCloseCompileWindow], 1);
  EXPECT_EQ(out[TIdeSettings::kSilenceCompression], 1);
}

TEST(TIdeSettings, FontNamesUpToNineteenCharactersRoundTripLongerOnesAreCut) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Courier New", "Courier New"},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS"},       // 19: whole
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRS"},  // 25: cut to 19
  };
  for (const auto& c : cases) {
    TIdeSettings s;
    s.setFontName(c.in);
    TIdeSettings back;
    back.decode(s.encode());
    EXPECT_EQ(back.fontName(), c.out) << c.in;
  }
}

// After the 19-character name, "Mono" writes its zero at index 4 and leaves index 5, which held
// 'F', as it was.
TEST(TIdeSettings, BytesAfterTheFontNamesZeroKeepTheRecordsOldContents) {
  TIdeSettings s;
  s.setFontName("ABCDEFGHIJKLMNOPQRS");
  s.setFontName("Mono");
  auto b = s.encode();
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(b[5], 'F');  // left from the longer name, as the record held it
  EXPECT_EQ(s.fontName(), "Mono");
}

// -2 becomes FE FF FF FF at offsets 20 to 23, and 0x01020304 at offset 32 is written low byte
// first: 04 at 32 and 01 at 35.
TEST(TIdeSettings, SignedFieldsAreLittleEndian) {
  TIdeSettings s;
  s.FontSize = -2;
  s.CardInterrupt = 0x01020304;
  auto b = s.encode();
  EXPECT_EQ(b[20], 0xFE);
  EXPECT_EQ(b[23], 0xFF);
  EXPECT_EQ(b[32], 0x04);
  EXPECT_EQ(b[35], 0x01);
  TIdeSettings back;
  back.decode(b);
  EXPECT_EQ(back.FontSize, -2);
  EXPECT_EQ(back.CardInterrupt, 0x01020304);
}

}  // namespace
}  // namespace tesmo::ide
