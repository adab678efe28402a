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

namespace tesmo {

struct ProgManCommand {
  std::string name;               // as written, e.g. "CreateGroup", "showgroup"
  std::vector<std::string> args;  // split at commas, unchanged otherwise
};

// The commands of one macro text: one or more "[Name(args)]" groups,
// optionally followed by CR LF. nullopt when the text is not of that form.
std::optional<std::vector<ProgManCommand>> parseProgManMacro(const std::string& text);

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
std::unique_ptr<ProgramManager> makeDesktopProgramManager();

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
