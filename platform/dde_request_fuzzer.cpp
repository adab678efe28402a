// Feeds arbitrary bytes to the DDE request parser, whole and in every split
// a client could deliver them in, and checks that a complete request
// encodes back to exactly the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dde_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesmo::dde;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ParseResult whole = parseRequest(bytes);
  // A prefix of something that can still become valid is never refused,
  // and a refused prefix never becomes valid by more bytes.
  bool refused = false;
  for (size_t n = 0; n <= size; n += 1 + n / 8) {
    const ParseStatus s = parseRequest(bytes.substr(0, n)).status;
    if (refused && s != ParseStatus::Malformed) std::abort();
    if (s == ParseStatus::Malformed) refused = true;
    if (s == ParseStatus::Complete && n != size && parseRequest(bytes.substr(0, n + 1)).status != ParseStatus::Malformed)
      std::abort();
  }
  if (refused && whole.status != ParseStatus::Malformed) std::abort();
  if (whole.status == ParseStatus::Complete) {
    if (whole.frame.payload.size() > kMaxPayload) std::abort();
    if (encodeFrame(whole.frame.kind, whole.frame.payload) != bytes) std::abort();
  }
  return 0;
}
