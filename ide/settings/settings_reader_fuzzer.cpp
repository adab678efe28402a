// Feeds arbitrary bytes to the settings file's reader as the file beside the
// IDE's program, in a file system in memory, and checks that what was read
// writes back to a record that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ide/settings/settings_record.h"
#include "platform/io_error.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tesmo::ide::TIdeSettings;
  // One file system for every input: each input replaces the file.
  static tesmo::MemoryFileSystem fs;
  static const tesmo::Path path = "/opt/tesmo/TesmoIDE.pfs";
  fs.addFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> bytes;
  try {
    fs.readBlock(path, TIdeSettings::kSize, bytes);
  } catch (const tesmo::IoError& e) {
    if (size >= TIdeSettings::kSize || e.code() != tesmo::kReadBeyondEnd) std::abort();
    if (bytes.size() != size) std::abort();
    return 0;
  }
  TIdeSettings s;
  s.decode(std::span<const uint8_t, TIdeSettings::kSize>(bytes.data(), TIdeSettings::kSize));
  TIdeSettings again;
  again.decode(s.encode());
  if (again.encode() != s.encode()) std::abort();
  return 0;
}
