#include "install/ui/erase_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "install/setup/install_manifest.h"
#include "platform/io_error.h"

namespace tesmo::install {

namespace {

// Deeper trees than this are not looked into when counting what was kept.
constexpr int kMaxCountDepth = 200;

std::string errnoText(int err) { return ioErrorText(ioCodeFromErrno(err)); }

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) out.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.exists() && b.exists() && a.device == b.device && a.inode == b.inode;
}

// A component on the way is gone, or is no directory any more (a link or
// file put in its place): nothing of the package can be below it. The
// runtime's code for ENOENT stands for ENOTDIR too.
bool notOurs(int code) { return code == kFileNotFound || code == ELOOP; }

// `path` with every link followed; for a path that does not exist, the
// longest part that does, resolved, and the rest as it is.
std::optional<Path> weaklyResolved(FileSystem& fs, const std::string& path) {
  std::vector<std::string> parts = components(path);
  std::vector<std::string> rest;
  for (;;) {
    std::string head = "/";
    for (const std::string& p : parts) head = joinPath(head, p);
    try {
      Path out = fs.resolved(Path(head));
      for (auto r = rest.rbegin(); r != rest.rend(); ++r) out = out / *r;
      return out;
    } catch (const IoError&) {
      if (parts.empty()) return std::nullopt;
      rest.push_back(parts.back());
      parts.pop_back();
    }
  }
}

class Eraser {
 public:
  Eraser(Directory& root, const std::string& dir, EraseOutcome& out) : root_(root), dir_(dir), out_(out) {}

  void removeFile(const std::string& relative) {
    const std::optional<int> removed = removeEntry(relative, false);
    if (!removed) return;
    if (*removed == 0) {
      out_.removedFiles += 1;
    } else if (*removed != kFileNotFound) {
      failed(relative, "it cannot be removed", ioErrorText(*removed));
    }
  }

  void removeDirectory(const std::string& relative) {
    const std::optional<int> removed = removeEntry(relative, true);
    if (!removed) return;
    if (*removed == 0) {
      out_.removedDirectories += 1;
      return;
    }
    // Still holding something the package did not install: kept. That
    // something is counted, or reported when it cannot be looked into.
    if (*removed == ENOTEMPTY || *removed == EEXIST || *removed == kFileNotFound) return;
    failed(relative, "it cannot be removed", ioErrorText(*removed));
  }

  // Removes `relative` when it still is a directory (`directory`) or a
  // regular file, reached through directory handles that never follow a
  // link. Returns nothing when it was not tried (gone, replaced by
  // something else, or its directory unusable, which is reported), else 0
  // or the runtime's code of the failed removal.
  std::optional<int> removeEntry(const std::string& relative, bool directory) {
    const std::vector<std::string> parts = components(relative);
    std::unique_ptr<Directory> held;
    Directory* parent = &root_;
    try {
      for (size_t i = 0; i + 1 < parts.size(); ++i) {
        held = parent->openDirectory(parts[i]);
        parent = held.get();
      }
    } catch (const IoError& e) {
      if (!notOurs(e.code())) failed(relative, "its directory cannot be opened", e.what());
      return std::nullopt;
    }
    const FileStatus st = parent->status(parts.back());
    if (!st.exists()) {
      if (st.error != ENOENT) failed(relative, "it cannot be examined", errnoText(st.error));
      return std::nullopt;
    }
    if (directory ? !st.isDirectory() : !st.isRegular()) return std::nullopt;  // replaced: kept
    try {
      parent->remove(parts.back(), directory);
    } catch (const IoError& e) {
      return e.code();
    }
    return 0;
  }

  // Counts the non-directories left below `dir`; reports the directories
  // that cannot be read.
  void countKept(Directory& dir, const std::string& path, int depth) {
    std::vector<DirectoryEntry> entries;
    try {
      entries = dir.list();
    } catch (const IoError& e) {
      failed(path, "the directory cannot be read", e.what());
      return;
    }
    std::vector<std::string> subdirectories;
    for (const DirectoryEntry& e : entries) {
      if (e.kind == FileKind::Directory)
        subdirectories.push_back(e.name);
      else
        out_.keptFiles += 1;
    }
    for (const std::string& name : subdirectories) {
      const std::string subPath = path.empty() ? name : path + "/" + name;
      if (depth >= kMaxCountDepth) {
        failed(subPath, "the directory lies too deep to be looked into", "");
        continue;
      }
      std::unique_ptr<Directory> sub;
      try {
        sub = dir.openDirectory(name);
      } catch (const IoError& e) {
        if (!notOurs(e.code())) failed(subPath, "the directory cannot be read", e.what());
        continue;
      }
      countKept(*sub, subPath, depth + 1);
    }
  }

  // One failure: where, why, and the error's text when there is one.
  void failed(const std::string& relative, const std::string& why, const std::string& error) {
    const std::string where = relative.empty() ? dir_ : joinPath(dir_, relative);
    out_.failures.push_back(where + ": " + why + (error.empty() ? "" : " (" + error + ")"));
  }

 private:
  Directory& root_;
  std::string dir_;
  EraseOutcome& out_;
};

size_t depthOf(const std::string& relative) { return size_t(std::count(relative.begin(), relative.end(), '/')); }

}  // namespace

std::string cleanedPath(const std::string& path) {
  if (path.empty()) return path;
  std::string out = path.front() == '/' ? "/" : "";
  for (const std::string& part : components(path)) {
    if (part == ".") continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  if (out.empty()) out = ".";
  return out;
}

std::string eraseRefusal(const std::string& rawDir, const std::string& home, FileSystem& fs) {
  if (rawDir.empty()) return "no directory was given";
  const std::string dir = cleanedPath(rawDir);
  if (dir.front() != '/') return "the path is not absolute";
  for (const std::string& part : components(dir))
    if (part == "..") return "the path goes through \"..\"";
  if (!fs.linkStatus(Path(dir)).isDirectory()) return "it is not a directory";
  Path target;
  try {
    target = fs.resolved(Path(dir));
  } catch (const IoError&) {
    return "it is not a directory";
  }
  if (target == Path("/")) return "it is the root of the file system";
  if (!home.empty()) {
    if (const std::optional<Path> h = weaklyResolved(fs, home)) {
      // The home directory itself, or a directory that holds it.
      const std::vector<std::string> t = components(target.str());
      const std::vector<std::string> i = components(h->str());
      if (t.size() <= i.size() && std::equal(t.begin(), t.end(), i.begin())) return "it holds the home directory";
    }
  }
  return {};
}

EraseOutcome eraseInstallation(const std::string& rawDir, const std::string& home, FileSystem& fs) {
  EraseOutcome out;
  out.directory = rawDir.empty() ? rawDir : cleanedPath(rawDir);
  out.reason = eraseRefusal(rawDir, home, fs);
  if (!out.reason.empty()) return out;
  const std::string& dir = out.directory;

  // The directory is opened by its own name in its parent, never through
  // a link, and must be the one that was checked.
  const Path dirPath(dir);
  const FileStatus checked = fs.linkStatus(dirPath);
  std::unique_ptr<Directory> root;
  try {
    root = fs.openDirectory(dirPath.parent())->openDirectory(dirPath.fileName());
  } catch (const IoError& e) {
    out.reason = std::string("it cannot be opened (") + e.what() + ")";
    return out;
  }
  const FileStatus opened = root->self();
  if (!sameFile(opened, checked)) {
    out.reason = "it changed while it was checked";
    return out;
  }

  out.kind = EraseOutcome::Kind::NoManifest;
  std::string problem;
  const std::optional<setup::InstallManifest> manifest = setup::readManifest(dir, &problem, fs);
  if (!manifest) {
    out.reason = problem;
    return out;
  }
  if (!sameFile(fs.status(Path(manifest->destination())), opened)) {
    out.reason = "the installation manifest of " + dir + " was written for " + manifest->destination();
    return out;
  }

  out.kind = EraseOutcome::Kind::Erased;
  Eraser eraser(*root, dir, out);
  std::vector<std::string> directories;
  for (const setup::ManifestEntry& e : manifest->entries()) {
    if (e.directory) directories.push_back(e.path);
    else eraser.removeFile(e.path);
  }
  std::stable_sort(directories.begin(), directories.end(),
                   [](const std::string& a, const std::string& b) { return depthOf(a) > depthOf(b); });
  for (const std::string& d : directories) eraser.removeDirectory(d);

  if (out.failures.empty() && root->status(setup::kManifestName).isRegular()) {
    try {
      root->remove(setup::kManifestName, false);
    } catch (const IoError& e) {
      eraser.failed(setup::kManifestName, "it cannot be removed", e.what());
    }
  }
  if (out.failures.empty() && manifest->destinationCreated()) {
    // The directory itself, by its parent's handle and its own name.
    try {
      std::unique_ptr<Directory> parent = fs.openDirectory(dirPath.parent());
      if (sameFile(parent->status(dirPath.fileName()), opened)) {
        parent->remove(dirPath.fileName(), true);
        out.directoryRemoved = true;
      }
    } catch (const IoError&) {
      // Not empty, or not ours to remove: it stays, and what it holds is
      // counted below.
    }
  }
  if (!out.directoryRemoved) eraser.countKept(*root, "", 0);
  return out;
}

std::string eraseSummary(const EraseOutcome& o, const std::string& supportAddress) {
  switch (o.kind) {
    case EraseOutcome::Kind::Refused:
      return "The directory " + o.directory + " cannot be erased: " + o.reason;
    case EraseOutcome::Kind::NoManifest:
      return "Nothing was erased in " + o.directory + ": " + o.reason +
             ", so what the package installed there is not known.";
    case EraseOutcome::Kind::Erased:
      break;
  }
  std::string text;
  if (o.complete()) {
    text = "Uninstall complete, please e-mail us at " + supportAddress + " to obtain a newer version...";
  } else {
    text = "The uninstall is incomplete. Not removed or not looked into:";
    constexpr size_t kShown = 10;
    for (size_t i = 0; i < o.failures.size() && i < kShown; ++i) text += "\n" + o.failures[i];
    if (o.failures.size() > kShown) text += "\n... and " + std::to_string(o.failures.size() - kShown) + " more";
  }
  if (o.keptFiles == 1)
    text += "\n\n1 file that the package did not install was kept in " + o.directory;
  else if (o.keptFiles > 1)
    text += "\n\n" + std::to_string(o.keptFiles) + " files that the package did not install were kept in " +
            o.directory;
  return text;
}

int runEraseTreeHelper(const std::string& dir, const std::string& home, const std::string& supportAddress) {
  const EraseOutcome outcome = eraseInstallation(dir, home);
  std::fprintf(outcome.complete() ? stdout : stderr, "%s\n", eraseSummary(outcome, supportAddress).c_str());
  if (outcome.kind == EraseOutcome::Kind::Refused) return 2;
  return outcome.complete() ? 0 : 1;
}

}  // namespace tesmo::install
