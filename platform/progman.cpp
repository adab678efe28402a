#include "platform/progman.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/spawn.h"
#include "platform/xdg.h"

namespace stdfs = std::filesystem;

namespace tesmo {
namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool sameName(const std::string& a, const char* b) { return equalsIgnoringAsciiCase(a, b); }

bool isRegularFile(FileSystem& fs, const std::string& path) { return fs.status(Path(path)).isRegular(); }

bool isDirectory(FileSystem& fs, const std::string& path) { return fs.status(Path(path)).isDirectory(); }

std::string readText(FileSystem& fs, const std::string& path) {
  try {
    const std::vector<uint8_t> bytes = fs.readWhole(Path(path));
    return std::string(bytes.begin(), bytes.end());
  } catch (const IoError&) {
    return std::string();
  }
}

bool removeFile(FileSystem& fs, const std::string& path) {
  fs.tryRemove(Path(path));
  return !fs.linkStatus(Path(path)).exists();
}

// The key of a group's directory file that lists the menu folders its
// creation made.
constexpr const char* kCreatedFoldersKey = "X-Tesmo-Created-Folders";

// File names longer than this are refused rather than cut.
constexpr size_t kMaxFileName = 250;

class DesktopProgramManager : public ProgramManager {
 public:
  DesktopProgramManager(bool tools, FileSystem& fs) : tools_(tools), fs_(fs) {}

  bool execute(const std::string& macro) override {
    auto commands = parseProgManMacro(macro);
    if (!commands) return false;
    dirs_ = XdgDirs::fromEnvironment();
    for (const auto& c : *commands)
      if (!run(c)) return false;
    return true;
  }

 private:
  bool run(const ProgManCommand& c) {
    const auto& a = c.args;
    if (sameName(c.name, "CreateGroup") && !a.empty()) return createGroup(a[0]);
    if (sameName(c.name, "AddItem") && !a.empty()) return addItem(a[0], a.size() > 1 ? a[1] : std::string());
    if (sameName(c.name, "ShowGroup") && !a.empty()) return showGroup(a[0]);
    if (sameName(c.name, "DeleteItem") && !a.empty()) return deleteItem(a[0]);
    if (sameName(c.name, "DeleteGroup") && !a.empty()) return deleteGroup(a[0]);
    return false;
  }

  // --- layout ---------------------------------------------------------------

  static std::string groupStem(const std::string& group) { return "tesmo-" + fileStem(group); }
  static std::string itemName(const std::string& group, const std::string& caption) {
    return groupStem(group) + "-" + fileStem(caption) + ".desktop";
  }
  std::string directoryFile(const std::string& group) const {
    return dirs_.dataHome + "/desktop-directories/" + groupStem(group) + ".directory";
  }
  std::string mergeFile(const std::string& group) const {
    return dirs_.configHome + "/menus/applications-merged/user-" + groupStem(group) + ".menu";
  }
  std::string applications() const { return dirs_.dataHome + "/applications"; }

  static bool nameFits(const std::string& name) { return !name.empty() && name.size() <= kMaxFileName; }

  // The menu folders a group's files go into, by the names its directory
  // file records them under when the group's creation made them.
  std::vector<std::pair<std::string, std::string>> menuFolders() const {
    return {{"menus/applications-merged", dirs_.configHome + "/menus/applications-merged"},
            {"menus", dirs_.configHome + "/menus"},
            {"desktop-directories", dirs_.dataHome + "/desktop-directories"},
            {"applications", applications()}};
  }

  // The menu folders that do not exist yet.
  std::vector<std::string> missingFolders() const {
    std::vector<std::string> out;
    for (const auto& [name, path] : menuFolders())
      if (!isDirectory(fs_, path)) out.push_back(name);
    return out;
  }

  // The folders the group's creation made, as its directory file records
  // them; only names of menuFolders() count.
  std::vector<std::string> createdFolders(const std::string& group) const {
    const std::string key = std::string("\n").append(kCreatedFoldersKey).append("=");
    const std::string text = readText(fs_, directoryFile(group));
    const size_t at = text.find(key);
    std::vector<std::string> out;
    if (at == std::string::npos) return out;
    const size_t end = text.find('\n', at + key.size());
    std::istringstream list(text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size()));
    for (std::string name; std::getline(list, name, ';');)
      for (const auto& folder : menuFolders())
        if (folder.first == name) out.push_back(name);
    return out;
  }

  static std::string directoryText(const std::string& group, const std::vector<std::string>& created) {
    std::string t = "[Desktop Entry]\nType=Directory\nName=" + desktopEntryValue(group) + "\n";
    if (!created.empty()) {
      t += std::string(kCreatedFoldersKey) + "=";
      for (const auto& c : created) t += c + ";";
      t += "\n";
    }
    return t;
  }

  // The same text xdg-desktop-menu writes, so that either can extend what
  // the other wrote.
  static std::string mergeText(const std::string& group, const std::vector<std::string>& items) {
    const std::string stem = groupStem(group);
    std::string t =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        "    \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
        "<!-- Do not edit manually - generated and managed by xdg-desktop-menu -->\n"
        "<Menu>\n"
        "    <Name>Applications</Name>\n"
        "<Menu>\n"
        "    <Name>" + stem + "</Name>\n"
        "    <Directory>" + stem + ".directory</Directory>\n"
        "    <Include>\n";
    for (const auto& i : items) t += "        <Filename>" + i + "</Filename>\n";
    t += "    </Include>\n</Menu>\n</Menu>\n";
    return t;
  }

  // The items the group's menu file lists.
  std::vector<std::string> listedItems(const std::string& group) const {
    std::vector<std::string> out;
    const std::string text = readText(fs_, mergeFile(group));
    const std::string open = "<Filename>", close = "</Filename>";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
      at += open.size();
      const size_t end = text.find(close, at);
      if (end == std::string::npos) break;
      out.push_back(text.substr(at, end - at));
    }
    return out;
  }

  // The icon of an item: for a program the icon installed for it
  // ("tesmo-" and its name, as the installer publishes the IDE's), else the
  // theme's icon for programs; for a document the theme's icon of its type.
  std::string iconFor(const std::vector<std::string>& argv) const {
    const bool document = argv.front() == "xdg-open" && argv.size() > 1;
    const std::string file = Path(document ? argv[1] : argv[0]).fileName();
    if (!document) {
      const std::string name = "tesmo-" + fileStem(file);
      std::vector<DirectoryEntry> sizes;
      try {
        sizes = fs_.list(Path(dirs_.dataHome + "/icons/hicolor"));
      } catch (const IoError&) {
      }
      for (const DirectoryEntry& size : sizes)
        for (const char* ext : {".png", ".svg", ".xpm"})
          if (isRegularFile(fs_, dirs_.dataHome + "/icons/hicolor/" + size.name + "/apps/" + name + ext)) return name;
      return "application-x-executable";
    }
    std::string ext = stdfs::path(file).extension().string();
    for (char& c : ext) c = asciiLower(c);
    if (ext == ".html" || ext == ".htm") return "text-html";
    if (ext == ".doc" || ext == ".rtf") return "x-office-document";
    if (ext == ".prg") return "text-x-tesmo-source";
    if (ext == ".tpj") return "application-x-tesmo-project";
    return "text-x-generic";
  }

  std::string itemText(const std::string& commandLine, const std::string& caption) const {
    const auto argv = itemCommand(commandLine, fs_);
    const std::string program = argv.front() == "xdg-open" && argv.size() > 1 ? argv[1] : argv.front();
    std::string t = "[Desktop Entry]\nType=Application\nName=" + desktopEntryValue(caption) +
                    "\nExec=" + desktopEntryValue(desktopExec(argv)) + "\nIcon=" + desktopEntryValue(iconFor(argv)) +
                    "\n";
    const std::string dir = stdfs::path(program).parent_path().string();
    if (!dir.empty()) t += "Path=" + desktopEntryValue(dir) + "\n";
    t += "X-Tesmo-CommandLine=" + desktopEntryValue(commandLine) + "\n";
    return t;
  }

  // --- xdg-desktop-menu ------------------------------------------------------

  // Runs xdg-desktop-menu in user mode on staged copies of the group's
  // directory file and the given desktop entries. Whether it did its job is
  // judged afterwards by what is on disk, never by its exit code.
  void runMenuTool(const char* action, const std::string& group,
                   const std::vector<std::pair<std::string, std::string>>& entries) const {
    if (!tools_ || entries.empty() || findProgram("xdg-desktop-menu").empty()) return;
    const char* home = std::getenv("HOME");
    if (!safeForXdgScripts(dirs_.dataHome) || !safeForXdgScripts(dirs_.configHome) || home == nullptr ||
        !safeForXdgScripts(home))
      return;
    std::string stage;
    try {
      stage = fs_.makePrivateDirectory(Path(stdfs::temp_directory_path().string()), "tesmo-menu-").str();
    } catch (const IoError&) {
      return;
    }
    if (!safeForXdgScripts(stage)) {
      fs_.tryRemove(Path(stage));
      return;
    }
    std::vector<std::string> args = {action, "--noupdate", "--mode", "user"};
    const std::string dirFile = stage + "/" + groupStem(group) + ".directory";
    bool staged = fs_.tryWriteWithParents(Path(dirFile), directoryText(group, createdFolders(group)));
    args.push_back(dirFile);
    for (const auto& [name, text] : entries) {
      staged = staged && fs_.tryWriteWithParents(Path(stage + "/" + name), text);
      args.push_back(stage + "/" + name);
    }
    if (staged) runProgram("xdg-desktop-menu", args);
    fs_.tryRemoveTree(Path(stage));
  }

  // --- commands ---------------------------------------------------------------

  bool groupExists(const std::string& group) const {
    return isRegularFile(fs_, directoryFile(group)) || isRegularFile(fs_, mergeFile(group));
  }

  bool ensureGroup(const std::string& group, const std::vector<std::string>& items) {
    return ensureGroup(group, items, createdFolders(group));
  }
  bool ensureGroup(const std::string& group, const std::vector<std::string>& items,
                   const std::vector<std::string>& created) {
    return fs_.ensureHolds(Path(directoryFile(group)), directoryText(group, created)) &&
           fs_.ensureHolds(Path(mergeFile(group)), mergeText(group, items));
  }

  bool createGroup(const std::string& group) {
    if (!nameFits(groupStem(group) + ".directory") || group.empty()) return false;
    const std::vector<std::string> created = groupExists(group) ? createdFolders(group) : missingFolders();
    if (!ensureGroup(group, listedItems(group), created)) return false;
    active_ = group;
    return true;
  }

  bool showGroup(const std::string& group) {
    if (group.empty() || !groupExists(group)) return false;
    active_ = group;
    return true;
  }

  bool addItem(const std::string& commandLine, std::string caption) {
    if (active_.empty() || commandLine.empty()) return false;
    if (caption.empty()) {
      const auto argv = itemCommand(commandLine, fs_);
      caption = Path(argv[0] == "xdg-open" ? argv[1] : argv[0]).fileName();
    }
    const std::string name = itemName(active_, caption);
    if (!nameFits(name)) return false;
    const std::string text = itemText(commandLine, caption);
    runMenuTool("install", active_, {{name, text}});
    std::vector<std::string> items = listedItems(active_);
    if (std::find(items.begin(), items.end(), name) == items.end()) items.push_back(name);
    return fs_.ensureHolds(Path(applications() + "/" + name), text) && ensureGroup(active_, items);
  }

  bool deleteItem(const std::string& caption) {
    if (active_.empty()) return false;
    const std::string name = itemName(active_, caption);
    std::vector<std::string> items = listedItems(active_);
    const auto listed = std::find(items.begin(), items.end(), name);
    const std::string path = applications() + "/" + name;
    if (listed == items.end() && !isRegularFile(fs_, path)) return false;
    if (listed != items.end()) items.erase(listed);
    runMenuTool("uninstall", active_, {{name, readText(fs_, path)}});
    // The tool drops a menu left empty; the group itself stays.
    return removeFile(fs_, path) && ensureGroup(active_, items);
  }

  bool deleteGroup(const std::string& group) {
    if (group.empty() || !groupExists(group)) return false;
    std::set<std::string> items;
    for (const auto& i : listedItems(group))
      if (nameFits(i) && i.find('/') == std::string::npos && i[0] != '.') items.insert(i);
    const std::string prefix = groupStem(group) + "-";
    std::vector<DirectoryEntry> listed;
    try {
      listed = fs_.list(Path(applications()));
    } catch (const IoError&) {
    }
    for (const DirectoryEntry& e : listed) {
      const std::string& n = e.name;
      if (n.rfind(prefix, 0) == 0 && n.size() > 8 && n.compare(n.size() - 8, 8, ".desktop") == 0) items.insert(n);
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& i : items) entries.emplace_back(i, readText(fs_, applications() + "/" + i));
    const std::vector<std::string> created = createdFolders(group);
    runMenuTool("uninstall", group, entries);
    bool ok = true;
    for (const auto& i : items) ok = removeFile(fs_, applications() + "/" + i) && ok;
    ok = removeFile(fs_, mergeFile(group)) && ok;
    ok = removeFile(fs_, directoryFile(group)) && ok;
    // The folders the group's creation made go too, deepest first, when
    // nothing else has come to live in them.
    for (const auto& [name, path] : menuFolders())
      if (std::find(created.begin(), created.end(), name) != created.end()) fs_.tryRemove(Path(path));
    if (active_ == group) active_.clear();
    return ok;
  }

  bool tools_;
  FileSystem& fs_;
  XdgDirs dirs_;
  std::string active_;
};

}  // namespace

std::optional<std::vector<ProgManCommand>> parseProgManMacro(const std::string& macro) {
  std::string text = macro;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  if (text.empty()) return std::nullopt;
  std::vector<ProgManCommand> out;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '[') return std::nullopt;
    size_t p = pos + 1;
    while (p < text.size() && isAlnum(text[p])) ++p;
    if (p == pos + 1 || p >= text.size() || text[p] != '(') return std::nullopt;
    ProgManCommand cmd;
    cmd.name = text.substr(pos + 1, p - pos - 1);
    const size_t open = p;
    size_t end = open + 1;
    for (;;) {
      end = text.find(")]", end);
      if (end == std::string::npos) return std::nullopt;
      if (end + 2 == text.size() || text[end + 2] == '[') break;
      ++end;
    }
    const std::string args = text.substr(open + 1, end - open - 1);
    if (!args.empty()) {
      size_t start = 0;
      for (;;) {
        const size_t comma = args.find(',', start);
        cmd.args.push_back(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    out.push_back(std::move(cmd));
    pos = end + 2;
  }
  return out;
}

std::vector<std::string> itemCommand(const std::string& commandLine, FileSystem& fs) {
  std::vector<size_t> ends;  // candidate ends of the program file's name, longest first
  ends.push_back(commandLine.size());
  for (size_t i = commandLine.size(); i-- > 0;)
    if (commandLine[i] == ' ') ends.push_back(i);
  size_t progEnd = std::string::npos;
  for (size_t e : ends) {
    if (e > 0 && isRegularFile(fs, commandLine.substr(0, e))) {
      progEnd = e;
      break;
    }
  }
  // Nothing there yet: the longest prefix that names a file in an existing
  // directory, so that a directory with blanks is still taken whole.
  for (size_t e : ends) {
    if (progEnd != std::string::npos) break;
    const std::string candidate = commandLine.substr(0, e);
    const size_t slash = candidate.rfind('/');
    if (e > 0 && slash != std::string::npos && slash + 1 < candidate.size() &&
        isDirectory(fs, slash == 0 ? "/" : candidate.substr(0, slash)))
      progEnd = e;
  }
  if (progEnd == std::string::npos) {
    progEnd = commandLine.find(' ');
    if (progEnd == std::string::npos) progEnd = commandLine.size();
  }
  const std::string program = commandLine.substr(0, progEnd);
  std::vector<std::string> argv{program};
  std::istringstream rest(commandLine.substr(progEnd));
  for (std::string w; rest >> w;) argv.push_back(w);
  // A program this user may run: its owner's execute bit when the file is
  // the user's, else those of the group and the others; any for root.
  const FileStatus st = fs.status(Path(program));
  const uint32_t mayRun = ::geteuid() == 0 ? 0111 : st.owner == ::geteuid() ? 0100 : 0011;
  if (st.isRegular() && (st.mode & mayRun) != 0) return argv;
  return {"xdg-open", program};
}

std::unique_ptr<ProgramManager> makeDesktopProgramManager(XdgTools tools, FileSystem& fs) {
  return std::make_unique<DesktopProgramManager>(tools == XdgTools::Use, fs);
}

}  // namespace tesmo
