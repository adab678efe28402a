/*
 * Tests TProjectRecord's byte layout and the file functions built on it. sample() uses negative,
 * large and multi-byte values so that sign and byte order show in the image, and i32At reassembles
 * ints by hand to check the layout. The record-only tests cover offsets, full round trips, the
 * bytes a slot keeps, and the clamping of counts. ProjectFileTest writes real files in a temporary
 * directory to check round trips, truncated files, over-long files and a missing file.
 */
#include "ide/workspace/project_record.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/file_io.h"
#include "platform/io_error.h"

namespace tesmo::ide {
namespace {

// Builds the value from the bytes at off..off+3, lowest first, independently of le::getI32; e.g.
// bytes EC FF FF FF give -20.
int32_t i32At(const std::array<uint8_t, TProjectRecord::kSize>& b, size_t off) {
  return int32_t(uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
                 uint32_t(b[off + 3]) << 24);
}

TProjectRecord sample() {
  TProjectRecord r;
  r.Signature = {'T', 'P'};
  // Non-zero so the test can see that encode writes Reserved back as it is.
  r.Reserved = {0xAB, 0xCD};
  r.WindowTop = -20;
  r.WindowLeft = -1;
  r.WindowWidth = 640;
  r.WindowHeight = 0x01020304;
  r.SourceCount = 2;
  r.setSlotName(0, "main");
  r.setSlotName(1, "menu");
  r.CaretPositions[0] = 17;
  r.CaretPositions[1] = -5;
  // The last caret entry sits at 1304 + 19·4 = 1380, the final four bytes of the image.
  r.CaretPositions[19] = 0x7FFFFFFF;
  return r;
}

TEST(ProjectRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
  auto b = sample().encode();
  ASSERT_EQ(b.size(), 1384u);
  EXPECT_EQ(b[0], 0x54);
  EXPECT_EQ(b[1], 0x50);
  EXPECT_EQ(b[2], 0xAB);
  EXPECT_EQ(b[3], 0xCD);
  EXPECT_EQ(i32At(b, 4), -20);  // top before left
  EXPECT_EQ(i32At(b, 8), -1);
  EXPECT_EQ(i32At(b, 12), 640);
  // 0x01020304 stored lowest byte first puts 0x04 at offset 16 and 0x01 at offset 19.
  EXPECT_EQ(b[16], 0x04);
  EXPECT_EQ(b[19], 0x01);
  EXPECT_EQ(i32At(b, 20), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "main");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24 + 64])), "menu");
  EXPECT_EQ(i32At(b, 1304), 17);
  EXPECT_EQ(i32At(b, 1308), -5);
  EXPECT_EQ(i32At(b, 1304 + 19 * 4), 0x7FFFFFFF);
}

TEST(ProjectRecordTest, DecodeRestoresEveryByte) {
  std::array<uint8_t, TProjectRecord::kSize> bytes{};
  // Since 7 is odd, every run of 256 consecutive bytes is distinct, so a field that is dropped or
  // moved changes the result.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
  TProjectRecord r;
  r.decodeFrom(bytes);
  EXPECT_EQ(r.encode(), bytes);
}

TEST(ProjectRecordTest, SlotKeepsBytesAfterItsNameAndRemovalClearsOnlyFourBytes) {
  TProjectRecord r;
  r.setSlotName(3, "abcdefgh");
  // The shorter name writes 'x','y',0 and leaves "defgh" of the old name from byte 3 on.
  r.setSlotName(3, "xy");
  EXPECT_EQ(r.slotName(3), "xy");
  EXPECT_EQ(r.SourceNames[3][2], 0);
  EXPECT_EQ(r.SourceNames[3][3], 'd');  // the old name's tail stays
  r.clearSlot(3);
  EXPECT_EQ(r.slotName(3), "");
  // clearSlot zeroes bytes 0–3 only, so 'e' at byte 4 survives.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.SourceNames[3][k], 0);
  EXPECT_EQ(r.SourceNames[3][4], 'e');
}

TEST(ProjectRecordTest, ReaderStaysInsideSlotsAndTables) {
  TProjectRecord r;
  r.SourceNames[0].fill('x');  // no zero byte within the slot
  EXPECT_EQ(r.slotName(0), std::string(64, 'x'));
  // Stored back, such a name keeps all its bytes and stays without a zero.
  const auto full = r.SourceNames[0];
  // slotName gives 64 'x' with no zero; setSlotName copies all 64 and writes no terminator, so the
  // slot is unchanged.
  r.setSlotName(0, r.slotName(0));
  EXPECT_EQ(r.SourceNames[0], full);
  r.setSlotName(1, std::string(100, 'y'));
  EXPECT_EQ(r.slotName(1), std::string(64, 'y'));
  // Pairs of stored count and expected clamp: anything below 0 gives 0, anything above 20 gives
  // 20.
  const std::pair<int32_t, int> counts[] = {{-3, 0}, {0, 0}, {7, 7}, {20, 20}, {21, 20}, {INT32_MAX, 20}};
  for (auto [stored, usable] : counts) {
    r.SourceCount = stored;
    EXPECT_EQ(r.usableSourceCount(), usable) << stored;
  }
}

class ProjectFileTest : public ::testing::Test {
 protected:
  // Removed with its contents when the fixture is destroyed, so each test starts with an empty
  // directory.
  QTemporaryDir dir;
  std::string path(const char* name) { return (dir.path() + "/" + name).toStdString(); }
  // Writes raw bytes, without writeProjectRecord, so that truncated and over-long files can be
  // made.
  void writeBytes(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
};

TEST_F(ProjectFileTest, WriteThenReadRoundTrips) {
  TProjectRecord r = sample();
  writeProjectRecord(path("p.tpj"), r);
  EXPECT_EQ(readWholeFile(path("p.tpj")).size(), 1384u);
  TProjectRecord back;
  readProjectFile(path("p.tpj"), back);
  EXPECT_EQ(back.encode(), r.encode());
}

TEST_F(ProjectFileTest, EveryTruncationFailsAfterReadingWhatWasThere) {
  const auto full = sample().encode();
  // Lengths end at the start, inside the header, inside WindowTop, at the start of the names,
  // mid-names, one byte before the caret table and one byte short.
  for (size_t len : {size_t(0), size_t(1), size_t(5), size_t(24), size_t(700), size_t(1303), size_t(1383)}) {
    writeBytes(path("short.tpj"), std::vector<uint8_t>(full.begin(), full.begin() + long(len)));
    TProjectRecord r;
    r.WindowTop = 99;
    try {
      readProjectFile(path("short.tpj"), r);
      ADD_FAILURE() << "length " << len << " was accepted";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), kReadBeyondEnd);
      EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
    auto got = r.encode();
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + long(len), got.begin())) << len;
    // Up to 4 bytes never reach offset 4, so the preset 99 must survive the failed read.
    if (len <= 4) {
      EXPECT_EQ(r.WindowTop, 99) << "field not reached must keep its value";
    }
  }
}

TEST_F(ProjectFileTest, LongerFileIsAcceptedAndItsTailIgnored) {
  const auto full = sample().encode();
  std::vector<uint8_t> b(full.begin(), full.end());
  // Pads to 5000 bytes with 0xEE; none of these bytes may appear in the record.
  b.resize(5000, 0xEE);
  writeBytes(path("long.tpj"), b);
  TProjectRecord r;
  readProjectFile(path("long.tpj"), r);
  EXPECT_EQ(r.encode(), full);
}

TEST_F(ProjectFileTest, MissingFileIsFileNotFound) {
  TProjectRecord r;
  try {
    readProjectFile(path("none.tpj"), r);
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
}

}  // namespace
}  // namespace tesmo::ide
