#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace tesmo {
namespace {

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tesmo-fileio-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(FileIoTest, ShortBlockReadKeepsWhatWasReadAndReportsReadBeyondEnd) {
  put(path("short"), "abc");
  std::vector<uint8_t> out;
  try {
    readBlock(path("short"), 10, out);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kReadBeyondEnd);
  }
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

TEST_F(FileIoTest, MissingFileIsFileNotFound) {
  std::vector<uint8_t> out;
  try {
    readBlock(path("none"), 4, out);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
}

TEST_F(FileIoTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  put(path("t"), "old contents that are longer");
  writeFileAtomic(path("t"), std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(get(path("t")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A write that the file system cuts short (here by a file size limit, which
// also binds root) must leave the previous file as it was.
TEST_F(FileIoTest, FailedAtomicWriteLeavesTheOldFileWhole) {
  put(path("t"), "old");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = saved;
  tiny.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  bool threw = false;
  try {
    writeFileAtomic(path("t"), std::vector<uint8_t>{'n', 'e', 'w', '!'});
  } catch (const IoError&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(get(path("t")), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, RenameNeverReplacesAnExistingFile) {
  put(path("a"), "A");
  put(path("b"), "B");
  EXPECT_THROW(renameNoReplace(path("a"), path("b")), IoError);
  EXPECT_EQ(get(path("a")), "A");
  EXPECT_EQ(get(path("b")), "B");
  renameNoReplace(path("a"), path("c"));
  EXPECT_FALSE(fileExists(path("a")));
  EXPECT_EQ(get(path("c")), "A");
  try {
    renameNoReplace(path("missing"), path("d"));
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
}

}  // namespace
}  // namespace tesmo
