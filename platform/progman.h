#pragma once
// Program Manager's DDE command interface, met on the freedesktop
// application menu. The installer sends the same macro texts it always did
// ("[CreateGroup(name)]\r\n", "[AddItem(command line,caption)]\r\n",
// "[showgroup(name,1)]\r\n", "[deleteItem(caption)]\r\n",
// "[DeleteGroup(name)]\r\n"); this layer parses them and carries them out:
// a group is a submenu of the applications menu, an item is a desktop entry
// in it whose command is the item's command line (a document opens with the
// desktop's default application). "Accepted" means the change was made.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesmo {

struct ProgManCommand {
  std::string name;               // as written, e.g. "CreateGroup", "showgroup"
  std::vector<std::string> args;  // split at commas, unchanged otherwise
};

// The commands of one macro text: one or more "[Name(args)]" groups,
// optionally followed by CR LF. nullopt when the text is not of that form.
// An argument text ends at the first ")]" that ends the text or is followed
// by "[", so commas split arguments but parentheses inside them stay.
// "()" gives no arguments.
std::optional<std::vector<ProgManCommand>> parseProgManMacro(const std::string& text);

// What a group item's command line starts: the program file is the longest
// blank-delimited prefix of `commandLine` that names an existing file (so a
// destination with blanks works), else the longest one that names a file in
// an existing directory, else its first word; the
// words after it are its arguments. A program file that is not executable
// is a document and opens with the desktop's default application through
// "xdg-open" (its arguments are dropped).
std::vector<std::string> itemCommand(const std::string& commandLine, FileSystem& fs = realFileSystem());

// The server side: carries out one macro text; true when every command in it
// was accepted.
class ProgramManager {
 public:
  virtual ~ProgramManager() = default;
  virtual bool execute(const std::string& macro) = 0;
};

// The desktop's program manager: menus and desktop entries under
// $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME (~/.config), the
// active group being remembered between commands of one conversation.
//
// A group G is the submenu of
//   $XDG_DATA_HOME/desktop-directories/tesmo-<G>.directory and
//   $XDG_CONFIG_HOME/menus/applications-merged/user-tesmo-<G>.menu,
// an item C of it the desktop entry
//   $XDG_DATA_HOME/applications/tesmo-<G>-<C>.desktop,
// where <G> and <C> are the names made safe by fileStem (platform/xdg.h).
// With XdgTools::Use, items are installed and removed with xdg-desktop-menu
// (in user mode, given only paths it can take safely); whatever the tool
// left undone, or all of it when the tool is missing, is written here in
// the same layout. A group without items is kept by its .directory file,
// which also records the menu folders that the group's creation made; the
// group's deletion removes those again once they are empty.
//
// An item's desktop entry carries an icon: for a program the icon
// installed under the name "tesmo-" + fileStem(program file name) in the
// hicolor theme of $XDG_DATA_HOME when there is one, else the theme's
// generic program icon; for a document the theme's icon of its type.
//
// Commands (names compared without regard to case): CreateGroup(name)
// creates the group if needed and makes it active; AddItem(command line
// [,caption]) adds to the active group; showgroup(name,n) makes an existing
// group active; deleteItem(caption) removes an item of the active group;
// DeleteGroup(name) removes a group with its items. Each is accepted only
// when its change is on disk.
enum class XdgTools { Use, Ignore };
std::unique_ptr<ProgramManager> makeDesktopProgramManager(XdgTools tools = XdgTools::Use,
                                                          FileSystem& fs = realFileSystem());

// The DDE client conversation of the installer's window: service "ProgMan",
// empty topic. OpenLink connects; ExecuteMacro hands the text to the server
// and reports whether it accepted it.
class TDdeClientConv {
 public:
  explicit TDdeClientConv(std::unique_ptr<ProgramManager> server = makeDesktopProgramManager())
      : server_(std::move(server)) {}
  std::string ServiceName = "ProgMan";
  std::string ServiceTopic;
  bool OpenLink() { return server_ != nullptr && ServiceName == "ProgMan"; }
  bool ExecuteMacro(const char* macro, bool wait) {
    (void)wait;
    return OpenLink() && server_->execute(macro);
  }
  ProgramManager* server() const { return server_.get(); }

 private:
  std::unique_ptr<ProgramManager> server_;
};

}  // namespace tesmo
