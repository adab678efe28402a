#pragma once
// The one path type of the programs: bytes in the file system's own
// encoding (UTF-8 on this target), joined with '/'.

#include <compare>
#include <string>
#include <string_view>

namespace tesmo {

// `dir` and `name` with one separator between them: an empty `dir` gives
// `name`, and a separator that ends `dir` or starts `name` is not doubled.
std::string joinPath(std::string_view dir, std::string_view name);

class Path {
 public:
  Path() = default;
  Path(std::string bytes) : bytes_(std::move(bytes)) {}  // NOLINT: a path is its bytes
  Path(const char* bytes) : bytes_(bytes) {}              // NOLINT

  const std::string& str() const { return bytes_; }
  const char* c_str() const { return bytes_.c_str(); }
  bool empty() const { return bytes_.empty(); }
  bool isAbsolute() const { return !bytes_.empty() && bytes_[0] == '/'; }

  // This directory's entry `name` (see joinPath).
  Path operator/(std::string_view name) const { return Path(joinPath(bytes_, name)); }

  // The directory part: "." for a bare name, "/" for an entry of the root.
  Path parent() const;
  // The last component ("" for "/" and for a path that ends with '/').
  std::string fileName() const;

  friend auto operator<=>(const Path&, const Path&) = default;
  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::string bytes_;
};

}  // namespace tesmo
