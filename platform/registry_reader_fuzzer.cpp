// Feeds arbitrary text to the registry store's reader and checks that what
// it keeps survives its own writer: reading the written text again gives the
// same text, whatever the input held.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/memory_file_system.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > tesmo::RegistryStore::kMaxFileBytes) return 0;
  // No file is touched: the store is only parsed and serialized in memory,
  // over an empty file system in memory. One store serves every input, as
  // each parse starts the store afresh; it is left empty, so that each input
  // frees what it made (libFuzzer takes more allocations than releases in a
  // run for a leak, and runs the input again to look for it).
  static tesmo::MemoryFileSystem fs;
  static tesmo::RegistryStore store("/nonexistent/tesmo-fuzz/registry.reg", fs);
  store.parse(std::string(reinterpret_cast<const char*>(data), size));
  const std::string once = store.serialize();
  store.parse(once);
  if (store.serialize() != once) {
    std::fprintf(stderr, "written text does not read back the same\n");
    std::abort();
  }
  store.parse(std::string());
  return 0;
}
