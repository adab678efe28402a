#pragma once
// The installer's registry entries: the uninstall entry and the file classes
// of source (".prg") and project (".tpj") files, and their publication to
// the desktop.

#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/progman.h"
#include "platform/registry.h"

namespace tesmo::setup {

// Shows a plain message. Injected so that tests collect the texts.
using MessageFn = std::function<void(const std::string& text)>;

// Under HKEY_LOCAL_MACHINE.
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\uninstall\\tesmo";

struct RegistryRow {
  std::string key;    // relative to HKEY_CLASSES_ROOT
  std::string value;  // the key's default value
};

// The fourteen file-class rows in the order they are written, for a
// destination path (a trailing "/" is added when missing). The IDE's program
// file is "tesmoide" on this target; icon numbers and the open command keep
// their form: <dest>tesmoide,1 and <dest>tesmoide "%1".
std::vector<RegistryRow> fileClassRows(std::string destinationPath);

// Writes the uninstall entry ("Displayname" "Tesmo 1.0", "Uninstallstring"
// <dest>install /uninstall) and then the fourteen rows, each key opened
// relative to its root and created when missing. A key that cannot be
// opened shows "not succeded" (uninstall key) or "Not succeded in creating
// .prg association" (any file-class key) and the next step goes on. A value
// that cannot be written raises RegistryError, which ends the caller's
// command there. `reg` is left with no key open.
void writeRegistryEntries(TRegistry& reg, const std::string& destinationPath, const MessageFn& message);

// Deletes the uninstall key; shows "couldnt remove uninstall entry" and
// returns false when it cannot. The file classes stay.
bool removeUninstallEntry(TRegistry& reg, const MessageFn& message);

// --- publication to the desktop ----------------------------------------------
//
// The registry store's file classes mean nothing to the desktop, so an
// install also publishes them (all per user, under $XDG_DATA_HOME and
// $XDG_CONFIG_HOME):
//  - the MIME types text/x-tesmo-source ("*.prg", a kind of text/plain) and
//    application/x-tesmo-project ("*.tpj") in the package
//    mime/packages/tesmo-filetypes.xml (xdg-mime install);
//  - one hidden desktop entry per class, applications/tesmo-tesmoide-prg.desktop
//    and tesmo-tesmoide-tpj.desktop, each the default for its type
//    (xdg-mime default), whose Exec is the DDE client program:
//        <dest>tesmodde --start <dest>tesmoide -- PRG %f
//    tesmodde joins the words after "--" with single blanks into the
//    execute macro ("PRG /path/x.prg") for service TesmoIDE, topic TideDde,
//    and starts <dest>tesmoide when no IDE answers. (A field code may not
//    stand inside a quoted argument, so "PRG" and the path are two words.)
//  - 48x48 icons drawn as the IDE draws them (ide/workspace/icons.h):
//    text-x-tesmo-source and application-x-tesmo-project in the hicolor
//    mimetypes context, tesmo-tesmoide in apps (xdg-icon-resource).
//    Drawing needs a QGuiApplication.
// Where a tool is missing, fails or cannot safely be given the paths, the
// same files are written here; only the default association then needs
// xdg-mime. Returns one text per part that could not be published (empty
// when all went well); nothing here stops the install. The files are
// written in `fs`; the tools always work on the real file system.
std::vector<std::string> publishFileClasses(const std::string& destinationPath, XdgTools tools = XdgTools::Use,
                                            FileSystem& fs = realFileSystem());

// The DDE client's command for a file of one class ("PRG" or "TPJ"), with
// the file as the last argument.
std::vector<std::string> ddeOpenCommand(std::string destinationPath, const std::string& macroWord,
                                        const std::string& file);

}  // namespace tesmo::setup
