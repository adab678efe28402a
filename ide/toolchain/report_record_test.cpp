/*
 * Checks the report codec byte by byte, then the report readers, first against real files in a
 * temporary directory and then against a MemoryFileSystem whose reads, removals and writes can be
 * made to fail at chosen paths. sample() gives each field a value whose bytes show their order.
 * bytesOf turns encodeReport's array into a vector, both for comparing and for writing files.
 * ioCodeOf reduces a call to the IoError code it throws, with 0 for none.
 */
#include "ide/toolchain/report_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/io_error.h"
#include "platform/memory_file_system.h"

namespace fs = std::filesystem;

namespace tesmo {
namespace {

std::vector<uint8_t> bytesOf(const TReportRecord& r) {
  auto a = encodeReport(r);
  return {a.begin(), a.end()};
}

TReportRecord sample() {
  TReportRecord r;
  // 0x0201 must come out as 01 02 and 0x0403 as 03 04, so a swapped byte order shows at once; -2
  // is stored as FE FF FF FF.
  r.Status = 0x0201;
  r.SourceIndex = 0x0403;
  r.LineNumber = -2;  // 0xFFFFFFFE
  r.Messages = {"first", "second", "", "fourth"};
  return r;
}

TEST(ReportRecordCodec, FieldsLieAtTheirOffsetsLittleEndian) {
  auto b = bytesOf(sample());
  ASSERT_EQ(b.size(), 328u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF}));
  // Slot i starts at 8 + 80·i, so the slots start at 8, 88, 168 and 248; the empty third message
  // leaves byte 168 zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[8]), 6), std::string("first\0", 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[88]), 7), std::string("second\0", 7));
  EXPECT_EQ(b[168], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[248]), 7), std::string("fourth\0", 7));
  EXPECT_EQ(decodeReport(b), sample());
}

TEST(ReportRecordCodec, WriterCutsMessagesToSeventyNineCharactersAndTerminatesThem) {
  TReportRecord r;
  r.Messages = {std::string(79, 'a'), std::string(80, 'b'), std::string(200, 'c'), "d"};
  auto b = bytesOf(r);
  // Byte 79 of every slot must be zero whether the text had 79, 80, 200 or 1 characters.
  for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(b[8 + slot * 80 + 79], 0) << slot;
  TReportRecord back = decodeReport(b);
  EXPECT_EQ(back.Messages[0], std::string(79, 'a'));
  EXPECT_EQ(back.Messages[1], std::string(79, 'b'));
  EXPECT_EQ(back.Messages[2], std::string(79, 'c'));
  EXPECT_EQ(back.Messages[3], "d");
}

TEST(ReportRecordCodec, ReaderStopsAtFirstZeroAndNeverLeavesTheSlot) {
  // Slots without any zero byte: each text is its own 80 bytes, not more.
  std::vector<uint8_t> b(328, 0);
  // Every slot is filled to all 80 bytes with no zero, so decoding must stop at the slot's end and
  // give 80 characters, one more than the encoder ever writes.
  for (size_t slot = 0; slot < 4; ++slot)
    std::fill_n(b.begin() + 8 + slot * 80, 80, uint8_t('A' + slot));
  // Bytes after a zero in a slot are ignored.
  b[88 + 3] = 0;
  TReportRecord r = decodeReport(b);
  EXPECT_EQ(r.Messages[0], std::string(80, 'A'));
  EXPECT_EQ(r.Messages[1], "BBB");
  EXPECT_EQ(r.Messages[2], std::string(80, 'C'));
  EXPECT_EQ(r.Messages[3], std::string(80, 'D'));
}

class ReportFileTest : public ::testing::Test {
 protected:
  // The directory name holds the pid and the test name, so no two tests share it, and it is
  // emptied before use.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tesmo-report-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }
  fs::path file(const char* name) const { return dir_ / name; }
  void put(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  fs::path dir_;
};

int ioCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.code();
  }
  // Returns 0 when f ends normally; exceptions other than IoError pass through.
  return 0;
}

TEST_F(ReportFileTest, CompilerReportIsReadForItsFirst328BytesAndDeleted) {
  struct Case {
    size_t size;  // bytes of "tmc.rep"; 0xFFFF: none
    int expectedCode;
    bool deleted;
  };
  const Case cases[] = {
      {0xFFFF, kFileNotFound, true}, {0, kReadBeyondEnd, true},  {1, kReadBeyondEnd, true},
      {8, kReadBeyondEnd, true},     {327, kReadBeyondEnd, true}, {328, 0, true},
      {329, 0, true},                {4096, 0, true},
  };
  std::vector<uint8_t> full = bytesOf(sample());
  // The 0xAA padding after the record is what files longer than 328 bytes carry, and a correct
  // read must ignore all of it.
  full.resize(4096, 0xAA);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The 0xFFFF case writes nothing, and every other case writes a prefix of `full`. Each read
    // deletes the file, so no case sees the file left by the one before.
    if (c.size != 0xFFFF) put("tmc.rep", std::vector<uint8_t>(full.begin(), full.begin() + long(c.size)));
    TReportRecord r;
    EXPECT_EQ(ioCodeOf([&] { r = readCompilerReport(dir()); }), c.expectedCode);
    if (c.expectedCode == 0) {
      EXPECT_EQ(r, sample());
    }
    EXPECT_FALSE(fs::exists(file("tmc.rep")));
  }
}

TEST_F(ReportFileTest, CompilerReportIsFoundWithOrWithoutTrailingSeparator) {
  put("tmc.rep", bytesOf(sample()));
  // The same read works when the directory already ends with "/".
  EXPECT_EQ(readCompilerReport(dir() + "/"), sample());
}

TEST_F(ReportFileTest, MissingExecuterReportIsACleanEndThatKeepsTheRestOfTheRecord) {
  // Status goes from 0 to 1, and the messages and other fields of sample() must survive unchanged.
  TReportRecord r = sample();
  r.Status = 0;
  readExecuterReport(dir(), r);
  TReportRecord expected = sample();
  expected.Status = 1;
  EXPECT_EQ(r, expected);
}

TEST_F(ReportFileTest, ExecuterReportIsReadAndDeleted) {
  TReportRecord failed;
  failed.Status = 0;
  failed.Messages[0] = "Card not found";
  put("tmx.rep", bytesOf(failed));
  // r starts as sample() so that every field must be taken from the report, not left over.
  TReportRecord r = sample();
  readExecuterReport(dir(), r);
  EXPECT_EQ(r, failed);
  EXPECT_FALSE(fs::exists(file("tmx.rep")));
}

TEST_F(ReportFileTest, ShortExecuterReportIsDeletedThenReportedAsReadBeyondEnd) {
  for (size_t size : {size_t(0), size_t(2), size_t(327)}) {
    SCOPED_TRACE(size);
    auto bytes = bytesOf(sample());
    bytes.resize(size);
    put("tmx.rep", bytes);
    TReportRecord r;
    EXPECT_EQ(ioCodeOf([&] { readExecuterReport(dir(), r); }), kReadBeyondEnd);
    EXPECT_FALSE(fs::exists(file("tmx.rep")));
  }
}

TEST_F(ReportFileTest, UnreadableExecuterReportIsAnErrorNotACleanEnd) {
  // A report that exists but cannot be read may be a failure: it must not
  // pass for "no report". A directory in its place shows this for any user.
  fs::create_directory(file("tmx.rep"));
  TReportRecord r;
  r.Status = 0;
  // A directory named tmx.rep opens as a file and fails with kFileAccessDenied, and it must still
  // be there afterwards.
  EXPECT_EQ(ioCodeOf([&] { readExecuterReport(dir(), r); }), kFileAccessDenied);
  EXPECT_TRUE(fs::exists(file("tmx.rep")));
}

TEST_F(ReportFileTest, WrittenReportReadsBack) {
  writeReport(file("tmc.rep").string(), sample());
  EXPECT_EQ(fs::file_size(file("tmc.rep")), 328u);
  EXPECT_EQ(readCompilerReport(dir()), sample());
}

// The project directory in a file system in memory, where any step can fail.
class ReportFaultTest : public ::testing::Test {
 protected:
  // Only the directory is made here; each test adds the report files it needs.
  void SetUp() override { files.addDirectory(dir); }
  const Path dir = "/home/u/project";
  MemoryFileSystem files;
};

TEST_F(ReportFaultTest, AReportThatCannotBeReadIsAnErrorAndStaysForALook) {
  const std::vector<uint8_t> bytes = bytesOf(sample());
  const std::string whole(bytes.begin(), bytes.end());
  const struct {
    const char* name;
    std::function<void()> read;
  } reports[] = {
      {kCompilerReportName, [this] { readCompilerReport(dir, files); }},
      {kExecuterReportName,
       [this] {
         TReportRecord r;
         r.Status = 0;
         readExecuterReport(dir, r, files);
       }},
  };
  for (const auto& report : reports) {
    for (int error : {EIO, EACCES}) {
      SCOPED_TRACE(std::string(report.name) + " " + std::to_string(error));
      // Faults are cleared and the file is put back on every pass, so each error code is tested
      // against a whole report on its own.
      files.clearFaults();
      files.addFile(dir / report.name, whole);
      files.fail(FsOp::Read, dir / report.name, error);
      EXPECT_EQ(ioCodeOf(report.read), ioCodeFromErrno(error));
      EXPECT_EQ(files.contents(dir / report.name), whole);
    }
  }
}

TEST_F(ReportFaultTest, AReportThatCannotBeDeletedIsStillRead) {
  const std::vector<uint8_t> bytes = bytesOf(sample());
  files.addFile(dir / kCompilerReportName, std::string(bytes.begin(), bytes.end()));
  // Only the removal fails, and the read must still return the record.
  files.fail(FsOp::Remove, dir / kCompilerReportName, EACCES);
  EXPECT_EQ(readCompilerReport(dir, files), sample());
}

TEST_F(ReportFaultTest, AWriteCutShortLeavesTheEarlierReportWhole) {
  TReportRecord earlier = sample();
  earlier.Messages[0] = "earlier";
  writeReport(dir / kCompilerReportName, earlier, files);
  // Writes to the report stop after 327 bytes, which gives kDiskFull; because writeReport replaces
  // atomically, the earlier record must read back whole.
  files.cutWrites(dir / kCompilerReportName, kReportSize - 1);
  EXPECT_EQ(ioCodeOf([&] { writeReport(dir / kCompilerReportName, sample(), files); }), kDiskFull);
  files.clearFaults();
  EXPECT_EQ(readCompilerReport(dir, files), earlier);
}

}  // namespace
}  // namespace tesmo
