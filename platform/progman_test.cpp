/*
 * Checks the macro parser, the split of a command line into program and arguments, and the desktop
 * program manager, all inside a temporary XDG home set up by ScopedXdgHome. ProgramFiles makes a
 * directory whose name has a blank and puts in it one executable and one non-executable file.
 * DesktopProgramManagerTest builds on that fixture and runs every manager test twice, once letting
 * xdg-desktop-menu do the work and once with it ignored. Its helpers build the expected paths from
 * a group or item stem already in fileStem's escaped form.
 */
#include "platform/progman.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/scoped_xdg_home.h"

namespace fs = std::filesystem;

namespace tesmo {
namespace {

// Traced example for the last case: the first ")]" is followed by 'y', which neither ends the text
// nor starts a command, so the search goes on to the next ")]", giving the argument "x)]y". A lone
// comma gives two empty arguments, while "()" gives none.
TEST(ParseProgManMacro, SplitsCommandsAndArgumentsUnchanged) {
  struct Case {
    const char* text;
    std::vector<ProgManCommand> expected;
  };
  const Case cases[] = {
      {"[CreateGroup(Tesmo V1.16)]\r\n", {{"CreateGroup", {"Tesmo V1.16"}}}},
      {"[AddItem(c:\\tesmo\\install.exe /uninstall,Uninstall)]\r\n",
       {{"AddItem", {"c:\\tesmo\\install.exe /uninstall", "Uninstall"}}}},
      {"[showgroup(Tesmo V1.16,1)]", {{"showgroup", {"Tesmo V1.16", "1"}}}},
      {"[deleteItem( Instarro Pro )]\r\n", {{"deleteItem", {" Instarro Pro "}}}},
      {"[AddItem(/a (b)/x,cap, tion)]\r\n", {{"AddItem", {"/a (b)/x", "cap", " tion"}}}},
      {"[AddItem(,)]", {{"AddItem", {"", ""}}}},
      {"[DeleteGroup()]", {{"DeleteGroup", {}}}},
      {"[a(x)][b(y)]\r\n", {{"a", {"x"}}, {"b", {"y"}}}},
      {"[a(x)]y)][b(z)]", {{"a", {"x)]y"}}, {"b", {"z"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parseProgManMacro(c.text);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), c.expected.size());
    for (size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].name, c.expected[i].name);
      EXPECT_EQ((*got)[i].args, c.expected[i].args);
    }
  }
}

// Only an exact trailing CR LF is dropped. With "\n\r" no ")]" is followed by the end or by '[',
// so the text is refused. A blank in the name stops the alphanumeric scan short of '(', and
// "[(x)]" has an empty name.
TEST(ParseProgManMacro, MalformedTextsAreRefused) {
  for (const char* bad : {"", "\r\n", "CreateGroup(x)", "[CreateGroup(x)", "[CreateGroup(x]", "[(x)]", "[Create Group(x)]",
                          "[CreateGroup x]", " [CreateGroup(x)]", "[CreateGroup(x)] ",
                          "[CreateGroup(x)]\n\r"}) {
    EXPECT_FALSE(parseProgManMacro(bad).has_value()) << bad;
  }
}

class ProgramFiles : public ::testing::Test {
 protected:
  // The blank in "my tesmo" makes itemCommand's longest-prefix search matter. Mode 0755 makes
  // install a runnable program; readme.doc at 0644 counts as a document.
  void SetUp() override {
    dir_ = home_.root + "/my tesmo";
    fs::create_directories(dir_);
    makeFile(dir_ + "/install", 0755);
    makeFile(dir_ + "/readme.doc", 0644);
  }
  static void makeFile(const std::string& path, mode_t mode) {
    // The temporary stream is flushed and closed at the end of this statement, so the file exists
    // with its content before chmod runs.
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
  }
  ScopedXdgHome home_;
  std::string dir_;
};

// Each case calls itemCommand with its default, real file system.
TEST_F(ProgramFiles, ItemCommandFindsTheProgramEvenInADirectoryWithBlanks) {
  using V = std::vector<std::string>;
  struct Case {
    std::string line;
    V argv;
  };
  // The absent cases show the fallbacks. For "/nowhere/tesmoide -x" no prefix sits in an existing
  // directory, so the first word is taken, and as a non-executable it goes to xdg-open with "-x"
  // dropped. For "absent /uninstall" the whole line fails because "dir_/absent " is not a
  // directory, but "dir_/absent" lies in dir_ and is taken.
  const Case cases[] = {
      {dir_ + "/install /uninstall", {dir_ + "/install", "/uninstall"}},
      {dir_ + "/install", {dir_ + "/install"}},
      {dir_ + "/install  a   b", {dir_ + "/install", "a", "b"}},
      {dir_ + "/readme.doc", {"xdg-open", dir_ + "/readme.doc"}},
      {dir_ + "//readme.doc", {"xdg-open", dir_ + "//readme.doc"}},
      {"/nowhere/tesmoide -x", {"xdg-open", "/nowhere/tesmoide"}},
      // Not there yet: the directory with blanks is still taken whole.
      {dir_ + "/farctl", {"xdg-open", dir_ + "/farctl"}},
      {dir_ + "/absent /uninstall", {"xdg-open", dir_ + "/absent"}},
  };
  for (const auto& c : cases) EXPECT_EQ(itemCommand(c.line), c.argv) << c.line;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every behaviour holds with xdg-desktop-menu doing the work and without it.
class DesktopProgramManagerTest : public ProgramFiles, public ::testing::WithParamInterface<XdgTools> {
 protected:
  // A fresh manager per test, so no active group carries over between tests or parameters.
  void SetUp() override {
    ProgramFiles::SetUp();
    pm_ = makeDesktopProgramManager(GetParam());
  }
  // The trailing CR LF matches what the installer sends; execute also accepts text without it.
  bool run(const std::string& macro) { return pm_->execute(macro + "\r\n"); }
  std::string dirFile(const std::string& stem) { return home_.dataHome() + "/desktop-directories/tesmo-" + stem + ".directory"; }
  std::string menuFile(const std::string& stem) {
    return home_.configHome() + "/menus/applications-merged/user-tesmo-" + stem + ".menu";
  }
  std::string item(const std::string& name) { return home_.dataHome() + "/applications/tesmo-" + name + ".desktop"; }

  std::unique_ptr<ProgramManager> pm_;
};

TEST_P(DesktopProgramManagerTest, GroupLifecycle) {
  // The escaped stem of "Tesmo V1.16", as fileStem writes it and as the file names are expected to
  // carry it.
  const std::string g = "Tesmo_20V1_2E16";
  ASSERT_TRUE(run("[CreateGroup(Tesmo V1.16)]"));
  EXPECT_EQ(slurp(dirFile(g)).rfind("[Desktop Entry]\nType=Directory\nName=Tesmo V1.16\n", 0), 0u);
  EXPECT_TRUE(fs::exists(menuFile(g)));

  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install /uninstall,Uninstall)]"));
  ASSERT_TRUE(run("[AddItem(" + dir_ + "/readme.doc,About this version)]"));
  const std::string uninstall = slurp(item(g + "-Uninstall"));
  EXPECT_NE(uninstall.find("\nName=Uninstall\n"), std::string::npos) << uninstall;
  EXPECT_NE(uninstall.find("\nExec=\"" + dir_ + "/install\" /uninstall\n"), std::string::npos) << uninstall;
  EXPECT_NE(uninstall.find("\nPath=" + dir_ + "\n"), std::string::npos) << uninstall;
  const std::string readme = slurp(item(g + "-About_20this_20version"));
  EXPECT_NE(readme.find("\nExec=xdg-open \"" + dir_ + "/readme.doc\"\n"), std::string::npos) << readme;
  const std::string menu = slurp(menuFile(g));
  EXPECT_NE(menu.find("<Filename>tesmo-" + g + "-Uninstall.desktop</Filename>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<Filename>tesmo-" + g + "-About_20this_20version.desktop</Filename>"), std::string::npos);
  EXPECT_NE(menu.find("<Directory>tesmo-" + g + ".directory</Directory>"), std::string::npos);

  // Creating an existing group keeps its items.
  ASSERT_TRUE(run("[CreateGroup(Tesmo V1.16)]"));
  // CreateGroup on an existing group rewrites its menu from the items already listed, so nothing
  // is lost.
  EXPECT_NE(slurp(menuFile(g)).find("Uninstall.desktop"), std::string::npos);

  ASSERT_TRUE(run("[showgroup(Tesmo V1.16,1)]"));
  // Refused because the caption is neither listed in the menu nor present as a desktop entry.
  EXPECT_FALSE(run("[deleteItem(Instarro Pro)]"));
  ASSERT_TRUE(run("[deleteItem(Uninstall)]"));
  EXPECT_FALSE(fs::exists(item(g + "-Uninstall")));
  EXPECT_EQ(slurp(menuFile(g)).find("Uninstall.desktop"), std::string::npos);
  ASSERT_TRUE(run("[deleteItem(About this version)]"));
  // Deleting the last item rewrites the group's files with an empty list rather than removing
  // them.
  EXPECT_TRUE(fs::exists(dirFile(g))) << "an emptied group stays";

  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install,Again)]"));
  ASSERT_TRUE(run("[DeleteGroup(Tesmo V1.16)]"));
  EXPECT_FALSE(fs::exists(dirFile(g)));
  EXPECT_FALSE(fs::exists(menuFile(g)));
  EXPECT_FALSE(fs::exists(item(g + "-Again")));
  // After deletion groupExists is false, and AddItem fails because the deleted group was active
  // and so was cleared.
  EXPECT_FALSE(run("[DeleteGroup(Tesmo V1.16)]"));
  EXPECT_FALSE(run("[showgroup(Tesmo V1.16,1)]"));
  EXPECT_FALSE(run("[AddItem(" + dir_ + "/install,Orphan)]")) << "the deleted group was the active one";
}

// The group's deletion takes the menu folders its creation made, and only
// those, once nothing else lives in them.
TEST_P(DesktopProgramManagerTest, MenuFoldersMadeForTheGroupGoWithIt) {
  const std::string folders[] = {home_.dataHome() + "/applications", home_.dataHome() + "/desktop-directories",
                                 home_.configHome() + "/menus/applications-merged", home_.configHome() + "/menus"};
  // All four folders are missing on the first CreateGroup, so all are recorded as made for the
  // group. The repeated CreateGroup keeps that record instead of recomputing the now-empty missing
  // list.
  ASSERT_TRUE(run("[CreateGroup(G)]"));
  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install,X)]"));
  ASSERT_TRUE(run("[CreateGroup(G)]")) << "a second install keeps what the first one made";
  ASSERT_TRUE(run("[DeleteGroup(G)]"));
  // Removal follows menuFolders' order, so applications-merged goes before menus and menus is
  // empty by the time its turn comes.
  for (const auto& f : folders) EXPECT_FALSE(fs::exists(f)) << f;

  // Folders that were there before stay, and so does a folder made for the
  // group that another program has come to use.
  fs::create_directories(home_.configHome() + "/menus");
  fs::create_directories(home_.dataHome() + "/applications");
  std::ofstream(home_.dataHome() + "/applications/other.desktop") << "[Desktop Entry]\n";
  // Now only desktop-directories and applications-merged are missing, so only they are recorded.
  // desktop-directories then gains other.directory and must survive the deletion.
  ASSERT_TRUE(run("[CreateGroup(G)]"));
  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install,X)]"));
  std::ofstream(home_.dataHome() + "/desktop-directories/other.directory") << "[Desktop Entry]\n";
  ASSERT_TRUE(run("[DeleteGroup(G)]"));
  EXPECT_TRUE(fs::is_directory(home_.configHome() + "/menus"));
  EXPECT_FALSE(fs::exists(home_.configHome() + "/menus/applications-merged"));
  EXPECT_TRUE(fs::exists(home_.dataHome() + "/applications/other.desktop"));
  EXPECT_TRUE(fs::exists(home_.dataHome() + "/desktop-directories/other.directory"));
}

TEST_P(DesktopProgramManagerTest, CommandsWithoutTheirGroupAreRefused) {
  EXPECT_FALSE(run("[AddItem(" + dir_ + "/install,X)]"));
  EXPECT_FALSE(run("[deleteItem(X)]"));
  EXPECT_FALSE(run("[showgroup(Nothing,1)]"));
  EXPECT_FALSE(run("[DeleteGroup(Nothing)]"));
  EXPECT_FALSE(run("[CreateGroup()]"));
  EXPECT_FALSE(run("[Reload(x)]"));
  EXPECT_FALSE(pm_->execute("not a macro"));
  EXPECT_FALSE(fs::exists(home_.dataHome() + "/applications"));
}

// The names are reduced by fileStem, so path separators and a leading dot cannot reach the file
// names.
TEST_P(DesktopProgramManagerTest, HostileNamesStayInsideTheMenuDirectories) {
  ASSERT_TRUE(run("[CreateGroup(../../../escape)]"));
  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install,../../../../out)]"));
  ASSERT_TRUE(run("[AddItem(" + dir_ + "/install,.hidden)]"));
  const std::set<std::string> allowed = {home_.dataHome() + "/applications", home_.dataHome() + "/desktop-directories",
                                         home_.configHome() + "/menus/applications-merged",
                                         // xdg-desktop-menu's copies for old GNOME menus
                                         home_.root + "/home/.gnome/apps"};
  for (const auto& e : fs::recursive_directory_iterator(home_.root)) {
    // The fixture's own program files are not menu output and are skipped.
    if (!e.is_regular_file() || e.path().string().rfind(dir_, 0) == 0) continue;
    EXPECT_TRUE(allowed.count(e.path().parent_path().string())) << e.path();
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
  ASSERT_TRUE(run("[DeleteGroup(../../../escape)]"));
  // Every entry went with the group, and applications was a folder made for it, so it goes as
  // well.
  EXPECT_FALSE(fs::exists(home_.dataHome() + "/applications")) << "no entry left, nor the folder made for them";
}

// CreateGroup writes only the .directory and .menu files, so it succeeds; AddItem must write under
// applications, which is a plain file, and is refused.
TEST_P(DesktopProgramManagerTest, UnwritableMenuIsNotAccepted) {
  fs::create_directories(home_.dataHome());
  std::ofstream(home_.dataHome() + "/applications") << "a file where the directory should be";
  ASSERT_TRUE(run("[CreateGroup(G)]"));
  EXPECT_FALSE(run("[AddItem(" + dir_ + "/install,X)]"));
}

// The name generator gives each instance a readable suffix in place of the enum value.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutXdgTools, DesktopProgramManagerTest,
                         ::testing::Values(XdgTools::Use, XdgTools::Ignore),
                         [](const auto& info) { return info.param == XdgTools::Use ? "Tools" : "OwnFiles"; });

// OpenLink requires the service name "ProgMan", so after the change ExecuteMacro fails before the
// server sees the macro.
TEST(TDdeClientConv, OnlyProgManIsServed) {
  ScopedXdgHome home;
  TDdeClientConv conv(makeDesktopProgramManager(XdgTools::Ignore));
  EXPECT_TRUE(conv.ExecuteMacro("[CreateGroup(G)]\r\n", false));
  conv.ServiceName = "Other";
  EXPECT_FALSE(conv.ExecuteMacro("[CreateGroup(G)]\r\n", false));
}

}  // namespace
}  // namespace tesmo
