/*
 * Builds the .prg and .tpj file associations in two forms. One is Windows registry rows written
 * through TRegistry. The other is freedesktop files under the user's XDG data home: a
 * shared-mime-info package, hidden desktop entries and 48-pixel icons. Both hand a macro word, PRG
 * or TPJ, along with the file: the registry through its ddeexec rows, the desktop entries through
 * the tesmodde command from ddeOpenCommand. Publication writes every file itself through
 * FileSystem, uses the xdg tools only when asked for and found, and collects readable failures
 * instead of stopping.
 */
#include "install/setup/registry_entries.h"

#include <stdlib.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "artwork/icons.h"
#include "platform/io_error.h"
#include "platform/spawn.h"
#include "platform/xdg.h"

namespace tesmo::setup {
namespace {

// Appends a "/" only when there is none, so paths join by concatenation; "" becomes "/".
std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

const char kSourceType[] = "text/x-tesmo-source";
const char kProjectType[] = "application/x-tesmo-project";

std::string mimePackage() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" + std::string(kSourceType) + "\">\n"
         "    <comment>Tesmo Source file</comment>\n"
         "    <sub-class-of type=\"text/plain\"/>\n"
         "    <glob pattern=\"*.prg\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" + std::string(kProjectType) + "\">\n"
         "    <comment>Tesmo Project file</comment>\n"
         "    <glob pattern=\"*.tpj\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Drops the empty file argument from ddeOpenCommand and appends the field code %f after the quoted
// words, giving for example "<dest>tesmodde" --start "<dest>tesmoide" -- PRG %f.
std::string handlerEntry(const std::string& dest, const char* word, const char* type, const char* comment) {
  // The file's field code stands alone, after the quoted fixed words.
  std::vector<std::string> argv = ddeOpenCommand(dest, word, "");
  argv.pop_back();
  return "[Desktop Entry]\nType=Application\nName=TesmoIDE\nComment=" + std::string(comment) +
         "\nExec=" + desktopEntryValue(desktopExec(argv) + " %f") + "\nIcon=tesmo-tesmoide\nMimeType=" + type +
         ";\nNoDisplay=true\nTerminal=false\n";
}

// Draws the icon at 48 pixels and encodes it as PNG in memory; an empty string means encoding
// failed, which publishFileClasses reports as a failed icon.
std::string png(IconId id) {
  const QImage img = iconImage(id, 48);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) return std::string();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// Runs a tool only where it exists and every path it is given is plain.
bool runTool(XdgTools tools, const std::string& tool, const std::vector<std::string>& args,
             const std::vector<std::string>& paths) {
  // Nothing runs when tools are not wanted, the tool is not found, any given path or HOME fails
  // safeForXdgScripts, or HOME is unset. false means the tool did not run or did not exit with 0.
  if (tools != XdgTools::Use || findProgram(tool).empty()) return false;
  for (const auto& p : paths)
    if (!safeForXdgScripts(p)) return false;
  const char* home = std::getenv("HOME");
  if (home == nullptr || !safeForXdgScripts(home)) return false;
  const auto rc = runProgram(tool, args);
  return rc && *rc == 0;
}

}  // namespace

// One row per key under the classes root, with its default value. The two classes share the open
// command and differ in the macro word and icon index, 1 or 3. A trailing "/" is added, so a
// destination with or without one gives the same values.
std::vector<RegistryRow> fileClassRows(std::string destinationPath) {
  const std::string d = withSlash(std::move(destinationPath));
  const std::string open = d + "tesmoide \"%1\"";
  return {
      {".prg", "tesmoprg"},
      {"tesmoprg", "Tesmo Source file"},
      {"tesmoprg\\DefaultIcon", d + "tesmoide,1"},
      {"tesmoprg\\shell\\open\\command", open},
      {"tesmoprg\\shell\\open\\ddeexec", "PRG %1"},
      {"tesmoprg\\shell\\open\\ddeexec\\application", "TesmoIDE"},
      {"tesmoprg\\shell\\open\\ddeexec\\topic", "TideDde"},
      {".tpj", "tesmotpj"},
      {"tesmotpj", "Tesmo Project file"},
      {"tesmotpj\\DefaultIcon", d + "tesmoide,3"},
      {"tesmotpj\\shell\\open\\command", open},
      {"tesmotpj\\shell\\open\\ddeexec", "TPJ %1"},
      {"tesmotpj\\shell\\open\\ddeexec\\application", "TesmoIDE"},
      {"tesmotpj\\shell\\open\\ddeexec\\topic", "TideDde"},
  };
}

// Writes the uninstall entry under the local-machine root first, then every row of fileClassRows
// under the classes root. A key that cannot be opened is reported through message when one is
// given, and writing goes on with the next row.
void writeRegistryEntries(TRegistry& reg, const std::string& destinationPath, const MessageFn& message) {
  const std::string d = withSlash(destinationPath);
  reg.setRootKey(RootKey::HKEY_LOCAL_MACHINE);
  if (reg.OpenKey(kUninstallKey, true)) {
    reg.WriteString("Displayname", "Tesmo 1.0");
    reg.WriteString("Uninstallstring", d + "install /uninstall");
    reg.CloseKey();
  } else if (message) {
    message("not succeded");
  }

  reg.setRootKey(RootKey::HKEY_CLASSES_ROOT);
  for (const auto& row : fileClassRows(d)) {
    if (reg.OpenKey(row.key, true)) {
      reg.WriteString("", row.value);
    } else if (message) {
      message("Not succeded in creating .prg association");
    }
    reg.CloseKey();
  }
}

// Returns whether the uninstall key was deleted, reporting a failure through message when one is
// set.
bool removeUninstallEntry(TRegistry& reg, const MessageFn& message) {
  reg.setRootKey(RootKey::HKEY_LOCAL_MACHINE);
  if (reg.DeleteKey(kUninstallKey)) return true;
  if (message) message("couldnt remove uninstall entry");
  return false;
}

// tesmodde gets --start with the tesmoide path, then "--", the macro word and the file.
std::vector<std::string> ddeOpenCommand(std::string destinationPath, const std::string& macroWord,
                                        const std::string& file) {
  const std::string d = withSlash(std::move(destinationPath));
  return {d + "tesmodde", "--start", d + "tesmoide", "--", macroWord, file};
}

// The MIME package, desktop entries and icons are each attempted whatever failed before, and each
// failure adds one message to the result. A private staging directory under the temp directory
// holds the copies handed to the installing xdg tools. When it cannot be made, those tool runs are
// skipped and only the direct writes happen.
std::vector<std::string> publishFileClasses(const std::string& destinationPath, XdgTools tools, FileSystem& fs) {
  const XdgDirs dirs = XdgDirs::fromEnvironment();
  std::vector<std::string> failures;
  std::string stage;
  try {
    stage = fs.makePrivateDirectory(Path(std::filesystem::temp_directory_path().string()), "tesmo-publish-").str();
  } catch (const IoError&) {
  }

  // MIME types.
  const std::string package = mimePackage();
  const std::string packageFile = dirs.dataHome + "/mime/packages/tesmo-filetypes.xml";
  if (!stage.empty() && fs.tryWriteWithParents(Path(stage + "/tesmo-filetypes.xml"), package))
    runTool(tools, "xdg-mime", {"install", "--mode", "user", stage + "/tesmo-filetypes.xml"},
            {stage, dirs.dataHome, dirs.configHome});
  // The package under the data home is written directly whether or not xdg-mime ran, so the result
  // does not hang on the tool.
  if (!fs.ensureHolds(Path(packageFile), package)) {
    failures.push_back("Cannot register the file types .prg and .tpj");
  } else if (tools == XdgTools::Use && !findProgram("update-mime-database").empty()) {
    // Harmless when xdg-mime already did it; needed when it was not used.
    runProgram("update-mime-database", {dirs.dataHome + "/mime"});
  }

  // Handlers, one per class, each the default for its type.
  struct Handler {
    const char* word;
    const char* type;
    const char* comment;
    const char* file;
  };
  const Handler handlers[] = {
      {"PRG", kSourceType, "Tesmo Source file", "tesmo-tesmoide-prg.desktop"},
      {"TPJ", kProjectType, "Tesmo Project file", "tesmo-tesmoide-tpj.desktop"},
  };
  for (const auto& h : handlers) {
    // A desktop entry that cannot be written is not made the default either, so it gives one
    // failure only.
    if (!fs.ensureHolds(Path(dirs.dataHome + "/applications/" + h.file), handlerEntry(destinationPath, h.word, h.type, h.comment))) {
      failures.push_back(std::string("Cannot write the desktop entry ") + h.file);
      continue;
    }
    // Without the tools this fails for both handlers, giving the two "Cannot make" failures the
    // tests expect under XdgTools::Ignore.
    if (!runTool(tools, "xdg-mime", {"default", h.file, h.type}, {dirs.dataHome, dirs.configHome}))
      failures.push_back(std::string("Cannot make ") + h.file + " the default for " + h.type);
  }

  // Icons.
  struct Icon {
    IconId id;
    const char* context;
    const char* name;
  };
  const Icon icons[] = {
      {IconId::PRGICON, "mimetypes", "text-x-tesmo-source"},
      {IconId::TPJICON, "mimetypes", "application-x-tesmo-project"},
      {IconId::MAINICON, "apps", "tesmo-tesmoide"},
  };
  for (const auto& i : icons) {
    const std::string bytes = png(i.id);
    const std::string staged = stage + "/" + i.name + ".png";
    if (!stage.empty() && fs.tryWriteWithParents(Path(staged), bytes))
      runTool(tools, "xdg-icon-resource",
              {"install", "--noupdate", "--novendor", "--mode", "user", "--context", i.context, "--size", "48", staged,
               i.name},
              {stage, dirs.dataHome});
    const std::string target =
        dirs.dataHome + "/icons/hicolor/48x48/" + i.context + "/" + std::string(i.name) + ".png";
    // An empty encoding counts as a failure and no empty icon is written.
    if (bytes.empty() || !fs.ensureHolds(Path(target), bytes)) failures.push_back(std::string("Cannot install the icon ") + i.name);
  }

  // Removed last, after every tool that read from it.
  if (!stage.empty()) fs.tryRemoveTree(Path(stage));
  return failures;
}

}  // namespace tesmo::setup
