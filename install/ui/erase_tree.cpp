#include "install/ui/erase_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "install/setup/install_manifest.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace tesmo::install {

namespace fs = std::filesystem;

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

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Opens the directory that holds entry `relative` below `rootFd`, one
// component at a time, never following a link. nullopt with `err` set when
// a component cannot be opened.
std::optional<int> openParent(int rootFd, const std::vector<std::string>& parts, int& err) {
  int current = ::dup(rootFd);
  if (current < 0) {
    err = errno;
    return std::nullopt;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    err = errno;
    ::close(current);
    if (next < 0) return std::nullopt;
    current = next;
  }
  return current;
}

// A component on the way is gone, or is no directory any more (a link or
// file put in its place): nothing of the package can be below it.
bool notOurs(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }

class Eraser {
 public:
  Eraser(int rootFd, const std::string& dir, EraseOutcome& out) : rootFd_(rootFd), dir_(dir), out_(out) {}

  void removeFile(const std::string& relative) {
    const std::optional<int> unlinked = removeEntry(relative, false);
    if (!unlinked) return;
    if (*unlinked == 0) {
      out_.removedFiles += 1;
    } else if (*unlinked != ENOENT) {
      failed(relative, "it cannot be removed", *unlinked);
    }
  }

  void removeDirectory(const std::string& relative) {
    const std::optional<int> unlinked = removeEntry(relative, true);
    if (!unlinked) return;
    if (*unlinked == 0) {
      out_.removedDirectories += 1;
      return;
    }
    // Still holding something the package did not install: kept. That
    // something is counted, or reported when it cannot be looked into.
    if (*unlinked == ENOTEMPTY || *unlinked == EEXIST || *unlinked == ENOENT) return;
    failed(relative, "it cannot be removed", *unlinked);
  }

  // Removes `relative` when it still is a directory (`directory`) or a
  // regular file, reached through directory handles that never follow a
  // link. Returns nothing when it was not tried (gone, replaced by
  // something else, or its directory unusable, which is reported), else 0
  // or the errno of the removal.
  std::optional<int> removeEntry(const std::string& relative, bool directory) {
    const std::vector<std::string> parts = components(relative);
    int err = 0;
    const std::optional<int> parent = openParent(rootFd_, parts, err);
    if (!parent) {
      if (!notOurs(err)) failed(relative, "its directory cannot be opened", err);
      return std::nullopt;
    }
    Fd parentFd(*parent);
    struct stat st {};
    if (::fstatat(parentFd.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(relative, "it cannot be examined", errno);
      return std::nullopt;
    }
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;  // replaced: kept
    if (::unlinkat(parentFd.get(), parts.back().c_str(), directory ? AT_REMOVEDIR : 0) == 0) return 0;
    return errno;
  }

  // Counts the non-directories left below `fd` (consumed); reports the
  // directories that cannot be read.
  void countKept(int fd, const std::string& path, int depth) {
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      failed(path, "the directory cannot be read", errno);
      return;
    }
    std::vector<std::string> subdirectories;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        subdirectories.push_back(name);
      else
        out_.keptFiles += 1;
      errno = 0;
    }
    const int readError = errno;
    for (const std::string& name : subdirectories) {
      const std::string subPath = path.empty() ? name : path + "/" + name;
      if (depth >= kMaxCountDepth) {
        failed(subPath, "the directory lies too deep to be looked into", 0);
        continue;
      }
      const int sub = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        if (!notOurs(errno)) failed(subPath, "the directory cannot be read", errno);
        continue;
      }
      countKept(sub, subPath, depth + 1);
    }
    ::closedir(d);
    if (readError != 0) failed(path, "the directory cannot be read", readError);
  }

  void failed(const std::string& relative, const std::string& why, int err) {
    const std::string where = relative.empty() ? dir_ : joined(dir_, relative);
    out_.failures.push_back(where + ": " + why + (err != 0 ? " (" + errnoText(err) + ")" : ""));
  }

 private:
  int rootFd_;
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

std::string eraseRefusal(const std::string& rawDir, const std::string& home) {
  if (rawDir.empty()) return "no directory was given";
  const std::string dir = cleanedPath(rawDir);
  if (dir.front() != '/') return "the path is not absolute";
  for (const std::string& part : components(dir))
    if (part == "..") return "the path goes through \"..\"";
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a directory";
  std::error_code ec;
  const fs::path target = fs::canonical(fs::path(dir), ec);
  if (ec) return "it is not a directory";
  if (target == target.root_path()) return "it is the root of the file system";
  if (!home.empty()) {
    const fs::path h = fs::weakly_canonical(fs::path(home), ec);
    if (!ec) {
      // The home directory itself, or a directory that holds it.
      auto t = target.begin();
      auto i = h.begin();
      for (; t != target.end() && i != h.end(); ++t, ++i)
        if (*t != *i) break;
      if (t == target.end()) return "it holds the home directory";
    }
  }
  return {};
}

EraseOutcome eraseInstallation(const std::string& rawDir, const std::string& home) {
  EraseOutcome out;
  out.directory = rawDir.empty() ? rawDir : cleanedPath(rawDir);
  out.reason = eraseRefusal(rawDir, home);
  if (!out.reason.empty()) return out;
  const std::string& dir = out.directory;

  struct stat checked {};
  ::lstat(dir.c_str(), &checked);
  Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (root.get() < 0 || ::fstat(root.get(), &opened) != 0 || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    out.reason = root.get() < 0 ? "it cannot be opened (" + errnoText(errno) + ")" : "it changed while it was checked";
    return out;
  }

  out.kind = EraseOutcome::Kind::NoManifest;
  std::string problem;
  const std::optional<setup::InstallManifest> manifest = setup::readManifest(dir, &problem);
  if (!manifest) {
    out.reason = problem;
    return out;
  }
  struct stat destination {};
  if (::stat(manifest->destination().c_str(), &destination) != 0 || destination.st_dev != opened.st_dev ||
      destination.st_ino != opened.st_ino) {
    out.reason = "the installation manifest of " + dir + " was written for " + manifest->destination();
    return out;
  }

  out.kind = EraseOutcome::Kind::Erased;
  Eraser eraser(root.get(), dir, out);
  std::vector<std::string> directories;
  for (const setup::ManifestEntry& e : manifest->entries()) {
    if (e.directory) directories.push_back(e.path);
    else eraser.removeFile(e.path);
  }
  std::stable_sort(directories.begin(), directories.end(),
                   [](const std::string& a, const std::string& b) { return depthOf(a) > depthOf(b); });
  for (const std::string& d : directories) eraser.removeDirectory(d);

  if (out.failures.empty()) {
    struct stat st {};
    if (::fstatat(root.get(), setup::kManifestName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(root.get(), setup::kManifestName, 0) != 0)
      eraser.failed(setup::kManifestName, "it cannot be removed", errno);
  }
  if (out.failures.empty() && manifest->destinationCreated()) {
    // The directory itself, by its parent's descriptor and its own name.
    const fs::path p(dir);
    Fd parent(::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat now {};
    if (parent.get() >= 0 && ::fstatat(parent.get(), p.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
        ::unlinkat(parent.get(), p.filename().c_str(), AT_REMOVEDIR) == 0)
      out.directoryRemoved = true;
  }
  if (!out.directoryRemoved) {
    const int again = ::dup(root.get());
    if (again >= 0 && ::lseek(again, 0, SEEK_SET) == 0) eraser.countKept(again, "", 0);
    else if (again >= 0) ::close(again);
  }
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
