// Any bytes laid over the project record decode without reading outside the
// record, re-encode to the same bytes, and give names and counts within
// their slots and tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ide/workspace/project_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tesmo::ide::TProjectRecord;
  TProjectRecord r;
  r.decodeFrom(std::span<const uint8_t>(data, size));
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
