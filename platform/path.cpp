/*
 * Joins path strings and splits them at their last '/', working on the bytes alone and never on
 * the file system.
 */
#include "platform/path.h"

namespace tesmo {

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  std::string joined(dir);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives ".".
Path Path::parent() const {
  const auto slash = bytes_.find_last_of('/');
  if (slash == std::string::npos) return Path(".");
  if (slash == 0) return Path("/");
  return Path(bytes_.substr(0, slash));
}

std::string Path::fileName() const {
  const auto slash = bytes_.find_last_of('/');
  return slash == std::string::npos ? bytes_ : bytes_.substr(slash + 1);
}

}  // namespace tesmo
