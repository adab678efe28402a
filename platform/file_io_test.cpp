#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <functional>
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

size_t entries(const fs::path& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Devices, pipes and directories are refused by every reader before a byte
// is read; a pipe without a writer must not hold the reader (the alarm ends
// a test that would otherwise wait for ever).
TEST_F(FileIoTest, ReadersRefuseWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("fifo"), path("link-to-fifo"));
  fs::create_directory(path("dir"));
  const std::string cases[] = {path("fifo"), path("link-to-fifo"), "/dev/zero", path("dir")};
  ::alarm(60);
  for (const std::string& p : cases) {
    SCOPED_TRACE(p);
    std::vector<uint8_t> out;
    EXPECT_THROW(readBlock(p, 1384, out), NotRegularFileError);
    EXPECT_TRUE(out.empty());
    try {
      (void)readWholeFile(p);
      ADD_FAILURE() << "no error";
    } catch (const NotRegularFileError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + p + ": it is not a regular file");
    }
  }
  ::alarm(0);
}

TEST_F(FileIoTest, WholeFileReadRefusesMoreThanItsLimitNamingTheSize) {
  {
    std::ofstream(path("big"), std::ios::binary).flush();
  }
  fs::resize_file(path("big"), 50 * 1000 * 1000);  // sparse: no disk space needed
  put(path("small"), "0123456789");
  try {
    (void)readWholeFile(path("big"), size_t(16) << 20);
    FAIL() << "no error";
  } catch (const FileTooLargeError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + path("big") +
                                         ": it holds 47.7 MiB (50000000 bytes), more than the 16.0 MiB that can be loaded");
  }
  EXPECT_THROW((void)readWholeFile(path("small"), 9), FileTooLargeError);
  EXPECT_EQ(readWholeFile(path("small"), 10).size(), 10u);
}

// Saving through a symbolic link (absolute, relative, a chain, or one whose
// target does not exist yet) replaces the final target beside itself and
// leaves every link a link.
TEST_F(FileIoTest, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directories(dir_ / "real");
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* saved;
    const char* target;
  } cases[] = {
      {"absolute", [&] { put(path("real/a.prg"), "old"); fs::create_symlink(dir_ / "real/a.prg", dir_ / "a.prg"); },
       "a.prg", "real/a.prg"},
      {"relative", [&] { put(path("real/b.prg"), "old"); fs::create_symlink("real/b.prg", dir_ / "b.prg"); },
       "b.prg", "real/b.prg"},
      {"chain",
       [&] {
         put(path("real/c.prg"), "old");
         fs::create_symlink("c.prg", dir_ / "real/c-link");
         fs::create_symlink("real/c-link", dir_ / "c.prg");
       },
       "c.prg", "real/c.prg"},
      {"dangling", [&] { fs::create_symlink("real/d.prg", dir_ / "d.prg"); }, "d.prg", "real/d.prg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const size_t before = entries(dir_ / "real");
    writeFileAtomic(path(c.saved), std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_TRUE(fs::is_symlink(dir_ / c.saved));
    EXPECT_EQ(get(path(c.target)), "new");
    EXPECT_EQ(entries(dir_ / "real"), before + (std::string(c.name) == "dangling" ? 1 : 0));
  }
}

// A save keeps the mode, owner and group of the file it replaces.
TEST_F(FileIoTest, SaveKeepsModeOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  put(path("t"), "old");
  ASSERT_EQ(::chown(path("t").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path("t").c_str(), 02640), 0);
  writeFileAtomic(path("t"), std::vector<uint8_t>{'n', 'e', 'w'});
  struct stat st {};
  ASSERT_EQ(::stat(path("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(get(path("t")), "new");
}

// What an interrupted save of the same file left is removed; files of other
// names, other files' temporaries and files of other users stay.
TEST_F(FileIoTest, SaveRemovesOnlyItsOwnStaleTemporaries) {
  put(path("t.prg"), "old");
  const char* ours[] = {".t.prg.tesmo-0123abcd.tmp", ".t.prg.tesmo-FFFFFFFF.tmp"};
  const char* others[] = {".u.prg.tesmo-0123abcd.tmp", ".t.prg.tesmo-0123abc.tmp", ".t.prg.tesmo-0123abcg.tmp",
                          "t.prg.tesmo-0123abcd.tmp", ".t.prg.tesmo-0123abcd.tmpx", ".t.prg.tesmo-01234567.tmp"};
  for (const char* n : ours) put(path(n), std::string(1000, 'x'));
  for (const char* n : others) put(path(n), "keep");
  // The last one belongs to someone else (when we may give it away), or is
  // a directory.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path(others[5]).c_str(), 65534, 65534), 0);
  } else {
    fs::remove(path(others[5]));
    fs::create_directory(path(others[5]));
  }
  writeFileAtomic(path("t.prg"), std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(get(path("t.prg")), "new");
  for (const char* n : ours) EXPECT_FALSE(fs::exists(path(n))) << n;
  for (const char* n : others) EXPECT_TRUE(fs::exists(path(n))) << n;
  EXPECT_EQ(entries(dir_), 1 + std::size(others));
}

// A hard-linked file is replaced under the name saved to; its other names
// keep the previous text whole, so no save can tear what they show.
TEST_F(FileIoTest, SaveOfAHardLinkedFileLeavesTheOtherNameWhole) {
  put(path("t"), "old text");
  fs::create_hard_link(path("t"), path("u"));
  writeFileAtomic(path("t"), std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(get(path("t")), "new");
  EXPECT_EQ(get(path("u")), "old text");
}

// Saves killed at any point: the file is always one whole version, and the
// next save clears what the killed ones left.
TEST_F(FileIoTest, KilledSavesLoseNothingAndLeaveNothingBehind) {
  const size_t size = 1 << 20;
  const std::vector<uint8_t> a(size, 'a'), b(size, 'b');
  writeFileAtomic(path("t"), a);
  fs::create_symlink("t", dir_ / "link");
  int lostBytes = 0;
  for (int kill = 0; kill < 20; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (int i = 0;; ++i) {
        if (i == kill % 3) (void)!::write(ready[1], "x", 1);  // the parent kills from here on
        writeFileAtomic(path("link"), i % 2 ? a : b);
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = get(path("t"));
    if (now != std::string(size, 'a') && now != std::string(size, 'b')) lostBytes += int(size);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  }
  EXPECT_EQ(lostBytes, 0);
  std::printf("20 saves killed: %d bytes lost, %zu temporary files left until the next save\n", lostBytes,
              entries(dir_) - 2);
  writeFileAtomic(path("link"), a);
  EXPECT_EQ(entries(dir_), 2u);
}

}  // namespace
}  // namespace tesmo
