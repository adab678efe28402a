#include "install/volumes/volume_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "install/volumes/volume_format.h"
#include "install/volumes/volume_test_support.h"
#include "install/volumes/volume_writer.h"
#include "platform/memory_file_system.h"

namespace tesmo::volumes {
namespace {

using namespace testing;

// A target directory inside a scratch directory that also holds a sentinel
// file beside the target, so anything written outside the target shows.
struct Target {
  ScratchDir scratch;
  std::string dir = scratch / "target";
  std::string sentinel = scratch / "sentinel";
  Target() {
    makeDir(dir);
    writeFile(sentinel, "untouched");
  }
  // Everything in the scratch directory except the target's contents.
  TreeImage outside() const {
    TreeImage all = readTree(scratch.path());
    std::erase_if(all, [](const auto& e) { return e.first.rfind("target/", 0) == 0; });
    return all;
  }
};

// Unpacks memory volumes dist/install.001, .002 ... into a target.
struct Unpacking {
  MemoryVolumeStore store;
  DeployContext ctx{store};
  int progressSteps = 0;

  Unpacking() {
    ctx.volumeName = installVolumeNames("dist");
    ctx.currentVolumeName = "dist/install.001";
    ctx.progressStep = [this] { ++progressSteps; };
  }
  void volume(int n, std::vector<uint8_t> bytes) { store.files["dist/install" + volumeExtension(n)] = std::move(bytes); }
  UnpackResult unpack(const std::string& target) {
    auto first = store.open("dist/install.001");
    return unpackDistribution(first, target, ctx);
  }
};

std::vector<uint8_t> fileRecord(const std::string& name, const std::string& content) {
  std::vector<uint8_t> r{vrFile};
  const auto field = nameField(name);
  r.insert(r.end(), field.begin(), field.end());
  const uint32_t n = uint32_t(content.size());
  r.insert(r.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
  r.insert(r.end(), content.begin(), content.end());
  return r;
}

std::vector<uint8_t> dirRecord(const std::string& name) {
  std::vector<uint8_t> r{vrDirectory};
  const auto field = nameField(name);
  r.insert(r.end(), field.begin(), field.end());
  return r;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(VolumeReader, WorkedExampleUnpacksWithOneProgressStepPerFile) {
  Target t;
  Unpacking u;
  u.volume(1, workedExampleBytes());
  const UnpackResult r = u.unpack(t.dir);
  EXPECT_TRUE(r.complete) << r.message;
  EXPECT_EQ(r.filesCreated, 2);
  EXPECT_EQ(u.progressSteps, 2);
  EXPECT_EQ(readTree(t.dir), (TreeImage{{"a.txt", "abc"}, {"sub", "<dir>"}, {"sub/b", ""}}));
}

// Every cut of the worked example is reported as damaged volume 1; none
// crashes, reads on or writes outside the target.
TEST(VolumeReader, EveryTruncationOfTheWorkedExampleIsReportedDamaged) {
  const auto full = workedExampleBytes();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Target t;
    const TreeImage before = t.outside();
    Unpacking u;
    u.volume(1, std::vector<uint8_t>(full.begin(), full.begin() + cut));
    const UnpackResult r = u.unpack(t.dir);
    EXPECT_FALSE(r.complete) << "cut at " << cut;
    EXPECT_NE(r.message.find("Volume 1 (dist/install.001) is damaged"), std::string::npos) << r.message;
    EXPECT_EQ(t.outside(), before);
    EXPECT_EQ(u.store.opened.size(), 1u) << "cut at " << cut;
  }
}

TEST(VolumeReader, MissingNextVolumeIsNamedAndNotLookedForAgain) {
  Target t;
  Unpacking u;
  u.volume(1, concat({fileRecord("a", "1"), {vrNextVolume}}));
  const UnpackResult r = u.unpack(t.dir);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.message, "Volume 2 (dist/install.002) is missing or cannot be opened");
  EXPECT_EQ(u.store.opened, (std::vector<std::string>{"dist/install.001", "dist/install.002"}));
  EXPECT_EQ(r.filesCreated, 1);
}

TEST(VolumeReader, BreakInsideSubdirectoryContinuesThereInTheNextVolume) {
  Target t;
  Unpacking u;
  u.volume(1, concat({dirRecord("sub"), fileRecord("x", "1"), {vrNextVolume}}));
  u.volume(2, concat({fileRecord("y", "2"), {vrEndOfDirectory}, fileRecord("z", "3"), {vrEndOfDirectory, vrEndOfArchive}}));
  const UnpackResult r = u.unpack(t.dir);
  EXPECT_TRUE(r.complete) << r.message;
  EXPECT_EQ(readTree(t.dir), (TreeImage{{"sub", "<dir>"}, {"sub/x", "1"}, {"sub/y", "2"}, {"z", "3"}}));
}

TEST(VolumeReader, UnpackingOverAnExistingTreeReplacesSameNamedFilesOnly) {
  Target t;
  writeFile(t.dir + "/a.txt", "an older and longer content");
  makeDir(t.dir + "/sub");
  writeFile(t.dir + "/sub/keep", "mine");
  writeFile(t.dir + "/other", "mine too");
  Unpacking u;
  u.volume(1, workedExampleBytes());
  EXPECT_TRUE(u.unpack(t.dir).complete);
  EXPECT_EQ(readTree(t.dir), (TreeImage{{"a.txt", "abc"},
                                        {"other", "mine too"},
                                        {"sub", "<dir>"},
                                        {"sub/b", ""},
                                        {"sub/keep", "mine"}}));
}

// Names that would reach outside the target are refused and reported; the
// sentinel beside the target stays untouched.
TEST(VolumeReader, NamesThatLeaveTheTargetAreRefused) {
  struct Case {
    std::string what;
    std::vector<uint8_t> volume;
    std::string expected;
  } cases[] = {
      {"dot-dot file", fileRecord("..", "x"), "refused"},
      {"dot-dot directory", concat({dirRecord(".."), fileRecord("sentinel", "x")}), "refused"},
      {"dot directory", concat({dirRecord("."), fileRecord("f", "x")}), "refused"},
      {"traversal", fileRecord("../sentinel", "x"), "path separator"},
      {"absolute", fileRecord("/tmp/evil", "x"), "path separator"},
      {"backslash", fileRecord("..\\sentinel", "x"), "path separator"},
      {"zero byte", fileRecord(std::string("a\0b", 3), "x"), "zero byte"},
      {"empty name", fileRecord("", "x"), "empty name"},
      {"length byte 40", concat({{vrFile, 40}, std::vector<uint8_t>(43, 'a')}), "length byte is 40"},
  };
  for (const auto& c : cases) {
    Target t;
    const TreeImage before = t.outside();
    Unpacking u;
    u.volume(1, concat({c.volume, {vrEndOfDirectory, vrEndOfArchive}}));
    const UnpackResult r = u.unpack(t.dir);
    EXPECT_FALSE(r.complete) << c.what;
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.what << ": " << r.message;
    EXPECT_EQ(t.outside(), before) << c.what;
    EXPECT_TRUE(readTree(t.dir).empty()) << c.what;
  }
}

TEST(VolumeReader, SymbolicLinksAndHardLinksInTheTargetAreNeverWrittenThrough) {
  Target t;
  makeDir(t.scratch / "elsewhere");
  ASSERT_EQ(::symlink((t.scratch / "elsewhere").c_str(), (t.dir + "/sub").c_str()), 0);
  Unpacking u;
  u.volume(1, workedExampleBytes());
  UnpackResult r = u.unpack(t.dir);
  EXPECT_FALSE(r.complete);
  EXPECT_NE(r.message.find("\"" + t.dir + "/sub\" refused: the target is a symbolic link"), std::string::npos)
      << r.message;
  EXPECT_TRUE(readTree(t.scratch / "elsewhere").empty());

  Target t2;
  ASSERT_EQ(::symlink(t2.sentinel.c_str(), (t2.dir + "/a.txt").c_str()), 0);
  Unpacking u2;
  u2.volume(1, workedExampleBytes());
  r = u2.unpack(t2.dir);
  EXPECT_FALSE(r.complete);
  EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
  EXPECT_EQ(readFile(t2.sentinel), "untouched");

  Target t3;
  ASSERT_EQ(::link(t3.sentinel.c_str(), (t3.dir + "/a.txt").c_str()), 0);
  Unpacking u3;
  u3.volume(1, workedExampleBytes());
  EXPECT_TRUE(u3.unpack(t3.dir).complete);
  EXPECT_EQ(readFile(t3.dir + "/a.txt"), "abc");
  EXPECT_EQ(readFile(t3.sentinel), "untouched");
}

TEST(VolumeReader, DamageBeyondTruncationIsReported) {
  std::vector<uint8_t> tooDeep;
  for (int i = 0; i <= kMaxDepth; ++i) tooDeep = concat({tooDeep, dirRecord("d")});
  struct Case {
    std::string what;
    std::vector<uint8_t> volume;
    std::string expected;
  } cases[] = {
      {"unknown kind", {0x01, vrEndOfDirectory, vrEndOfArchive}, "unknown record kind 0x01"},
      {"negative size", concat({{vrFile}, nameField("f"), {0xFF, 0xFF, 0xFF, 0xFF}}), "negative"},
      {"archive ends inside a directory", concat({dirRecord("d"), {vrEndOfArchive}}), "inside directory"},
      {"no end of archive", {vrEndOfDirectory, vrEndOfDirectory}, "not followed by the end-of-archive"},
      {"nesting too deep", tooDeep, "nested more than 128 levels"},
  };
  for (const auto& c : cases) {
    Target t;
    Unpacking u;
    u.volume(1, c.volume);
    const UnpackResult r = u.unpack(t.dir);
    EXPECT_FALSE(r.complete) << c.what;
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.what << ": " << r.message;
  }
}

TEST(VolumeReader, PackedTreesComeBackWholeAcrossVolumeBreaks) {
  ScratchDir source;
  writeFile(source / "top", patternContent(2000, 1));
  writeFile(source / "empty", "");
  writeFile(source / "thousand", patternContent(1000, 2));
  makeDir(source / "sub");
  makeDir(source / "sub/deeper");
  for (int i = 0; i < 6; ++i) writeFile(source / ("sub/f" + std::to_string(i)), patternContent(700 + 900 * i, 10 + i));
  writeFile(source / "sub/deeper/big", patternContent(3'000'001, 3));
  makeDir(source / "sub/deeper/nothing");

  Unpacking u;
  PackContext pack(u.store);
  pack.sizeLimitText = "0";  // every non-empty file ends its volume, inside sub and sub/deeper too
  packDistribution(source.path(), "dist/install", pack);
  ASSERT_EQ(pack.volumeNames.size(), 10u);

  Target t;
  const UnpackResult r = u.unpack(t.dir);
  EXPECT_TRUE(r.complete) << r.message;
  EXPECT_EQ(readTree(t.dir), readTree(source.path()));
  EXPECT_EQ(u.progressSteps, 10);
  EXPECT_EQ(u.store.opened.back(), "dist/install.0010");

  // A walk sees the same entries, each in the volume that holds its record.
  std::vector<ListedEntry> listed;
  auto first = u.store.open("dist/install.001");
  const UnpackResult walk = walkDistribution(first, u.ctx, [&](const ListedEntry& e) { listed.push_back(e); });
  EXPECT_TRUE(walk.complete) << walk.message;
  ASSERT_EQ(listed.size(), 13u);
  auto big = std::find_if(listed.begin(), listed.end(), [](const ListedEntry& e) { return e.path == "sub/deeper/big"; });
  ASSERT_NE(big, listed.end());
  EXPECT_EQ(big->size, 3'000'001);
  EXPECT_GE(big->volume, 2);
}

// The unpacking reads on after a vrNextVolume in the next volume whatever
// follows the marker; a walk calls such stray bytes damage, as it does
// bytes after the end of the archive.
TEST(VolumeReader, WalkFindsStrayBytesThatUnpackingPassesOver) {
  struct Case {
    std::vector<uint8_t> v1, v2;
    std::string expected;
  } cases[] = {
      {concat({fileRecord("a", "1"), {vrNextVolume, 0x00}}), {vrEndOfDirectory, vrEndOfArchive},
       "Volume 1 (dist/install.001) is damaged: bytes follow its next-volume marker"},
      {concat({fileRecord("a", "1"), {vrEndOfDirectory, vrEndOfArchive, 0x00}}), {},
       "Volume 1 (dist/install.001) is damaged: bytes follow the end-of-archive marker"},
  };
  for (const auto& c : cases) {
    Target t;
    Unpacking u;
    u.volume(1, c.v1);
    if (!c.v2.empty()) u.volume(2, c.v2);
    EXPECT_TRUE(u.unpack(t.dir).complete);
    u.ctx.currentVolumeName = "dist/install.001";
    auto first = u.store.open("dist/install.001");
    const UnpackResult walk = walkDistribution(first, u.ctx, nullptr);
    EXPECT_FALSE(walk.complete);
    EXPECT_EQ(walk.message, c.expected);
  }
}

// The format numbers volumes only by their file names, so a set whose
// files were swapped or copied over one another can parse as a whole tree.
// What gives it away: a name met twice in one directory, or a volume of the
// series left unread after the end of the archive.
TEST(VolumeReader, WalkRefusesVolumesOutOfOrderOrDuplicated) {
  // Four files in the root, or in a subdirectory: with a limit of 0 every
  // file ends its volume, so each of volumes 1 to 4 holds one file and
  // volume 5 only the closing markers.
  const auto packed = [](bool inSubdirectory) {
    MemoryVolumeStore store;
    ScratchDir source;
    const std::string dir = inSubdirectory ? source / "sub" : source.path();
    if (inSubdirectory) makeDir(dir);
    for (int i = 1; i <= 4; ++i) writeFile(dir + "/f" + std::to_string(i), patternContent(100, unsigned(i)));
    PackContext pack(store);
    pack.sizeLimitText = "0";
    pack.arrangeListing = [](std::vector<std::string>& names) { std::sort(names.begin(), names.end()); };
    packDistribution(source.path(), "dist/install", pack);
    EXPECT_EQ(pack.volumeNames.size(), 5u);
    return store.files;
  };
  const auto name = [](int n) { return "dist/install" + volumeExtension(n); };
  struct Case {
    const char* what;
    bool inSubdirectory;
    std::vector<std::pair<int, int>> take;  // volume := original volume
    std::string expected;
  } cases[] = {
      {"last volume swapped forward", false, {{2, 5}, {5, 2}},
       "Volume 3 (dist/install.003) is part of the set but is never read: the archive ends in volume 2"},
      {"middle volumes swapped", false, {{2, 3}, {3, 2}}, ""},  // each volume holds a whole file: nothing to see
      {"a volume copied over the next", false, {{3, 2}}, "\"f2\" appears a second time in its directory"},
      {"a volume copied over the next, in a subdirectory", true, {{3, 2}},
       "\"sub/f2\" appears a second time in its directory"},
      {"the last volume copied over an earlier one", true, {{4, 5}},
       "Volume 5 (dist/install.005) is part of the set but is never read: the archive ends in volume 4"},
      {"an earlier volume copied over the last", false, {{5, 4}}, "\"f4\" appears a second time"},
  };
  for (const auto& c : cases) {
    const auto original = packed(c.inSubdirectory);
    MemoryVolumeStore store;
    store.files = original;
    for (const auto& [to, from] : c.take) store.files[name(to)] = original.at(name(from));
    DeployContext ctx(store);
    ctx.volumeName = installVolumeNames("dist");
    ctx.currentVolumeName = name(1);
    auto first = store.open(name(1));
    const UnpackResult walk = walkDistribution(first, ctx, nullptr);
    if (c.expected.empty()) {
      EXPECT_TRUE(walk.complete) << c.what << ": " << walk.message;
      continue;
    }
    EXPECT_FALSE(walk.complete) << c.what;
    EXPECT_NE(walk.message.find(c.expected), std::string::npos) << c.what << ": " << walk.message;
  }
}

// An existing file is replaced only by a whole new one: a volume that ends
// inside the content, or a disk that fills up while the content is
// written, leave it as it was and leave nothing of the new one behind.
TEST(VolumeReader, AFailedFileLeavesTheExistingFileWhole) {
  const std::string old = "the installed content, longer than the new";
  {
    Target t;
    writeFile(t.dir + "/a.txt", old);
    Unpacking u;
    auto cut = concat({fileRecord("a.txt", "abcdef")});
    cut.resize(cut.size() - 2);
    u.volume(1, cut);
    EXPECT_FALSE(u.unpack(t.dir).complete);
    EXPECT_EQ(readTree(t.dir), (TreeImage{{"a.txt", old}}));
  }
  {
    // A file size limit stands in for a full disk; it applies to the whole
    // process, so the unpacking runs in a child.
    Target t;
    writeFile(t.dir + "/big", old);
    Unpacking u;
    u.volume(1, concat({fileRecord("big", patternContent(200000, 1)), {vrEndOfDirectory, vrEndOfArchive}}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{100000, 100000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const UnpackResult r = u.unpack(t.dir);
      ::_exit(r.complete ? 0 : r.message.find("Cannot write file") != std::string::npos ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readTree(t.dir), (TreeImage{{"big", old}}));
  }
}

// What an install records as its own: each file once it is whole under its
// name, and the directories it made; not a directory that was there, nor a
// file whose content never arrived.
TEST(VolumeReader, PlacedEntriesAreReportedOnceInPlace) {
  Target t;
  makeDir(t.dir + "/old");
  Unpacking u;
  std::vector<std::pair<std::string, bool>> placed;
  u.ctx.entryPlaced = [&](const std::string& path, bool directory) {
    const std::string full = t.dir + "/" + path;
    struct stat st {};
    EXPECT_EQ(::lstat(full.c_str(), &st), 0) << path;
    EXPECT_EQ(S_ISDIR(st.st_mode), directory) << path;
    placed.emplace_back(path, directory);
  };
  auto cut = fileRecord("w", "cut short");
  cut.resize(cut.size() - 3);
  u.volume(1, concat({dirRecord("old"), fileRecord("x", "1"), {vrEndOfDirectory}, dirRecord("new"), dirRecord("deep"),
                      fileRecord("y", "22"), {vrEndOfDirectory, vrEndOfDirectory}, fileRecord("z", ""), cut}));
  EXPECT_FALSE(u.unpack(t.dir).complete);
  EXPECT_EQ(placed, (std::vector<std::pair<std::string, bool>>{
                        {"old/x", false}, {"new", true}, {"new/deep", true}, {"new/deep/y", false}, {"z", false}}));
  EXPECT_EQ(u.progressSteps, 4);  // w counted as it began
}

// Every way writing a recreated file can fail: the existing file of that
// name stays whole, nothing else appears, the unpacking stops there, and
// the error names the file.
TEST(VolumeReader, AFileThatCannotBeWrittenLeavesTheOldOneWholeAndIsNamed) {
  const std::string target = "/inst/a.txt";
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    const char* message;
  } cases[] = {
      {"disk full", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Write, target, ENOSPC); },
       "Cannot write file /inst/a.txt: Disk full"},
      {"quota exceeded", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Write, target, EDQUOT); },
       "Cannot write file /inst/a.txt: I/O error 122"},
      {"short write", [&](MemoryFileSystem& fs) { fs.cutWrites(target, 3); }, "Cannot write file /inst/a.txt: Disk full"},
      // EIO is the runtime's code 5, whose text is that of a denied access.
      {"failed flush", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Sync, target, EIO); },
       "Cannot write file /inst/a.txt: File access denied"},
      {"failed rename", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Rename, target, EXDEV); },
       "Cannot create file /inst/a.txt: I/O error 18"},
      {"no permission", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Create, target, EACCES); },
       "Cannot create file /inst/a.txt: File access denied"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.addFile(target, "the installed content");
    const std::vector<std::string> before = fs.paths();
    c.fault(fs);
    MemoryVolumeStore store;
    store.files["dist/install.001"] =
        concat({fileRecord("a.txt", "the new content"), fileRecord("b", "later"), {vrEndOfDirectory, vrEndOfArchive}});
    DeployContext ctx(store, fs);
    ctx.volumeName = installVolumeNames("dist");
    auto first = store.open("dist/install.001");
    const UnpackResult r = unpackDistribution(first, "/inst", ctx);
    EXPECT_FALSE(r.complete) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(fs.contents(target), "the installed content") << c.what;
    EXPECT_EQ(fs.paths(), before) << c.what;
  }
}

}  // namespace
}  // namespace tesmo::volumes
