#include "install/ui/erase_tree.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tesmo::install {

namespace fs = std::filesystem;

std::string eraseRefusal(const std::string& dir, const std::string& home) {
  if (dir.empty()) return "no directory was given";
  const fs::path p(dir);
  if (!p.is_absolute()) return "the path is not absolute";
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a directory";
  std::error_code ec;
  const fs::path target = fs::canonical(p, ec);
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

bool eraseTree(const std::string& dir) {
  std::error_code ec;
  // remove_all removes a symbolic link itself, never what it points to.
  fs::remove_all(fs::path(dir), ec);
  return !ec;
}

int runEraseTreeHelper(const std::string& dir, const std::string& home) {
  if (!eraseRefusal(dir, home).empty()) return 2;
  return eraseTree(dir) ? 0 : 1;
}

}  // namespace tesmo::install
