#include "install/volumes/volume_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "install/volumes/volume_format.h"
#include "install/volumes/volume_reader.h"
#include "install/volumes/volume_test_support.h"
#include "platform/memory_file_system.h"

namespace tesmo::volumes {
namespace {

using namespace testing;

// Packs `root` into memory volumes named out/install.00n.
struct Packing {
  MemoryVolumeStore store;
  PackContext ctx{store};

  explicit Packing(std::string limit = "500") { ctx.sizeLimitText = std::move(limit); }
  void pack(const std::string& root) { packDistribution(root, "out/install", ctx); }
  const std::vector<uint8_t>& volume(int n) { return store.files.at(volumeFileName("out/install", n)); }
};

// Puts the entries of every listing in the given order (others last).
std::function<void(std::vector<std::string>&)> orderBy(std::vector<std::string> order) {
  return [order](std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
    });
  };
}

TEST(VolumeWriter, WorkedExamplePacksToItsExactBytes) {
  ScratchDir tree;
  writeFile(tree / "a.txt", "abc");
  makeDir(tree / "sub");
  writeFile(tree / "sub/b", "");
  Packing p;
  p.ctx.arrangeListing = orderBy({"a.txt", "sub"});
  p.pack(tree.path());
  EXPECT_EQ(p.ctx.volumeNames, std::vector<std::string>{"out/install.001"});
  EXPECT_EQ(p.volume(1), workedExampleBytes());
}

TEST(VolumeWriter, EmptyTreesPackToTheirClosingMarkers) {
  ScratchDir tree;
  Packing empty;
  empty.pack(tree.path());
  EXPECT_EQ(empty.volume(1), (std::vector<uint8_t>{0xFE, 0xFF}));

  makeDir(tree / "e");
  Packing withEmptyDir;
  withEmptyDir.pack(tree.path());
  std::vector<uint8_t> expected{0x10};
  const auto field = nameField("e");
  expected.insert(expected.end(), field.begin(), field.end());
  expected.insert(expected.end(), {0xFE, 0xFE, 0xFF});
  EXPECT_EQ(withEmptyDir.volume(1), expected);
}

TEST(VolumeWriter, DefaultLimitBreaksAfterTheFileThatCrossesIt) {
  ScratchDir tree;
  for (const char* name : {"f1", "f2", "f3"}) writeFile(tree / name, std::string(307200, name[1]));
  Packing p;  // "500": 512,000 bytes
  p.ctx.arrangeListing = orderBy({"f1", "f2", "f3"});
  p.pack(tree.path());
  ASSERT_EQ(p.ctx.volumeNames.size(), 2u);
  const auto& v1 = p.volume(1);
  ASSERT_EQ(v1.size(), 2 * (kFileHeaderSize + 307200) + 1);
  EXPECT_EQ(v1.back(), vrNextVolume);
  EXPECT_EQ(v1[kFileHeaderSize + 307200 + 3], '2');  // f2 is the second record
  const auto& v2 = p.volume(2);
  ASSERT_EQ(v2.size(), kFileHeaderSize + 307200 + 2);
  EXPECT_EQ(v2[3], '3');
  EXPECT_EQ(v2[v2.size() - 2], vrEndOfDirectory);
  EXPECT_EQ(v2.back(), vrEndOfArchive);
}

TEST(VolumeWriter, LimitBreaksOnlyWhenStrictlyExceeded) {
  struct Case {
    size_t size;
    size_t volumes;
  } cases[] = {{1023, 1}, {1024, 1}, {1025, 2}};
  for (const auto& c : cases) {
    ScratchDir tree;
    writeFile(tree / "f", std::string(c.size, 'x'));
    Packing p("1");
    p.pack(tree.path());
    EXPECT_EQ(p.ctx.volumeNames.size(), c.volumes) << c.size;
  }
}

TEST(VolumeWriter, TenthVolumeIsNamedWithTheLongExtension) {
  ScratchDir tree;
  for (int i = 0; i < 10; ++i) writeFile(tree / (std::string("f").append(std::to_string(i))), "x");
  Packing p("0");  // every non-empty file ends its volume
  p.pack(tree.path());
  ASSERT_EQ(p.ctx.volumeNames.size(), 11u);
  EXPECT_EQ(p.ctx.volumeNames[8], "out/install.009");
  EXPECT_EQ(p.ctx.volumeNames[9], "out/install.0010");
  EXPECT_EQ(p.ctx.volumeNames[10], "out/install.0011");
  EXPECT_EQ(p.volume(11), (std::vector<uint8_t>{0xFE, 0xFF}));
}

// Contents are read in pieces of 1 MiB, each read asking for one byte more
// than is due; sizes on and beside the piece boundaries come back whole
// through volume files on disk, many of them in a row.
TEST(VolumeWriter, ContentsAroundTheCopyPieceComeBackWholeThroughVolumeFiles) {
  constexpr size_t kPiece = 1 << 20;
  ScratchDir tree, volumes, out;
  const size_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece, 2 * kPiece + 7};
  for (size_t i = 0; i < std::size(sizes); ++i)
    writeFile(tree / (std::string("f").append(std::to_string(i))), patternContent(sizes[i], unsigned(i)));
  FileVolumeStore store;
  PackContext pack(store);
  pack.sizeLimitText = "0";  // a volume per non-empty file
  packDistribution(tree.path(), volumes / "install", pack);
  EXPECT_EQ(pack.volumeNames.size(), std::size(sizes));

  DeployContext deploy(store);
  deploy.volumeName = installVolumeNames(volumes.path());
  auto first = store.open(volumes / "install.001");
  const UnpackResult r = unpackDistribution(first, out.path(), deploy);
  EXPECT_TRUE(r.complete) << r.message;
  EXPECT_EQ(readTree(out.path()), readTree(tree.path()));
}

TEST(VolumeWriter, ReadOnlyAndHiddenDirectoriesArePackedAsDirectories) {
  ScratchDir tree;
  makeDir(tree / ".hidden");
  writeFile(tree / ".hidden/f", "x");
  ASSERT_EQ(::chmod((tree / ".hidden").c_str(), 0555), 0);
  Packing p;
  p.pack(tree.path());
  const auto& v = p.volume(1);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0], vrDirectory);
  EXPECT_EQ(std::string(v.begin() + 2, v.begin() + 9), ".hidden");
}

// Entries the format cannot carry fail the packing with a message naming
// them, and leave no record of theirs behind.
TEST(VolumeWriter, EntriesThatCannotBeCarriedFailThePacking) {
  struct Case {
    std::string what;
    std::function<void(const ScratchDir&)> make;
    std::string expectedText;
  } cases[] = {
      {"long name", [](const ScratchDir& t) { writeFile(t / std::string(40, 'n'), "x"); }, "longer than 39"},
      {"symlink", [](const ScratchDir& t) { ASSERT_EQ(::symlink("/etc/passwd", (t / "z").c_str()), 0); },
       "symbolic links"},
      {"pipe", [](const ScratchDir& t) { ASSERT_EQ(::mkfifo((t / "z").c_str(), 0600), 0); }, "pipes"},
      {"name with backslash", [](const ScratchDir& t) { writeFile(t / "a\\b", "x"); }, "path separator"},
  };
  for (const auto& c : cases) {
    ScratchDir tree;
    writeFile(tree / "a", "first");
    c.make(tree);
    Packing p;
    p.ctx.arrangeListing = orderBy({"a"});
    try {
      p.pack(tree.path());
      ADD_FAILURE() << c.what << " was packed";
    } catch (const AppError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expectedText), std::string::npos) << e.what();
    }
    // Volume 1 ends after the last whole record, the file "a".
    EXPECT_EQ(p.volume(1).size(), kFileHeaderSize + 5) << c.what;
  }
}

// Root reads every file, so as root the packing runs in a child process
// that has given up root for an ordinary user id.
TEST(VolumeWriter, UnreadableFileFailsThePackingBeforeItsHeader) {
  ScratchDir tree;
  writeFile(tree / "locked", "secret");
  ASSERT_EQ(::chmod((tree / "locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  auto packAndCheck = [&]() -> bool {
    Packing p;
    try {
      p.pack(tree.path());
      return false;
    } catch (const AppError&) {
      return p.volume(1).empty();
    }
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(packAndCheck());
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && packAndCheck();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(VolumeWriter, LimitThatIsNoNumberEndsThePackingAtTheFirstFileRecord) {
  ScratchDir tree;
  writeFile(tree / "a", "1");
  writeFile(tree / "b", "2");
  Packing p("abc");
  try {
    p.pack(tree.path());
    ADD_FAILURE() << "packed with limit 'abc'";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(p.volume(1).size(), kFileHeaderSize + 1);  // the first file record stays
}

TEST(VolumeWriter, NextVolumeThatCannotBeCreatedLeavesNoMarkerPointingAtIt) {
  ScratchDir tree;
  writeFile(tree / "a", "12");
  writeFile(tree / "b", "34");
  Packing p("0");
  p.store.failCreate.insert("out/install.002");
  EXPECT_THROW(p.pack(tree.path()), CreateFileError);
  EXPECT_EQ(p.volume(1).size(), kFileHeaderSize + 2);
}

TEST(VolumeWriter, MissingRootFailsBeforeAnyVolumeIsCreated) {
  ScratchDir tree;
  Packing p;
  EXPECT_THROW(p.pack(tree / "nothing"), AppError);
  EXPECT_TRUE(p.store.files.empty());
}

TEST(VolumeWriter, VolumesWrittenIntoTheTreeAreNotPackedIntoThemselves) {
  ScratchDir tree;
  writeFile(tree / "a", "abc");
  FileVolumeStore files;
  PackContext ctx(files);
  ctx.sizeLimitText = "0";
  packDistribution(tree.path(), tree / "install", ctx);
  ASSERT_EQ(ctx.volumeNames.size(), 2u);
  std::vector<uint8_t> expected{0x00};
  const auto field = nameField("a");
  expected.insert(expected.end(), field.begin(), field.end());
  expected.insert(expected.end(), {3, 0, 0, 0, 'a', 'b', 'c', 0xFA});
  EXPECT_EQ(bytesOf(readFile(tree / "install.001")), expected);
  EXPECT_EQ(bytesOf(readFile(tree / "install.002")), (std::vector<uint8_t>{0xFE, 0xFF}));
}

// A volume that cannot take a file's record whole (the disk fills up, or a
// write fails) is cut back to the end of the record before it, so the
// volume never announces bytes it does not hold, and the packing reports
// the failure. The content is larger than the stream's buffer, so it is
// written out while the record is still being copied.
TEST(VolumeWriter, AVolumeWriteThatFailsLeavesNoPartialRecord) {
  const std::string big = patternContent(3 << 20, 7);
  // The volume as it ends after the record of "a" alone.
  std::vector<uint8_t> upToA;
  {
    MemoryFileSystem fs;
    fs.addFile("/tree/a", "small");
    fs.addDirectory("/out");
    FileVolumeStore store(fs);
    PackContext ctx(store, fs);
    packDistribution("/tree", "/out/install", ctx);
    const std::string whole = *fs.contents("/out/install.001");
    upToA.assign(whole.begin(), whole.end() - 2);  // without the closing markers
  }
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    int code;
  } cases[] = {
      {"disk full inside the content", [](MemoryFileSystem& fs) { fs.cutWrites("/out/install.001", 2 << 20); },
       kDiskFull},
      {"no space from the first write", [](MemoryFileSystem& fs) { fs.fail(FsOp::Write, "/out/install.001", ENOSPC, 1); },
       kDiskFull},
      {"write error from the first write", [](MemoryFileSystem& fs) { fs.fail(FsOp::Write, "/out/install.001", EIO, 1); },
       EIO},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.addFile("/tree/a", "small");
    fs.addFile("/tree/big", big);
    fs.addDirectory("/out");
    c.fault(fs);
    FileVolumeStore store(fs);
    PackContext ctx(store, fs);
    int code = 0;
    try {
      packDistribution("/tree", "/out/install", ctx);
    } catch (const IoError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.what;
    const std::optional<std::string> volume = fs.contents("/out/install.001");
    ASSERT_TRUE(volume) << c.what;
    EXPECT_EQ(bytesOf(*volume), upToA) << c.what;
  }
}

// A volume that cannot be closed when the next one begins (its last data
// cannot be flushed to the disk) fails the packing with that error.
TEST(VolumeWriter, AVolumeThatCannotBeClosedFailsThePacking) {
  MemoryFileSystem fs;
  fs.addFile("/tree/a", patternContent(2000, 1));
  fs.addFile("/tree/b", patternContent(2000, 2));
  fs.addDirectory("/out");
  fs.fail(FsOp::Sync, "/out/install.001", EDQUOT);
  FileVolumeStore store(fs);
  PackContext ctx(store, fs);
  ctx.sizeLimitText = "1";
  int code = 0;
  try {
    packDistribution("/tree", "/out/install", ctx);
  } catch (const IoError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, EDQUOT);
}

// A tree that cannot be read to the end fails the packing with the place
// and the system's reason, whichever step of the walk was refused.
TEST(VolumeWriter, APartOfTheTreeThatCannotBeReadFailsThePackingAndIsNamed) {
  const struct {
    const char* what;
    FsOp op;
    const char* path;
    int error;
    const char* text;
  } cases[] = {
      {"a directory that cannot be opened", FsOp::OpenDirectory, "/tree/sub", EACCES,
       "Cannot pack /tree/sub: File access denied"},
      {"a directory that cannot be listed", FsOp::List, "/tree/sub", EIO, "Cannot pack /tree/sub: File access denied"},
      {"a file whose content cannot be read", FsOp::Read, "/tree/sub/b", EIO,
       "Cannot pack /tree/sub/b: File access denied"},
      {"an entry whose status cannot be read", FsOp::Status, "/tree/sub", EACCES,
       "Cannot pack /tree/sub: File access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.addFile("/tree/a", "first");
    fs.addFile("/tree/sub/b", "second");
    fs.addDirectory("/out");
    fs.fail(c.op, c.path, c.error);
    FileVolumeStore store(fs);
    PackContext ctx(store, fs);
    ctx.arrangeListing = orderBy({"a", "sub"});
    try {
      packDistribution("/tree", "/out/install", ctx);
      ADD_FAILURE() << "packed";
    } catch (const AppError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

}  // namespace
}  // namespace tesmo::volumes
