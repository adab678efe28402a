// Fuzz target: any bytes as readme.rtf. The reader must not crash, and its
// HTML must stay within a bound linear in the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/ui/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string html = tesmo::install::rtfToHtml(in);
  if (html.size() > 200 + size * 200) std::abort();
  return 0;
}
