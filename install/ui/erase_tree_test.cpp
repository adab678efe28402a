// The uninstall's erase: only what the manifest names, never through a
// link, and an honest account of what it could not do.
#include "install/ui/erase_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "install/setup/install_manifest.h"
#include "install/volumes/volume_test_support.h"
#include "platform/memory_file_system.h"

namespace tesmo::install {
namespace {

namespace fs = std::filesystem;
using setup::InstallManifest;
using volumes::testing::makeDir;
using volumes::testing::readFile;
using volumes::testing::readTree;
using volumes::testing::ScratchDir;
using volumes::testing::TreeImage;
using volumes::testing::writeFile;

constexpr const char* kAddress = "support@example";

// An installation in `dir`: the package's files and directories, recorded
// as the install command records them.
void install(const std::string& dir, const TreeImage& package, bool createdDestination = true) {
  makeDir(dir);
  InstallManifest m = InstallManifest::start(dir);
  if (createdDestination) m.recordDestinationCreated();
  for (const auto& [path, content] : package) {
    if (content == "<dir>") {
      makeDir(dir + "/" + path);
      m.recordDirectory(path);
    } else {
      writeFile(dir + "/" + path, content);
      m.recordFile(path);
    }
  }
}

const TreeImage kPackage = {{"tesmoide", "ide"}, {"readme.doc", "doc"}, {"extra", "<dir>"},
                            {"extra/snd2wav", "snd"}, {"help", "<dir>"}, {"help/TMREF.html", "ref"}};

TEST(EraseInstallation, RemovesThePackageAndKeepsTheUsersFiles) {
  ScratchDir s;
  const std::string dir = s / "tesmo";
  install(dir, kPackage);
  // The user's own work, kept in the installation and in one of its
  // directories; and a package file the user replaced by a link.
  makeDir(dir + "/project");
  writeFile(dir + "/project/demo.prg", "user's source");
  writeFile(dir + "/extra/notes.txt", "user's notes");
  writeFile(s / "outside", "outside");
  fs::remove(dir + "/readme.doc");
  fs::create_symlink(s / "outside", dir + "/readme.doc");

  const EraseOutcome o = eraseInstallation(dir, s / "home");
  EXPECT_TRUE(o.complete());
  EXPECT_TRUE(fs::is_symlink(dir + "/readme.doc"));
  EXPECT_EQ(readFile(s / "outside"), "outside");
  fs::remove(dir + "/readme.doc");
  EXPECT_EQ(readTree(dir), (TreeImage{{"project", "<dir>"},
                                      {"project/demo.prg", "user's source"},
                                      {"extra", "<dir>"},
                                      {"extra/notes.txt", "user's notes"}}));
  EXPECT_EQ(o.keptFiles, 3);
  EXPECT_EQ(eraseSummary(o, kAddress),
            "Uninstall complete, please e-mail us at support@example to obtain a newer version...\n\n"
            "3 files that the package did not install were kept in " + dir);
}

TEST(EraseInstallation, AWholeInstallationGoesWithItsDirectory) {
  ScratchDir s;
  const std::string dir = s / "tesmo";
  install(dir, kPackage);
  const EraseOutcome o = eraseInstallation(dir + "/", s / "home");
  EXPECT_TRUE(o.complete());
  EXPECT_TRUE(o.directoryRemoved);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(o.removedFiles, 4);
  EXPECT_EQ(eraseSummary(o, kAddress),
            "Uninstall complete, please e-mail us at support@example to obtain a newer version...");

  // A directory that was there before the install stays, emptied.
  install(dir, kPackage, false);
  EXPECT_TRUE(eraseInstallation(dir, s / "home").complete());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(EraseInstallation, WithoutItsOwnManifestNothingIsTouched) {
  ScratchDir s;
  // An install started from a downloads folder: no manifest there.
  const std::string downloads = s / "Downloads";
  makeDir(downloads);
  writeFile(downloads + "/letter.doc", "mine");
  writeFile(downloads + "/install", "installer");
  // A manifest copied from elsewhere names another destination.
  const std::string other = s / "other";
  install(other, kPackage);
  const std::string copied = s / "copied";
  install(copied, {{"tesmoide", "x"}});
  fs::copy_file(other + "/" + setup::kManifestName, copied + "/" + setup::kManifestName,
                fs::copy_options::overwrite_existing);

  for (const std::string& dir : {downloads, copied}) {
    const TreeImage before = readTree(dir);
    const EraseOutcome o = eraseInstallation(dir, s / "home");
    EXPECT_EQ(o.kind, EraseOutcome::Kind::NoManifest) << dir;
    EXPECT_FALSE(o.complete());
    EXPECT_EQ(readTree(dir), before) << dir;
    EXPECT_EQ(eraseSummary(o, kAddress).rfind("Nothing was erased in " + dir + ": ", 0), 0u) << eraseSummary(o, kAddress);
  }
}

// A link named with a trailing "/", "/." or doubled separators is still
// the link: refused, and what it points to is untouched.
TEST(EraseInstallation, APathEndingInSeparatorsNeverReachesThroughALink) {
  ScratchDir s;
  const std::string target = s / "target";
  install(target, kPackage);
  fs::create_symlink(target, s / "lnk");
  const TreeImage before = readTree(target);
  for (const std::string& given : {s / "lnk/", s / "lnk/.", s / "lnk//", s.path() + "//lnk/./"}) {
    EXPECT_EQ(cleanedPath(given), s / "lnk") << given;
    EXPECT_EQ(eraseRefusal(given, s / "home"), "it is not a directory") << given;
    EXPECT_EQ(runEraseTreeHelper(given, s / "home", kAddress), 2) << given;
    EXPECT_EQ(readTree(target), before) << given;
  }
  // A directory of the installation replaced by a link to elsewhere: the
  // files recorded below it are not looked for through the link.
  fs::rename(target + "/help", s / "moved-help");
  fs::create_symlink(s / "moved-help", target + "/help");
  EXPECT_TRUE(eraseInstallation(target, s / "home").complete());
  EXPECT_EQ(readFile(s / "moved-help/TMREF.html"), "ref");
  EXPECT_TRUE(fs::is_symlink(target + "/help"));
}

TEST(EraseInstallation, RefusalsStay) {
  ScratchDir s;
  makeDir(s / "home");
  makeDir(s / "home/user");
  writeFile(s / "plain", "x");
  for (const std::string& dir : {std::string(), std::string("/"), s / "home", s / "home/user/..", s.path(),
                                 s / "plain", s / "absent", std::string("relative/dir")}) {
    const EraseOutcome o = eraseInstallation(dir, s / "home/user");
    EXPECT_EQ(o.kind, EraseOutcome::Kind::Refused) << dir;
    EXPECT_NE(eraseSummary(o, kAddress).find("cannot be erased"), std::string::npos) << dir;
  }
}

// Root may enter any directory, so as root the erase runs in a child that
// has given up root for an ordinary user id, on a tree that user owns.
TEST(EraseInstallation, AnUnreadableDirectoryMakesTheUninstallIncomplete) {
  ScratchDir s;
  const std::string dir = s / "tesmo";
  install(dir, kPackage);
  makeDir(dir + "/private");
  writeFile(dir + "/private/diary", "user's");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(s.path().c_str(), 0755), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir)) ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown(dir.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod((dir + "/extra").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir + "/private").c_str(), 0), 0);
  auto eraseAndCheck = [&]() -> std::string {
    const EraseOutcome o = eraseInstallation(dir, s / "home");
    const std::string text = eraseSummary(o, kAddress);
    if (o.complete()) return "complete: " + text;
    if (text.rfind("The uninstall is incomplete.", 0) != 0) return "no word of it: " + text;
    if (text.find(dir + "/extra/snd2wav") == std::string::npos) return "the package file is not named: " + text;
    if (text.find(dir + "/private") == std::string::npos) return "the unreadable directory is not named: " + text;
    if (!fs::exists(dir + "/" + setup::kManifestName)) return "the manifest is gone";
    return "";
  };
  if (!root) {
    const std::string problem = eraseAndCheck();
    ::chmod((dir + "/extra").c_str(), 0755);
    ::chmod((dir + "/private").c_str(), 0755);
    EXPECT_EQ(problem, "");
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const std::string problem = ok ? eraseAndCheck() : "cannot give up root";
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    ::_exit(problem.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod((dir + "/extra").c_str(), 0755);
  ::chmod((dir + "/private").c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(readFile(dir + "/extra/snd2wav"), "snd");
  EXPECT_EQ(readFile(dir + "/private/diary"), "user's");
}

// A package file that cannot be removed (no permission, in use) is kept
// and counted, the uninstall says it is incomplete and names it, and the
// manifest stays for a second attempt; the rest still goes.
TEST(EraseInstallation, AFileThatCannotBeRemovedIsKeptAndTheManifestStays) {
  const struct {
    int error;
    const char* text;
  } cases[] = {{EACCES, "File access denied"}, {EBUSY, "I/O error 16"}, {EPERM, "File access denied"}};
  for (const auto& c : cases) {
    tesmo::MemoryFileSystem mfs;
    mfs.addDirectory("/home/u");
    mfs.addDirectory("/opt/tesmo");
    InstallManifest m = InstallManifest::start("/opt/tesmo", mfs);
    m.recordDestinationCreated();
    for (const char* name : {"tesmoide", "TMC"}) {
      mfs.addFile(std::string("/opt/tesmo/") + name, "program");
      m.recordFile(name);
    }
    const std::optional<std::string> manifest = mfs.contents("/opt/tesmo/install.manifest");
    mfs.fail(tesmo::FsOp::Remove, "/opt/tesmo/tesmoide", c.error);

    const EraseOutcome o = eraseInstallation("/opt/tesmo", "/home/u", mfs);
    EXPECT_EQ(o.kind, EraseOutcome::Kind::Erased) << c.error;
    EXPECT_FALSE(o.complete()) << c.error;
    EXPECT_EQ(o.failures, std::vector<std::string>{std::string("/opt/tesmo/tesmoide: it cannot be removed (") +
                                                   c.text + ")"})
        << c.error;
    EXPECT_EQ(o.removedFiles, 1) << c.error;
    EXPECT_EQ(o.keptFiles, 2) << c.error;  // the file and the manifest
    EXPECT_FALSE(o.directoryRemoved) << c.error;
    EXPECT_EQ(mfs.contents("/opt/tesmo/tesmoide"), "program") << c.error;
    EXPECT_FALSE(mfs.contents("/opt/tesmo/TMC")) << c.error;
    EXPECT_EQ(mfs.contents("/opt/tesmo/install.manifest"), manifest) << c.error;
    EXPECT_NE(eraseSummary(o, kAddress).find("The uninstall is incomplete"), std::string::npos) << c.error;
  }
}

}  // namespace
}  // namespace tesmo::install
