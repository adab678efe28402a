/*
 * Checks the behaviour of the format helpers through their results alone: how volume file names
 * are derived, which entry names are accepted or refused, and which kilobyte texts give a byte
 * limit or raise ConversionError with its exact text.
 */
#include "install/volumes/volume_format.h"

#include <gtest/gtest.h>

namespace tesmo::volumes {
namespace {

TEST(VolumeFormat, VolumeNamesReplaceTheExtensionWithoutLeadingZeros) {
  struct Case {
    std::string chosen;
    int number;
    std::string expected;
  } cases[] = {
      {"out/install.001", 1, "out/install.001"},  // an .001 name stays as chosen
      {"out/install.001", 9, "out/install.009"},
      {"out/install.001", 10, "out/install.0010"},
      {"out/install.001", 123, "out/install.00123"},
      {"out/pkg", 1, "out/pkg.001"},          // no extension: appended
      {"rel.v1/pkg", 2, "rel.v1/pkg.002"},    // a dot in a directory is no extension
      {"pkg.tar.gz", 3, "pkg.tar.003"},       // only the last extension goes
  };
  // The chosen path is streamed with a failure, so a failing case shows which input broke.
  for (const auto& c : cases) EXPECT_EQ(volumeFileName(c.chosen, c.number), c.expected) << c.chosen;
}

TEST(VolumeFormat, EntryNamesThatCouldLeaveTheirDirectoryAreRefused) {
  // 39 bytes is exactly kMaxNameLength and must pass; longest + "n" (40 bytes) must be refused.
  const std::string longest(39, 'n');
  for (const std::string& ok : {std::string("a.txt"), longest, std::string("...x"), std::string("a b")})
    EXPECT_FALSE(entryNameProblem(ok)) << ok;
  // "a\0b" is built with an explicit length of 3 so that the zero byte stays inside the name
  // instead of ending the literal.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3), longest + "n"})
    EXPECT_TRUE(entryNameProblem(bad)) << bad;
}

TEST(VolumeFormat, SizeLimitIsWholeKilobytes) {
  EXPECT_EQ(sizeLimitBytes("500"), 512000);
  EXPECT_EQ(sizeLimitBytes("  7"), 7 * 1024);
  EXPECT_EQ(sizeLimitBytes("+1"), 1024);
  EXPECT_EQ(sizeLimitBytes("0"), 0);
  EXPECT_EQ(sizeLimitBytes("-2"), -2048);
  // 2147483647 KB is 2199023254528 bytes, beyond int32, so the int64 result must hold it exactly.
  EXPECT_EQ(sizeLimitBytes("2147483647"), int64_t(2147483647) * 1024);  // no overflow
}

TEST(VolumeFormat, SizeLimitThatIsNoWholeNumberRaisesTheConversionError) {
  // "500 " and "5 0" fail because blanks are allowed only before the sign.
  for (const std::string bad : {"", " ", "abc", "1.5", "500 ", "5 0", "0x10", "-", "2147483648", "99999999999999999999"}) {
    try {
      sizeLimitBytes(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const ConversionError& e) {
      // The message repeats the rejected text inside quotes, even when that text is empty.
      EXPECT_EQ(std::string(e.what()), "'" + bad + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace tesmo::volumes
