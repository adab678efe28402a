/*
 * Builds the fixtures the volume tests check against: throwaway directories, whole-file reads and
 * writes, a comparable image of a tree, repeatable filler content and the byte layout of the
 * worked example.
 */
#include "install/volumes/volume_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tesmo::volumes::testing {

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tesmo-vol-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so templ holds the created path afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Permissions a test took away must not keep the tree from going.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Directories get 0700 back before removal, so a test that made one unreadable or read-only
    // cannot block remove_all. The error_code overloads keep the destructor from throwing.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

void makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + path);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  // Checked after the write, so a failed open is reported here too.
  if (!out) throw std::runtime_error("write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string patternContent(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // Each byte is the top eight bits of the state after one multiply-add step, so the same size and
  // seed always give the same bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  return s;
}

TreeImage readTree(const std::string& root) {
  TreeImage image;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    image[rel] = entry.is_directory() ? "<dir>" : readFile(entry.path().string());
  }
  return image;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> nameField(const std::string& name) {
  std::vector<uint8_t> field(40, 0);
  // Byte 0 holds the name length and the name follows from byte 1, with the rest left zero. For
  // example, "b" gives 1, 'b' and 38 zeros.
  field[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), field.begin() + 1);
  return field;
}

std::vector<uint8_t> workedExampleBytes() {
  std::vector<uint8_t> b;
  auto add = [&](const std::vector<uint8_t>& part) { b.insert(b.end(), part.begin(), part.end()); };
  b.push_back(0x00);
  add(nameField("a.txt"));
  // Size 3 as four little-endian bytes.
  add({3, 0, 0, 0});
  add(bytesOf("abc"));
  b.push_back(0x10);
  add(nameField("sub"));
  b.push_back(0x00);
  add(nameField("b"));
  add({0, 0, 0, 0});
  // The first 0xFE closes sub, the second closes the root, and 0xFF ends the archive.
  add({0xFE, 0xFE, 0xFF});
  return b;
}

}  // namespace tesmo::volumes::testing
