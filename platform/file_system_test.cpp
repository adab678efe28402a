/*
 * Checks the FileSystem contract twice, once on the real file system and once on MemoryFileSystem,
 * through one parameterized fixture whose fs() picks the implementation. Further tests drive
 * MemoryFileSystem's fault injection, and RealSaveGuards swaps the process-wide systemCalls()
 * hooks so that each step of a real save fails in turn. Each case installs its broken hook, runs
 * the operation, and restores the default SystemCalls before it inspects the result. That way the
 * checks themselves read and list the directory with working calls.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/io_error.h"
#include "platform/memory_file_system.h"
#include "platform/system_calls.h"

namespace stdfs = std::filesystem;

namespace tesmo {
namespace {

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs fn and returns the code of the IoError it raised, or 0 when it returned normally; an
// exception not caught as IoError passes out to the test. Every code expected below is nonzero, so
// an operation that wrongly succeeds fails its comparison.
int ioCodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const IoError& e) {
    return e.code();
  }
  return 0;
}

// The table shows how joinPath treats its ends: a leading separator on the name is dropped ("/a" +
// "/b" gives "/a/b"), an empty directory gives the name alone, and an empty name leaves the
// trailing separator. A one-component relative path has "." as its parent.
TEST(PathTest, JoinsWithOneSeparatorAndSplitsAtTheLast) {
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } joins[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"", "b", "b"}, {"/", "b", "/b"}, {"a", "", "a/"},
  };
  for (const auto& j : joins) EXPECT_EQ(joinPath(j.dir, j.name), j.joined) << j.dir << " + " << j.name;
  EXPECT_EQ((Path("/x") / "y" / "z.prg").str(), "/x/y/z.prg");
  EXPECT_EQ(Path("/x/y").parent(), Path("/x"));
  EXPECT_EQ(Path("/y").parent(), Path("/"));
  EXPECT_EQ(Path("y").parent(), Path("."));
  EXPECT_EQ(Path("/x/y.tpj").fileName(), "y.tpj");
}

// One contract, two file systems: what the programs rely on must hold for
// the real one and for the one in memory that their tests use.
class FileSystemContract : public ::testing::TestWithParam<bool> {
 protected:
  // With parameter true the root is "/work" inside a fresh MemoryFileSystem; otherwise it is a
  // temporary directory named by the process id. Both Real runs of a process share that name, so
  // it is emptied before use as well as after.
  void SetUp() override {
    if (GetParam()) {
      memory_ = std::make_unique<MemoryFileSystem>();
      root_ = "/work";
      memory_->addDirectory(root_);
    } else {
      root_ = (stdfs::temp_directory_path() / ("tesmo-fs-" + std::to_string(::getpid()))).string();
      stdfs::remove_all(root_);
      stdfs::create_directories(root_);
    }
  }
  void TearDown() override {
    if (!GetParam()) stdfs::remove_all(root_);
  }
  // memory_ is set only for the InMemory parameter, so its presence alone picks the
  // implementation.
  FileSystem& fs() { return memory_ ? static_cast<FileSystem&>(*memory_) : realFileSystem(); }
  Path at(const std::string& name) const { return Path(root_) / name; }
  // The target is stored exactly as given, so relative targets resolve against the link's own
  // directory. The ASSERT ends only makeLink, not the calling test.
  void makeLink(const std::string& name, const std::string& target) {
    if (memory_)
      memory_->addLink(at(name), target);
    else
      ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0);
  }

  std::unique_ptr<MemoryFileSystem> memory_;
  std::string root_;
};

// All 256 byte values must survive. The second, shorter save must replace the file whole and leave
// no old tail, which the later block read then relies on.
TEST_P(FileSystemContract, WholeFilesRoundTripEveryByte) {
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(uint8_t(b));
  fs().writeAtomic(at("f"), all);
  EXPECT_EQ(fs().readWhole(at("f")), all);
  fs().writeAtomic(at("f"), std::vector<uint8_t>{'x'});
  EXPECT_EQ(text(fs().readWhole(at("f"))), "x");

  std::vector<uint8_t> block;
  // A 4-byte block read of the 1-byte file raises kReadBeyondEnd, yet block already holds the one
  // byte "x".
  EXPECT_EQ(ioCodeOf([&] { fs().readBlock(at("f"), 4, block); }), kReadBeyondEnd);
  EXPECT_EQ(text(block), "x");
  // A limit of 0 refuses any file that is not empty.
  EXPECT_THROW(fs().readWhole(at("f"), 0), FileTooLargeError);
}

// Some expected codes are the runtime's own (kFileNotFound, kFileAccessDenied) while others are
// raw errno values (EEXIST). Either implementation must produce the same one for each case.
TEST_P(FileSystemContract, ErrorsCarryTheRuntimeCodes) {
  fs().writeAtomic(at("file"), std::vector<uint8_t>{'a'});
  fs().makeDirectory(at("dir"));
  struct Case {
    const char* what;
    std::function<void()> op;
    int code;
  } cases[] = {
      {"read of a missing file", [&] { fs().readWhole(at("missing")); }, kFileNotFound},
      {"read through a file as a directory", [&] { fs().readWhole(at("file") / "x"); }, kFileNotFound},
      {"save into a missing directory", [&] { fs().writeAtomic(at("none") / "f", std::vector<uint8_t>{}); },
       kFileNotFound},
      {"save over a directory", [&] { fs().writeAtomic(at("dir"), std::vector<uint8_t>{}); }, kFileAccessDenied},
      {"exclusive create of an existing file",
       [&] { fs().createExclusive(at("file"), "b", 1, 0600); }, EEXIST},
      {"rename onto an existing name", [&] { fs().renameNoReplace(at("dir"), at("file")); }, EEXIST},
      {"make an existing directory", [&] { fs().makeDirectory(at("dir")); }, EEXIST},
      {"remove a missing file", [&] { fs().remove(at("missing")); }, kFileNotFound},
      {"list a file", [&] { fs().list(at("file")); }, kFileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(ioCodeOf(c.op), c.code) << c.what;
  // None of the failed operations may have changed "file".
  EXPECT_EQ(text(fs().readWhole(at("file"))), "a");
  EXPECT_THROW(fs().readWhole(at("dir")), NotRegularFileError);
}

TEST_P(FileSystemContract, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  fs().writeAtomic(at("target"), std::vector<uint8_t>{'o', 'l', 'd'});
  makeLink("link", "target");
  fs().writeAtomic(at("link"), std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(fs().linkStatus(at("link")).kind, FileKind::SymbolicLink);
  EXPECT_EQ(text(fs().readWhole(at("target"))), "new");
  // An exclusive create never follows a link, dangling or not.
  makeLink("dangling", "nowhere");
  // createExclusive counts a dangling link as existing and raises EEXIST. It must not create the
  // link's target "nowhere".
  EXPECT_EQ(ioCodeOf([&] { fs().createExclusive(at("dangling"), "x", 1, 0600); }), EEXIST);
  EXPECT_FALSE(fs().status(at("nowhere")).exists());
}

TEST_P(FileSystemContract, EverySpellingOfAPathReachesTheSameFile) {
  fs().makeDirectory(at("sub"));
  fs().writeAtomic(at("sub") / "f", std::vector<uint8_t>{'s'});
  makeLink("dirlink", "sub");
  makeLink("filelink", "sub/f");
  // Each spelling goes through ".", "..", doubled separators or links, yet all must reach the one
  // file holding "s".
  for (const char* name : {"sub/f", "sub/./f", "sub/../sub/f", "sub//f", "./sub/f", "dirlink/f", "filelink"}) {
    EXPECT_EQ(text(fs().readWhole(at(name))), "s") << name;
    EXPECT_TRUE(fs().status(at(name)).isRegular()) << name;
  }
  EXPECT_EQ(fs().linkStatus(at("filelink")).kind, FileKind::SymbolicLink);
  // linkStatus leaves only a final link unfollowed: dirlink in the middle is followed, so
  // dirlink/f reports the regular file itself.
  EXPECT_EQ(fs().linkStatus(at("dirlink/f")).kind, FileKind::Regular);
  // Walking through a regular file as if it were a directory yields ENOTDIR's runtime code, the
  // kFileNotFound of the table above.
  EXPECT_EQ(ioCodeOf([&] { fs().readWhole(at("sub/f/x")); }), ioCodeFromErrno(ENOTDIR));
}

TEST_P(FileSystemContract, DirectoriesListRenameAndRemove) {
  fs().makeDirectory(at("d"));
  fs().writeAtomic(at("d") / "a", std::vector<uint8_t>{'1'});
  fs().makeDirectory(at("d") / "sub");
  fs().writeAtomic(at("d-sibling"), std::vector<uint8_t>{'2'});

  auto names = [&](const Path& dir) {
    std::vector<std::string> out;
    for (const DirectoryEntry& e : fs().list(dir)) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(at("d")), (std::vector<std::string>{"a", "sub"}));

  // Removing a non-empty directory fails with the raw ENOTEMPTY, and the renamed directory then
  // carries its contents to the new name.
  EXPECT_EQ(ioCodeOf([&] { fs().remove(at("d")); }), ENOTEMPTY);
  fs().renameNoReplace(at("d"), at("e"));
  EXPECT_EQ(text(fs().readWhole(at("e") / "a")), "1");
  EXPECT_TRUE(fs().status(at("e") / "sub").isDirectory());
  EXPECT_FALSE(fs().status(at("d")).exists());
  EXPECT_TRUE(fs().status(at("d-sibling")).exists());

  fs().remove(at("e") / "a");
  fs().remove(at("e") / "sub");
  fs().remove(at("e"));
  EXPECT_EQ(names(Path(root_)), (std::vector<std::string>{"d-sibling"}));

  // The private directory must be mode 0700 whatever the process's umask leaves on ordinary
  // directories.
  const Path priv = fs().makePrivateDirectory(Path(root_), "tesmo-");
  EXPECT_EQ(fs().status(priv).mode & 0777, 0700u);
}

TEST_P(FileSystemContract, DirectoryHandlesNeverFollowALink) {
  fs().makeDirectory(at("real"));
  fs().writeAtomic(at("real") / "f", std::vector<uint8_t>{'k'});
  makeLink("jump", "real");
  std::unique_ptr<Directory> dir = fs().openDirectory(Path(root_));
  EXPECT_EQ(dir->status("jump").kind, FileKind::SymbolicLink);
  // The directory handle refuses to open a link as a directory; ENOTDIR arrives as kFileNotFound.
  EXPECT_EQ(ioCodeOf([&] { dir->openDirectory("jump"); }), kFileNotFound);  // ENOTDIR
  makeLink("flink", "real/f");
  // openFile refuses a link with ELOOP rather than reading the file it leads to.
  EXPECT_EQ(ioCodeOf([&] { dir->openFile("flink"); }), ELOOP);

  // A new file replaces the link itself; the file it led to keeps its bytes.
  auto pending = dir->replaceFile("flink", 0644);
  // The committed file replaces the link entry itself, so real/f keeps "k".
  pending->write("new", 3);
  pending->commit();
  EXPECT_EQ(dir->status("flink").kind, FileKind::Regular);
  EXPECT_EQ(text(fs().readWhole(at("real") / "f")), "k");

  // An uncommitted file leaves nothing behind and the target untouched.
  {
    // Destroyed at the end of this block without a commit, the pending file must vanish. The
    // listing after it shows no temporary name, and flink still holds "new".
    auto dropped = dir->replaceFile("flink", 0644);
    dropped->write("lost", 4);
  }
  EXPECT_EQ(text(fs().readWhole(at("flink"))), "new");
  std::vector<std::string> names;
  for (const DirectoryEntry& e : dir->list()) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"flink", "jump", "real"}));

  // The second makeDirectory reports false for an existing name instead of raising.
  EXPECT_TRUE(dir->makeDirectory("made"));
  EXPECT_FALSE(dir->makeDirectory("made"));
  auto sub = dir->openDirectory("made");
  auto file = sub->replaceFile("inner", 0600);
  file->write("z", 1);
  file->commit();
  EXPECT_EQ(text(fs().readWhole(at("made") / "inner")), "z");
  sub->remove("inner", false);
  dir->remove("made", true);
  EXPECT_FALSE(fs().status(at("made")).exists());
}

// 100 pieces of 1000 bytes, cycling through the letters, are written and then read back in
// 4096-byte chunks. The loop stops when read returns 0 at the end of the file.
TEST_P(FileSystemContract, PiecewiseWritesAndReads) {
  auto out = fs().createFile(at("big"));
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    const std::string piece(1000, char('a' + i % 26));
    out->write(piece.data(), piece.size());
    expected += piece;
  }
  out->close();
  auto in = fs().openForReading(at("big"));
  EXPECT_EQ(in->size(), expected.size());
  std::string got;
  char buffer[4096];
  while (size_t n = in->read(buffer, sizeof buffer)) got.append(buffer, n);
  EXPECT_EQ(got, expected);
}

// Eleven bytes are written and cut back to six ("header"). The next write continues from there,
// giving "headertail", 10 bytes. The written file's device and inode must match those its name
// reports.
TEST_P(FileSystemContract, OpenFilesTellWhichFileTheyAreAndWritesCanBeCutBack) {
  auto out = fs().createFile(at("vol"), 0644);
  out->write("header+body", 11);
  out->truncate(6);
  out->write("tail", 4);
  const FileStatus written = out->status();
  out->close();
  EXPECT_EQ(text(fs().readWhole(at("vol"))), "headertail");
  const FileStatus named = fs().status(at("vol"));
  EXPECT_EQ(std::make_pair(written.device, written.inode), std::make_pair(named.device, named.inode));

  auto in = fs().openForReading(at("vol"));
  fs().rename(at("vol"), at("moved"));
  // The reader opened before the rename still reports the same inode, and the size it had when
  // opened.
  EXPECT_EQ(in->status().inode, named.inode);
  EXPECT_EQ(in->status().size, 10u);

  // A pending file closed on its own is not in place until its commit.
  auto dir = fs().openDirectory(Path(root_));
  // close() only syncs and closes the new file. The old contents stay visible until commit()
  // renames it into place.
  auto pending = dir->replaceFile("moved", 0644);
  pending->write("new", 3);
  pending->close();
  EXPECT_EQ(text(fs().readWhole(at("moved"))), "headertail");
  pending->commit();
  EXPECT_EQ(text(fs().readWhole(at("moved"))), "new");

  // A pending file outlives the directory handle it came from.
  std::unique_ptr<PendingFile> orphan = fs().openDirectory(Path(root_))->replaceFile("orphan", 0644);
  orphan->write("o", 1);
  orphan->commit();
  EXPECT_EQ(text(fs().readWhole(at("orphan"))), "o");

  // The whole mode is compared, so status() must report permission bits only, with no file-type
  // bits.
  fs().setMode(at("moved"), 0750);
  EXPECT_EQ(fs().status(at("moved")).mode, 0750u);
}

TEST_P(FileSystemContract, LinksResolveToTheDirectoryTheyLeadTo) {
  fs().makeDirectories(at("d") / "e" / "f");
  ASSERT_TRUE(fs().status(at("d") / "e" / "f").isDirectory());
  fs().makeDirectories(at("d") / "e");  // made already: kept
  makeLink("via", "d/e");
  ASSERT_EQ(fs().linkStatus(at("via")).kind, FileKind::SymbolicLink);
  const Path real = fs().resolved(at("d") / "e");
  EXPECT_EQ(fs().resolved(at("via")), real);
  // resolved follows via to d/e before applying "..", so via/../e/f becomes d/e/f, which is real /
  // "f". A purely textual ".." would give root/e/f.
  EXPECT_EQ(fs().resolved(at("via") / ".." / "e" / "f"), real / "f");
  EXPECT_EQ(real.fileName(), "e");
  EXPECT_EQ(ioCodeOf([&] { fs().resolved(at("none")); }), kFileNotFound);
  auto opened = fs().openDirectory(at("via"));
  // Opened through the link, the handle's self() is the directory the link leads to.
  EXPECT_EQ(opened->self().inode, fs().status(at("d") / "e").inode);
  EXPECT_TRUE(opened->self().isDirectory());
}

// The names Real and InMemory tell the two runs of each contract test apart.
INSTANTIATE_TEST_SUITE_P(RealAndInMemory, FileSystemContract, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "Real"; });

// ---- The fake's faults ----

TEST(MemoryFileSystemFaults, EveryStepOfASaveCanFailAndTheOldFileStaysWhole) {
  // A fresh MemoryFileSystem for each step keeps one step's fault from reaching the next. The
  // fault is set on the target path, and whichever step fails, the raw EIO comes out and the old
  // contents stay.
  for (FsOp op : {FsOp::Create, FsOp::Write, FsOp::Sync, FsOp::Rename}) {
    MemoryFileSystem fs;
    fs.addFile("/p/file", "old");
    fs.fail(op, "/p/file", EIO);
    EXPECT_EQ(ioCodeOf([&] { fs.writeAtomic("/p/file", "new", 3); }), EIO) << int(op);
    EXPECT_EQ(fs.contents("/p/file"), "old") << int(op);
  }
  MemoryFileSystem fs;
  fs.addFile("/p/file", "old");
  // With writes cut after 2 bytes, a 3-byte save raises kDiskFull and leaves "old". A save of
  // exactly 2 bytes fits and then succeeds.
  fs.cutWrites("/p/file", 2);
  EXPECT_EQ(ioCodeOf([&] { fs.writeAtomic("/p/file", "new", 3); }), kDiskFull);
  EXPECT_EQ(fs.contents("/p/file"), "old");
  fs.writeAtomic("/p/file", "ne", 2);
  EXPECT_EQ(fs.contents("/p/file"), "ne");
}

TEST(MemoryFileSystemFaults, AFaultHitsOnlyItsPathAndCountOfTimes) {
  MemoryFileSystem fs;
  fs.addFile("/a", "1");
  fs.addFile("/b", "2");
  // A count of 1 makes the fault fire once: the second read of /a succeeds, and /b is never
  // affected.
  fs.fail(FsOp::Read, "/a", EACCES, 1);
  EXPECT_EQ(ioCodeOf([&] { fs.readWhole("/a"); }), kFileAccessDenied);
  EXPECT_EQ(text(fs.readWhole("/a")), "1");
  EXPECT_EQ(text(fs.readWhole("/b")), "2");
  // An empty path makes the fault match every path; ENFILE arrives as kTooManyOpenFiles until
  // clearFaults removes it.
  fs.fail(FsOp::Read, "", ENFILE);
  EXPECT_EQ(ioCodeOf([&] { fs.readWhole("/b"); }), kTooManyOpenFiles);
  fs.clearFaults();
  EXPECT_EQ(text(fs.readWhole("/b")), "2");
  // A failed status does not raise; it reports Missing and keeps the errno in error.
  fs.fail(FsOp::Status, "/b", EACCES);
  EXPECT_FALSE(fs.status("/b").exists());
  EXPECT_EQ(fs.status("/b").error, EACCES);
}

TEST(MemoryFileSystemFaults, AWriteCutShortInPiecesKeepsWhatWasWritten) {
  MemoryFileSystem fs;
  // The limit is 5 bytes: the first 3 fit, the next 3 would pass it, and the file is left with
  // "abc".
  fs.cutWrites("/tmp/v", 5);
  auto out = fs.createFile("/tmp/v");
  out->write("abc", 3);
  EXPECT_EQ(ioCodeOf([&] { out->write("def", 3); }), kDiskFull);
  EXPECT_EQ(fs.contents("/tmp/v"), "abc");
}

TEST(MemoryFileSystemFaults, SpecialFilesAreRefusedAsNotRegular) {
  MemoryFileSystem fs;
  fs.addSpecial("/dev/pipe");
  EXPECT_THROW(fs.readWhole("/dev/pipe"), NotRegularFileError);
  EXPECT_THROW(fs.openForReading("/dev/pipe"), NotRegularFileError);
  EXPECT_EQ(fs.status("/dev/pipe").kind, FileKind::Other);
}

// ---- The real save's guards, each failing step made to fail ----

class RealSaveGuards : public ::testing::Test {
 protected:
  // Every case starts from a target holding "old", written with working system calls.
  void SetUp() override {
    dir_ = stdfs::temp_directory_path() / ("tesmo-guard-" + std::to_string(::getpid()));
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
    target_ = (dir_ / "file").string();
    realFileSystem().writeAtomic(target_, std::vector<uint8_t>{'o', 'l', 'd'});
  }
  void TearDown() override {
    // The defaults are restored here as well, so a test that stops early cannot leave broken calls
    // for later tests.
    systemCalls() = SystemCalls();
    stdfs::remove_all(dir_);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  stdfs::path dir_;
  std::string target_;
};

TEST_F(RealSaveGuards, AFailingStepLeavesTheOldFileWholeAndNoTemporaryFile) {
  struct Case {
    const char* step;
    std::function<void(SystemCalls&)> breakIt;
    int code;
  } cases[] = {
      {"write", [](SystemCalls& s) { s.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; },
       kDiskFull},
      {"short write", [](SystemCalls& s) { s.write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
       kDiskFull},
      {"fsync", [](SystemCalls& s) { s.fsync = [](int) { errno = EIO; return -1; }; }, EIO},
      {"close",
       [](SystemCalls& s) {
         // This hook really closes the descriptor before reporting EIO, so the failing case leaks
         // no open file.
         s.close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       EIO},
      {"rename", [](SystemCalls& s) { s.rename = [](const char*, const char*) { errno = EXDEV; return -1; }; },
       EXDEV},
  };
  // A write returning 0 counts as a short write and gives kDiskFull, like ENOSPC. The other cases
  // pass their errno through unchanged.
  for (const Case& c : cases) {
    c.breakIt(systemCalls());
    EXPECT_EQ(ioCodeOf([&] { realFileSystem().writeAtomic(target_, std::vector<uint8_t>{'n', 'e', 'w'}); }),
              c.code)
        << c.step;
    // Restored before the checks, so that reading and listing use the working calls. Only "file"
    // may remain: the temporary must be removed on every failure.
    systemCalls() = SystemCalls();
    EXPECT_EQ(text(realFileSystem().readWhole(target_)), "old") << c.step;
    EXPECT_EQ(names(), std::vector<std::string>{"file"}) << c.step;
  }
}

TEST_F(RealSaveGuards, AFailedCommitOfAReplacedFileLeavesTheTargetAndNoTemporaryFile) {
  for (int step = 0; step < 3; ++step) {
    if (step == 0) systemCalls().fsync = [](int) { errno = EIO; return -1; };
    // This path renames with renameat, while writeAtomic above goes through rename. Each hook
    // therefore reaches only its own kind of save.
    if (step == 1) systemCalls().renameat = [](int, const char*, int, const char*) { errno = EIO; return -1; };
    // In this step write itself raises, before commit is reached. The pending file is destroyed at
    // the end of the block either way.
    if (step == 2) systemCalls().write = [](int, const void*, size_t) -> ssize_t { return 0; };
    {
      auto dir = realFileSystem().openDirectory(dir_.string());
      auto pending = dir->replaceFile("file", 0644);
      EXPECT_THROW(
          {
            pending->write("new", 3);
            pending->commit();
          },
          IoError)
          << step;
    }
    systemCalls() = SystemCalls();
    EXPECT_EQ(text(realFileSystem().readWhole(target_)), "old") << step;
    EXPECT_EQ(names(), std::vector<std::string>{"file"}) << step;
  }
}

// Every fsync fails, yet the commit of the unsynced pending file and the close of the unsynced
// volume both succeed. With sync false, neither reports a failed fsync.
TEST_F(RealSaveGuards, AnUnsyncedFileIsOnlyClosed) {
  systemCalls().fsync = [](int) { errno = EIO; return -1; };
  auto dir = realFileSystem().openDirectory(dir_.string());
  auto pending = dir->replaceFile("file", 0644, false);
  pending->write("new", 3);
  pending->commit();
  auto volume = realFileSystem().createFile((dir_ / "volume").string(), 0644, false);
  volume->write("v", 1);
  volume->close();
  systemCalls() = SystemCalls();
  EXPECT_EQ(text(realFileSystem().readWhole(target_)), "new");
  EXPECT_EQ(text(realFileSystem().readWhole((dir_ / "volume").string())), "v");
}

}  // namespace
}  // namespace tesmo
