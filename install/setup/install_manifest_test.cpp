/*
 * Tests the manifest on a real temporary directory: the file on disk after each record, odd names
 * read back, an install over an installation, refused names, and missing, linked and damaged
 * manifests. A last test uses MemoryFileSystem to inject failures into each step of a save. Each
 * ManifestTest gets its own mkdtemp directory, removed in TearDown, so tests share no files.
 */
#include "install/setup/install_manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io_error.h"
#include "platform/memory_file_system.h"

namespace fs = std::filesystem;

namespace tesmo::setup {
namespace {

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tesmo-manifest-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so templ holds the created path afterwards.
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads raw bytes, so escaped text in the manifest can be matched exactly.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// The destination holds a blank and is passed with a trailing "/". The names hold a literal "%41",
// a newline and a leading blank, which escaping must carry through unchanged.
TEST_F(ManifestTest, EveryRecordIsOnDiskAtOnceAndReadsBackWithOddNames) {
  const std::string dest = (dir_ / "dest with blank").string();
  fs::create_directory(dest);
  InstallManifest m = InstallManifest::start(dest + "/");
  EXPECT_EQ(m.destination(), dest);
  ASSERT_TRUE(fs::exists(fs::path(dest) / kManifestName));

  const std::vector<ManifestEntry> wanted = {
      {"extra", true}, {"extra/snd2wav", false}, {"a%41 b", false}, {"line\nbreak", false}, {" lead", false}};
  std::string problem;
  // After each record the manifest on disk already lists exactly the entries so far, in recording
  // order.
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].directory) m.recordDirectory(wanted[i].path);
    else m.recordFile(wanted[i].path);
    // What an interrupted install leaves: the file on disk already names it.
    std::optional<InstallManifest> read = readManifest(dest, &problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->entries(), std::vector<ManifestEntry>(wanted.begin(), wanted.begin() + long(i) + 1));
  }
  m.recordFile(dest + "/extra/snd2wav");  // the same file given absolutely: no second entry
  m.recordDestinationCreated();
  std::optional<InstallManifest> read = readManifest(dest, &problem);
  ASSERT_TRUE(read) << problem;
  EXPECT_EQ(read->entries(), wanted);
  EXPECT_EQ(read->destination(), dest);
  EXPECT_TRUE(read->destinationCreated());
  // One entry a line, whatever the names hold.
  EXPECT_NE(slurp(fs::path(dest) / kManifestName).find("file line%0Abreak\n"), std::string::npos);
  // Only the "%" is escaped, so "%41" is written as "%2541" and reads back as "a%41 b", not "aA
  // b".
  EXPECT_NE(slurp(fs::path(dest) / kManifestName).find("file a%2541 b\n"), std::string::npos);
}

TEST_F(ManifestTest, AnInstallOverAnInstallationKeepsTheEarlierEntries) {
  const std::string dest = dir_.string();
  // The first manifest is a temporary whose file stays on disk for the second start() to adopt.
  InstallManifest::start(dest).recordFile("old-only");
  InstallManifest again = InstallManifest::start(dest);
  again.recordFile("new");
  std::string problem;
  std::optional<InstallManifest> read = readManifest(dest, &problem);
  ASSERT_TRUE(read) << problem;
  // The adopted entries come first, then the new one.
  EXPECT_EQ(read->entries(), (std::vector<ManifestEntry>{{"old-only", false}, {"new", false}}));
}

TEST_F(ManifestTest, NamesThatLeaveTheDestinationAreRefused) {
  InstallManifest m = InstallManifest::start(dir_.string());
  // Each name breaks a different rule: empty, absolute, ".." at the start or in the middle, an
  // empty component, and "." at either end.
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/."}) {
    EXPECT_FALSE(manifestPathProblem(bad).empty()) << bad;
    EXPECT_THROW(m.recordFile(bad), AppError) << bad;
  }
  // A refused name throws before anything is appended.
  EXPECT_TRUE(m.entries().empty());
}

// Each damaged text must be refused with a non-empty reason. The valid text at the end shows that
// the shared head alone does not cause the refusals.
TEST_F(ManifestTest, ADamagedManifestIsNoManifest) {
  const std::string head = "tesmo-install-manifest 1\ndestination /d\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other header", "something else\ndestination /d\n"},
      {"no destination", "tesmo-install-manifest 1\nfile a\n"},
      {"relative destination", "tesmo-install-manifest 1\ndestination d\n"},
      {"cut short", head + "file a"},
      {"parent component", head + "file ../a\n"},
      {"absolute entry", head + "dir /a\n"},
      {"escaped slash-dot-dot", head + "file %2E%2E/a\n"},
      {"broken escape", head + "file a%4\n"},
      {"unknown record", head + "link a\n"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(InstallManifest::parse(c.text, &problem)) << c.name;
    EXPECT_FALSE(problem.empty()) << c.name;
  }
  std::string problem;
  ASSERT_TRUE(InstallManifest::parse(head + "dir a\nfile a/b\n", &problem)) << problem;
}

// A missing manifest is told apart by its message. A symbolic link to a valid manifest elsewhere
// must still be refused, since readManifest does not follow it.
TEST_F(ManifestTest, ReadingNeverTakesALinkOrAMissingFileForAManifest) {
  std::string problem;
  EXPECT_FALSE(readManifest(dir_.string(), &problem));
  EXPECT_NE(problem.find("no installation manifest"), std::string::npos) << problem;

  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  InstallManifest::start(elsewhere.string()).recordFile("x");
  fs::create_symlink(elsewhere / kManifestName, dir_ / kManifestName);
  EXPECT_FALSE(readManifest(dir_.string(), &problem));
  EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
}

// A record whose save fails at any step of writing the manifest: the
// install hears of it by the runtime's error, and the manifest on disk is
// the previous one, whole.
TEST(ManifestSave, AFailedSaveRaisesAndLeavesThePreviousManifestWhole) {
  // Each case injects one fault on the manifest path: refused write, short write, failed sync,
  // failed rename or refused create. The expected codes show how they surface: ENOSPC and the
  // short write as kDiskFull, EROFS as kFileAccessDenied, EDQUOT and EXDEV unchanged.
  const Path file = "/opt/tesmo/install.manifest";
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    int code;
  } cases[] = {
      {"no space", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Write, file, ENOSPC); }, kDiskFull},
      {"short write", [&](MemoryFileSystem& fs) { fs.cutWrites(file, 20); }, kDiskFull},
      {"failed flush", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Sync, file, EDQUOT); }, EDQUOT},
      {"failed rename", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Rename, file, EXDEV); }, EXDEV},
      {"read-only directory", [&](MemoryFileSystem& fs) { fs.fail(FsOp::Create, file, EROFS); }, kFileAccessDenied},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.addDirectory("/opt/tesmo");
    InstallManifest m = InstallManifest::start("/opt/tesmo", fs);
    m.recordFile("tesmoide");
    // Taken after two successful saves, this is the manifest the failing record must leave
    // untouched.
    const std::optional<std::string> previous = fs.contents(file);
    ASSERT_TRUE(previous) << c.what;
    c.fault(fs);
    // code stays 0 when nothing is thrown, which fails the expectation below.
    int code = 0;
    try {
      m.recordFile("TMC");
    } catch (const IoError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(fs.contents(file), previous) << c.what;
    // A manifest that cannot be started is an install that cannot begin.
    EXPECT_THROW(InstallManifest::start("/opt/tesmo", fs), IoError) << c.what;
    EXPECT_EQ(fs.contents(file), previous) << c.what;
  }
}

}  // namespace
}  // namespace tesmo::setup
