/*
 * Parses and checks the names and numbers that the volume format relies on: it derives each
 * volume's file name from a chosen path, decides whether an entry name may appear in a
 * distribution, and turns the kilobyte limit text into bytes. The functions share no state and can
 * be called in any order.
 */
#include "install/volumes/volume_format.h"

#include <cctype>

namespace tesmo::volumes {

std::string volumeExtension(int number) { return ".00" + std::to_string(number); }

std::string volumeFileName(const std::string& path, int number) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts as an extension only after the last slash, so "rel.v1/pkg" keeps its dot and gets
  // ".002" appended.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + volumeExtension(number);
}

std::optional<std::string> entryNameProblem(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name == "." || name == "..") return "name \"" + std::string(name) + "\" names no entry of its own";
  if (name.size() > kMaxNameLength)
    return "name longer than " + std::to_string(kMaxNameLength) + " bytes";
  for (char c : name) {
    if (c == '/' || c == '\\') return "name holds a path separator";
    if (c == '\0') return "name holds a zero byte";
  }
  return std::nullopt;
}

int64_t sizeLimitBytes(const std::string& kilobytesText) {
  size_t i = 0;
  while (i < kilobytesText.size() && kilobytesText[i] == ' ') ++i;
  bool negative = false;
  if (i < kilobytesText.size() && (kilobytesText[i] == '+' || kilobytesText[i] == '-')) {
    negative = kilobytesText[i] == '-';
    ++i;
  }
  // Reached with nothing left after the blanks and the sign, as for "", " " or "-".
  if (i == kilobytesText.size()) throw ConversionError(kilobytesText);
  int64_t value = 0;
  for (; i < kilobytesText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(kilobytesText[i]);
    if (!std::isdigit(c)) throw ConversionError(kilobytesText);
    value = value * 10 + (c - '0');
    // Checked after every digit, so a 20-digit text stops here long before int64 overflows. The
    // bound is INT32_MAX + 1 so that "-2147483648" still gets through.
    if (value > int64_t(INT32_MAX) + 1) throw ConversionError(kilobytesText);
  }
  if (negative) value = -value;
  // "2147483648" passes the loop but fails here because it has no minus sign.
  if (value > INT32_MAX || value < INT32_MIN) throw ConversionError(kilobytesText);
  // The product fits int64: 2147483647 * 1024 = 2199023254528.
  return value * 1024;
}

}  // namespace tesmo::volumes
