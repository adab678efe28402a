#pragma once
// Little-endian fields of fixed records, read and written at their byte
// offsets. Records are never overlaid on structs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace tesmo::le {

inline uint16_t getU16(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline int32_t getI32(std::span<const uint8_t> b, size_t off) {
  uint32_t v = uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
               uint32_t(b[off + 3]) << 24;
  return static_cast<int32_t>(v);
}
inline void putU16(std::span<uint8_t> b, size_t off, uint16_t v) {
  b[off] = uint8_t(v);
  b[off + 1] = uint8_t(v >> 8);
}
inline void putI32(std::span<uint8_t> b, size_t off, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// The text of a zero-terminated slot of `width` bytes: up to the first zero
// byte, never beyond the slot.
inline std::string getZString(std::span<const uint8_t> b, size_t off, size_t width) {
  const auto* p = reinterpret_cast<const char*>(b.data() + off);
  size_t n = 0;
  while (n < width && p[n] != '\0') ++n;
  return std::string(p, n);
}

}  // namespace tesmo::le
