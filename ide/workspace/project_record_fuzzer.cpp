// Any bytes in a project file, in a file system in memory, read into the
// record without reading outside it, re-encode to the same bytes, and give
// names and counts within their slots and tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ide/workspace/project_record.h"
#include "platform/io_error.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tesmo::ide::TProjectRecord;
  // One file system for every input: each input replaces the file.
  static tesmo::MemoryFileSystem fs;
  static const tesmo::Path path = "/home/u/project/demo.tpj";
  fs.addFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  TProjectRecord r;
  try {
    tesmo::ide::readProjectFile(fs, path, r);
    if (size < TProjectRecord::kSize) std::abort();
  } catch (const tesmo::IoError& e) {
    if (size >= TProjectRecord::kSize || e.code() != tesmo::kReadBeyondEnd) std::abort();
  }
  auto bytes = r.encode();
  for (size_t i = 0; i < std::min(size, TProjectRecord::kSize); ++i)
    if (bytes[i] != data[i]) std::abort();
  const int n = r.usableSourceCount();
  if (n < 0 || n > tesmo::ide::MaxSources) std::abort();
  for (int i = 0; i < n; ++i)
    if (r.slotName(i).size() > TProjectRecord::kSlotSize) std::abort();
  TProjectRecord again;
  again.decodeFrom(bytes);
  if (again.encode() != bytes) std::abort();
  return 0;
}
