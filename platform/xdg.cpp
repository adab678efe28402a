/*
 * Implements the freedesktop helpers: base directories taken from the environment, quoting for a
 * desktop entry's Exec arguments and string values, file stems that escape every byte other than a
 * letter or digit, and a whitelist check for paths given to the xdg-utils scripts.
 */
#include "platform/xdg.h"

#include <cstdlib>
#include <cstring>

namespace tesmo {
namespace {

std::string baseDir(const char* var, const char* fallback) {
  // Only an absolute value is used; an unset, empty or relative one falls back to HOME, and with
  // HOME unset too the result is just the fallback, e.g. "/.config".
  if (const char* v = std::getenv(var); v != nullptr && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + fallback;
}

// ASCII ranges only, so the locale never matters and bytes above 127 never count.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

XdgDirs XdgDirs::fromEnvironment() {
  return XdgDirs{baseDir("XDG_DATA_HOME", "/.local/share"), baseDir("XDG_CONFIG_HOME", "/.config")};
}

std::string desktopExecArg(const std::string& arg) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument must become "" so it still counts as an argument.
  bool quote = arg.empty();
  for (char c : arg)
    if (c != '\0' && std::strchr(kReserved, c) != nullptr) quote = true;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktopExec(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += desktopExecArg(a);
  }
  return out;
}

std::string desktopEntryValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a blank at the very start is written as \s.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string fileStem(const std::string& name) {
  // Example: "Tesmo V1.16" gives "Tesmo_20V1_2E16". Since '_' itself becomes "_5F", "a_2Fb" and
  // "a/b" cannot collide.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    // The unsigned value keeps high bytes in 0..255, so each nibble indexes kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (isAlnum(ch)) {
      out += ch;
    } else {
      out += '_';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool safeForXdgScripts(const std::string& path) {
  if (path.empty()) return false;
  for (char c : path)
    if (!isAlnum(c) && c != '/' && c != '.' && c != '_' && c != '-') return false;
  return true;
}

}  // namespace tesmo
