#pragma once
// The installation manifest: what the install command created in the
// destination directory, so that the uninstall removes exactly that and
// never a file the package did not put there.
//
// The manifest is the file kManifestName in the destination directory. It
// names the destination (absolute and cleaned) and every file and
// directory the install created, by paths relative to the destination.
// Each change is saved at once and atomically (written beside, synced,
// renamed over), so an install that is interrupted, or that fails half way,
// still leaves a manifest of everything it made until then.
//
// Use from the install command:
//
//     InstallManifest manifest = InstallManifest::start(destination);  // keeps an earlier one
//     manifest.recordDirectory("extra");        // after the directory was made
//     manifest.recordFile("extra/snd2wav");     // after the file is in place
//
// Record an entry once it exists under its final name (after the rename
// when a file is written beside and renamed). Recording a name twice is
// harmless. start() and record*() raise AppError (IoError for the file
// system's failures) when the manifest cannot be saved; the install must then count as failed, since what it
// creates could no longer be uninstalled.
//
// The uninstall reads it with readManifest(). Entry paths are checked on
// reading and writing with manifestPathProblem: relative, "/"-separated,
// no empty, "." or ".." component, no NUL; so a manifest cannot name
// anything outside its destination.
//
// The text format, one record a line, bytes below 0x20, 0x7F and "%"
// written as "%" and two hex digits:
//
//     tesmo-install-manifest 1
//     destination /home/user/tesmo
//     destination-created           (only when the install made the directory)
//     dir extra
//     file extra/snd2wav
//
// Not thread-safe: one object is used from one thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesmo::setup {

inline constexpr const char* kManifestName = "install.manifest";

struct ManifestEntry {
  std::string path;  // relative to the destination, "/"-separated
  bool directory = false;
  bool operator==(const ManifestEntry&) const = default;
};

// Why `relative` cannot be a manifest entry, or "" when it can.
std::string manifestPathProblem(const std::string& relative);

class InstallManifest {
 public:
  // A manifest for `destination`, an absolute path (a trailing "/" is
  // dropped). When the destination already holds a readable manifest of the
  // same destination (an install over an installation), its entries are
  // kept, so the uninstall still removes the earlier install's files. Saves
  // the manifest at once (so the destination must exist), and every
  // change after, in `fs`. Raises AppError.
  static InstallManifest start(const std::string& destination, FileSystem& fs = realFileSystem());

  // The install created the destination directory itself: the uninstall
  // may remove it once it is empty. Saves at once; raises AppError.
  void recordDestinationCreated();
  // Record a created file or directory; `relative` as above, or a path
  // below the destination given absolutely. Saves at once; raises AppError
  // (and records nothing) for a path manifestPathProblem refuses.
  void recordFile(const std::string& relative);
  void recordDirectory(const std::string& relative);

  const std::string& destination() const { return destination_; }
  bool destinationCreated() const { return destinationCreated_; }
  const std::vector<ManifestEntry>& entries() const { return entries_; }
  // The manifest file's path.
  std::string path() const;

  // The manifest as text, and back. parse() returns nullopt and sets
  // `problem` for anything that is not a well-formed manifest.
  std::string serialize() const;
  static std::optional<InstallManifest> parse(const std::string& text, std::string* problem);

  // Writes the manifest atomically. Raises IoError.
  void save() const;

 private:
  void record(const std::string& relative, bool directory);
  FileSystem* fs_ = &realFileSystem();
  std::string destination_;
  bool destinationCreated_ = false;
  std::vector<ManifestEntry> entries_;
};

// Reads the manifest in `directory`. nullopt when there is none (`problem`
// then says so) or when it cannot be read or is not well formed (`problem`
// says why). Never follows a symbolic link in place of the manifest.
std::optional<InstallManifest> readManifest(const std::string& directory, std::string* problem,
                                            FileSystem& fs = realFileSystem());

}  // namespace tesmo::setup
