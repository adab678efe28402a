#include "install/setup/group_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <filesystem>
#include <fstream>

#include "platform/scoped_xdg_home.h"

namespace tesmo::setup {
namespace {

// Program Manager's side: records every macro and answers as told.
class RecordingServer : public ProgramManager {
 public:
  // Holds a reference to the log, so the vector must outlive the server.
  explicit RecordingServer(std::vector<std::string>& log, bool accept) : log_(log), accept_(accept) {}
  bool execute(const std::string& macro) override {
    log_.push_back(macro);
    return accept_;
  }

 private:
  std::vector<std::string>& log_;
  bool accept_;
};

struct Harness {
  // sent is declared before dde, so it is constructed before the server stores a reference to it,
  // and destroyed after dde.
  explicit Harness(bool accept) : dde(std::make_unique<RecordingServer>(sent, accept)) {}
  InfoBox box() {
    // Captures this, so the box writes into this harness's shown and must not outlive it.
    return [this](const std::string& t) { shown.push_back(t); };
  }
  std::vector<std::string> sent;
  std::vector<std::string> shown;
  TDdeClientConv dde;
};

TEST(GroupCommands, EachOperationSendsItsMacroAndShowsItsMessageWhenRefused) {
  struct Case {
    std::function<int(TDdeClientConv&, const InfoBox&)> op;
    std::string macro;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& d, auto& i) { return createGroup(d, "Tesmo V1.16", i); }, "[CreateGroup(Tesmo V1.16)]\r\n",
       "Unable to create group."},
      {[](auto& d, auto& i) { return addProgram(d, "Uninstall", "c:\\tesmo\\install.exe /uninstall", i); },
       "[AddItem(c:\\tesmo\\install.exe /uninstall,Uninstall)]\r\n", "Impossibile aggiungere Uninstall al gruppo."},
      {[](auto& d, auto& i) { return showgroup(d, "Tesmo V1.16", i); }, "[showgroup(Tesmo V1.16,1)]\r\n",
       "Impossibile mostrare Tesmo V1.16 al gruppo."},
      {[](auto& d, auto& i) { return deleteProgram(d, "Instarro Pro", i); }, "[deleteItem(Instarro Pro)]\r\n",
       "Unable to delete Instarro Pro from the group."},
      {[](auto& d, auto& i) { return removeGroup(d, "Tesmo V1.16", i); }, "[DeleteGroup(Tesmo V1.16)]\r\n",
       "Unable to Remove group."},
      {[](auto& d, auto& i) { return addProgram(d, "a,b (c)", "/x,y", i); }, "[AddItem(/x,y,a,b (c))]\r\n",
       "Impossibile aggiungere a,b (c) al gruppo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macro);
    // Each case runs twice on fresh harnesses: accepted gives 1 and no message; refused gives 0
    // with the macro still sent once and its message shown once.
    Harness yes(true);
    EXPECT_EQ(c.op(yes.dde, yes.box()), 1);
    EXPECT_EQ(yes.sent, std::vector<std::string>{c.macro});
    EXPECT_TRUE(yes.shown.empty());

    Harness no(false);
    EXPECT_EQ(c.op(no.dde, no.box()), 0);
    EXPECT_EQ(no.sent, std::vector<std::string>{c.macro});
    EXPECT_EQ(no.shown, std::vector<std::string>{c.message});
  }
  // 26 characters of macro plus CR LF.
  EXPECT_EQ(std::string("[CreateGroup(Tesmo V1.16)]\r\n").size(), 28u);
}

TEST(GroupCommands, MacroThatDoesNotFitTheBufferIsNotSent) {
  Harness h(true);
  // 255 characters with CR LF fit; one more does not.
  const std::string fits(kMaxMacroLength - std::string("[CreateGroup()]\r\n").size(), 'g');
  EXPECT_EQ(createGroup(h.dde, fits, h.box()), 1);
  EXPECT_EQ(createGroup(h.dde, fits + "g", h.box()), 0);
  // Built with an explicit length of 3 so the NUL is kept inside the string.
  EXPECT_EQ(createGroup(h.dde, std::string("a\0b", 3), h.box()), 0);
  // Only the fitting macro reached the server; the two refused ones were never sent, yet each
  // showed its message.
  EXPECT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.shown, (std::vector<std::string>{"Unable to create group.", "Unable to create group."}));
}

TEST(GroupCommands, WithoutProgramManagerEveryInstallCommandShowsItsMessage) {
  std::vector<std::string> shown;
  // The test expects every macro on a conversation without a server to be refused: one group plus
  // six items gives seven messages.
  TDdeClientConv dde(nullptr);
  const InfoBox box = [&](const std::string& t) { shown.push_back(t); };
  createGroup(dde, "Tesmo V1.16", box);
  for (const auto& item : installItems("/home/u/tesmo")) addProgram(dde, item.caption, item.commandLine, box);
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[0], "Unable to create group.");
  EXPECT_EQ(shown[6], "Impossibile aggiungere Sndtowav utility al gruppo.");
}

TEST(InstallItems, SixItemsInOrderBelowTheDestination) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"About this version", "/home/u/tesmo/readme.doc"},
      {"Uninstall", "/home/u/tesmo/install /uninstall"},
      {"Development Environment", "/home/u/tesmo/tesmoide"},
      {"Tesmo Reference", "/home/u/tesmo/TMREF.html"},
      {"Far Control 95", "/home/u/tesmo/farctl"},
      {"Sndtowav utility", "/home/u/tesmo//extra/snd2wav"},
  };
  // With and without a trailing slash the items match, including the doubled separator before
  // "extra".
  for (const char* dest : {"/home/u/tesmo", "/home/u/tesmo/"}) {
    const auto items = installItems(dest);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].caption, expected[i].first);
      EXPECT_EQ(items[i].commandLine, expected[i].second);
    }
  }
}

// The install's and the uninstall's group steps on the desktop menu.
TEST(GroupCommands, InstallThenUninstallOnTheDesktopMenu) {
  ScopedXdgHome home;
  const std::string dest = home.root + "/tesmo/";
  std::filesystem::create_directories(dest + "extra");
  for (const char* f : {"readme.doc", "install", "tesmoide", "TMREF.html", "farctl", "extra/snd2wav"})
    std::ofstream(dest + f) << "x";
  std::vector<std::string> shown;
  const InfoBox box = [&](const std::string& t) { shown.push_back(t); };

  TDdeClientConv installer(makeDesktopProgramManager(XdgTools::Ignore));
  EXPECT_EQ(createGroup(installer, "Tesmo V1.16", box), 1);
  for (const auto& item : installItems(dest)) EXPECT_EQ(addProgram(installer, item.caption, item.commandLine, box), 1);
  EXPECT_TRUE(shown.empty());
  const std::string apps = home.dataHome() + "/applications";
  // Six entries, one per item; the test expects the group itself to add no entry to this
  // directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(apps), {}), 6);

  // A second conversation stands for the uninstaller's own run.
  TDdeClientConv uninstaller(makeDesktopProgramManager(XdgTools::Ignore));
  EXPECT_EQ(showgroup(uninstaller, "Tesmo V1.16", box), 1);
  // This item was never added, so it is refused and its message is the only one shown.
  EXPECT_EQ(deleteProgram(uninstaller, "Instarro Pro", box), 0);
  EXPECT_EQ(removeGroup(uninstaller, "Tesmo V1.16", box), 1);
  EXPECT_EQ(shown, std::vector<std::string>{"Unable to delete Instarro Pro from the group."});
  // The menu folders the install made are gone with the group.
  EXPECT_FALSE(std::filesystem::exists(apps));
  EXPECT_FALSE(std::filesystem::exists(home.dataHome() + "/desktop-directories"));
  EXPECT_FALSE(std::filesystem::exists(home.configHome() + "/menus"));
}

// A desktop entry's Exec value as the desktop reads it: the string value's
// escapes first, then the quoting rules of its arguments.
std::vector<std::string> execArguments(const std::string& value) {
  std::string s;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept literally.
    if (value[i] != '\\' || i + 1 == value.size()) {
      s += value[i];
      continue;
    }
    const char c = value[++i];
    // Escapes other than s, n, t and r keep the escaped character; for example, two backslashes
    // give one.
    s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  std::vector<std::string> args;
  std::string arg;
  // For example, "/a b" /x (with the quotes) splits into {"/a b", "/x"}, and 100%% becomes 100%.
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') quoted = false;
      else if (c == '\\' && i + 1 < s.size()) arg += s[++i];
      else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') arg += s[i++];
      else arg += c;
    } else if (c == ' ') {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else {
      inArg = true;
      // An opening quote starts an argument even if nothing follows, so a pair of quotes gives one
      // empty argument.
      if (c == '"') quoted = true;
      else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') arg += s[i++];
      else arg += c;
    }
  }
  if (inArg) args.push_back(arg);
  return args;
}

std::string keyValue(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  // The search needs a newline before the key, so a key on the text's first line is reported as
  // "<missing>".
  if (at == std::string::npos) return "<missing>";
  // Skips the newline and the '='; for "x\nName=Foo\n" and key Name, at is 1 and start is 7,
  // giving "Foo".
  const size_t start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// Each item starts what it names, from a destination whose name holds
// blanks, quotes, a dollar and a percent sign, and shows the icon the
// install put in place.
TEST(GroupCommands, MenuItemsStartWhatTheyNameAndCarryTheirIcons) {
  ScopedXdgHome home;
  // The expected argv compares against this raw path, so the blanks, quotes, dollar and percent
  // sign must all survive the Exec quoting.
  const std::string dest = home.root + "/my \"tesmo\" $HOME 100%/";
  std::filesystem::create_directories(dest + "extra");
  for (const char* f : {"readme.doc", "TMREF.html", "TMREF.idx"}) std::ofstream(dest + f) << "x";
  // The programs are made runnable by their owner; the expectations below run them directly, while
  // the documents open through xdg-open.
  for (const char* f : {"install", "tesmoide", "farctl", "extra/snd2wav"}) {
    std::ofstream(dest + f) << "#!/bin/sh\n";
    std::filesystem::permissions(dest + f, std::filesystem::perms::owner_all);
  }
  const std::string icons = home.dataHome() + "/icons/hicolor/48x48/apps";
  std::filesystem::create_directories(icons);
  // The test expects this icon for the IDE's entry, and generic icon names for the other items.
  std::ofstream(icons + "/tesmo-tesmoide.png") << "png";

  std::vector<std::string> shown;
  const InfoBox box = [&](const std::string& t) { shown.push_back(t); };
  TDdeClientConv installer(makeDesktopProgramManager(XdgTools::Ignore));
  ASSERT_EQ(createGroup(installer, "Tesmo V1.16", box), 1);
  for (const auto& item : installItems(dest)) EXPECT_EQ(addProgram(installer, item.caption, item.commandLine, box), 1);
  EXPECT_TRUE(shown.empty());

  std::map<std::string, std::string> entries;  // by Name
  for (const auto& e : std::filesystem::directory_iterator(home.dataHome() + "/applications")) {
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    // Keyed by Name, so two entries sharing a name would collapse into one and the size check
    // below would fail.
    entries[keyValue(text.str(), "Name")] = text.str();
  }
  using V = std::vector<std::string>;
  const struct {
    const char* caption;
    V argv;
    const char* icon;
  } expected[] = {
      {"About this version", {"xdg-open", dest + "readme.doc"}, "x-office-document"},
      {"Uninstall", {dest + "install", "/uninstall"}, "application-x-executable"},
      {"Development Environment", {dest + "tesmoide"}, "tesmo-tesmoide"},
      {"Tesmo Reference", {"xdg-open", dest + "TMREF.html"}, "text-html"},
      {"Far Control 95", {dest + "farctl"}, "application-x-executable"},
      {"Sndtowav utility", {dest + "/extra/snd2wav"}, "application-x-executable"},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (const auto& x : expected) {
    // A missing caption inserts empty text, which makes keyValue return "<missing>" and fail both
    // checks.
    const std::string& text = entries[x.caption];
    EXPECT_EQ(execArguments(keyValue(text, "Exec")), x.argv) << text;
    EXPECT_EQ(keyValue(text, "Icon"), x.icon) << text;
  }
}

}  // namespace
}  // namespace tesmo::setup
