#pragma once
// Helpers for the volume tests: scratch directories, files and trees.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tesmo::volumes::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void makeDir(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
// `size` bytes of a pattern that differs from file to file.
std::string patternContent(size_t size, unsigned seed);

// A tree as relative path -> content; directories map to "<dir>".
using TreeImage = std::map<std::string, std::string>;
TreeImage readTree(const std::string& root);

std::vector<uint8_t> bytesOf(const std::string& s);
// A name field for `name` with zero padding.
std::vector<uint8_t> nameField(const std::string& name);
// The worked example: a.txt ("abc") then directory sub holding empty file b.
std::vector<uint8_t> workedExampleBytes();

}  // namespace tesmo::volumes::testing
