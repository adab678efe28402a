// Feeds arbitrary bytes to the settings file's reader as a file beside a
// scratch program directory, and checks that what was read writes back to a
// record that reads the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ide/settings/settings_record.h"
#include "platform/file_io.h"
#include "platform/io_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char dir[] = "/tmp/tesmo-settings-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    return std::string(dir) + "/TesmoIDE.pfs";
  }();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::vector<uint8_t> bytes;
  try {
    tesmo::readBlock(path, tesmo::ide::TIdeSettings::kSize, bytes);
  } catch (const tesmo::IoError& e) {
    if (size >= tesmo::ide::TIdeSettings::kSize || e.code() != tesmo::kReadBeyondEnd) std::abort();
    if (bytes.size() != size) std::abort();
    return 0;
  }
  tesmo::ide::TIdeSettings s;
  s.decode(std::span<const uint8_t, 36>(bytes.data(), 36));
  tesmo::ide::TIdeSettings again;
  again.decode(s.encode());
  if (again.encode() != s.encode()) std::abort();
  return 0;
}
