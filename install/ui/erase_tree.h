#pragma once
// The erase mode's removal of an installation: exactly what the install
// recorded in the directory's manifest (install/setup/install_manifest.h),
// never a file the package did not put there, done without a shell.
//
// The directory is named by a path that is cleaned first ("/x/lnk/",
// "/x/lnk/." and "/x//lnk" all name /x/lnk) and then checked as it is,
// without following a final symbolic link. Everything below it is reached
// through open directory handles that never follow a link, so a link inside
// the installation (or one put in place of a directory while the erase
// runs) is removed at most, never followed.
//
// The same removal is available without a window as
//     install --erase-tree <dir>
// which prints the closing text and exits 0 when the uninstall is complete,
// 1 when it is not (or there is no manifest) and 2 when the directory is
// refused.

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesmo::install {

// The private first argument that makes the program the removal helper.
inline constexpr const char* kEraseTreeArgument = "--erase-tree";

// `path` with repeated separators, "." components and trailing separators
// removed ("/" stays "/"). ".." components are kept.
std::string cleanedPath(const std::string& path);

// Why `dir` must not be erased, or "" when it may. `dir` is cleaned first.
// Refused: an empty or relative path, a path through "..", anything that is
// not a directory (a symbolic link included), the file system's root, and
// `home` or any directory that holds it.
std::string eraseRefusal(const std::string& dir, const std::string& home, FileSystem& fs = realFileSystem());

struct EraseOutcome {
  enum class Kind {
    Refused,     // the directory may not be erased; nothing was touched
    NoManifest,  // no usable manifest; nothing was touched
    Erased,      // the manifest's entries were removed as far as possible
  };
  Kind kind = Kind::Refused;
  // The cleaned directory.
  std::string directory;
  // Why nothing was touched (Refused, NoManifest).
  std::string reason;
  int removedFiles = 0;
  int removedDirectories = 0;
  // Files (and links and other non-directories) left in the directory
  // because the package did not install them.
  int keptFiles = 0;
  // Whether the directory itself is gone.
  bool directoryRemoved = false;
  // What could not be removed or looked into, one text each.
  std::vector<std::string> failures;

  // Everything the uninstall meant to remove is gone.
  bool complete() const { return kind == Kind::Erased && failures.empty(); }
};

// Removes the installation in `dir`: the manifest's files that are still
// regular files, then its directories deepest first when they are empty,
// then the manifest (only when nothing failed, so that a second attempt can
// finish the job), then the directory itself when the install created it
// and it is empty. The manifest must name `dir` as its destination.
EraseOutcome eraseInstallation(const std::string& dir, const std::string& home, FileSystem& fs = realFileSystem());

// The closing text for an outcome. A complete uninstall gives
// "Uninstall complete, please e-mail us at <supportAddress> to obtain a
// newer version...", followed by what was kept.
std::string eraseSummary(const EraseOutcome& outcome, const std::string& supportAddress);

// The helper's main: erases, prints the closing text, returns the exit
// status described above.
int runEraseTreeHelper(const std::string& dir, const std::string& home, const std::string& supportAddress);

}  // namespace tesmo::install
