#include "tools/standin_common/standin.h"

#include <cstdlib>
#include <thread>

#include "platform/file_io.h"

namespace tesmo::standin {
namespace {

constexpr std::string_view kHeader = "tesmo stand-in compiled program";

// Blanks are space, tab and carriage return, so "  bad name \r" gives "bad name"; an empty or
// all-blank view gives an empty view.
std::string_view trimBlanks(std::string_view s) {
  const char* blanks = " \t\r";
  size_t start = s.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(blanks);
  return s.substr(start, end - start + 1);
}

}  // namespace

bool fastFromEnvironment() {
  const char* value = std::getenv(kFastEnvironmentVariable);
  // "1" or "yes" turn fast mode on, while unset, "" and "0" leave it off; "00" counts as fast,
  // because only the exact text "0" is excluded.
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void pause(bool fast, std::chrono::milliseconds duration) {
  // A zero or negative duration never sleeps.
  if (!fast && duration.count() > 0) std::this_thread::sleep_for(duration);
}

std::optional<std::string> markerMessage(std::string_view line, std::string_view marker) {
  size_t pos = line.find(marker);
  // Each occurrence is tried in turn, so a longer word such as "#!errors" is passed over when
  // looking for "#!error", and a later real marker on the same line is still found.
  while (pos != std::string_view::npos) {
    size_t after = pos + marker.size();
    // Example: "x #!error bad name" with marker "#!error" puts `after` on the blank and gives "bad
    // name". A marker at the very end of the line gives an empty string, not nothing.
    if (after == line.size() || line[after] == ' ' || line[after] == '\t' || line[after] == '\r')
      return std::string(trimBlanks(line.substr(after)));
    pos = line.find(marker, pos + 1);
  }
  return std::nullopt;
}

std::string compiledFileName(const std::string& firstSourceName) { return firstSourceName + ".sim"; }

void writeCompiledProgram(const std::string& path, const CompiledProgram& program) {
  std::string text(kHeader);
  text += "\n";
  for (const std::string& s : program.sources) text += "source " + s + "\n";
  text += program.debugInfo ? "debug 1\n" : "debug 0\n";
  if (program.tmxFailure) text += "tmxfail " + *program.tmxFailure + "\n";
  writeFileAtomic(path, text.data(), text.size());
}

std::optional<CompiledProgram> readCompiledProgram(const std::string& path) {
  std::vector<uint8_t> bytes = readWholeFile(path);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CompiledProgram program;
  bool first = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (first) {
      // The header must match exactly, with nothing trailing, not even a carriage return.
      if (line != kHeader) return std::nullopt;
      first = false;
    } else if (line.starts_with("source ")) {
      // 7 is the length of "source ". Each source line appends, so the order of the lines is kept.
      program.sources.emplace_back(line.substr(7));
    } else if (line == "debug 1") {
      program.debugInfo = true;
    } else if (line.starts_with("tmxfail ")) {
      // 8 is the length of "tmxfail ". When the line repeats, the last one wins. "debug 0" and
      // unknown lines leave the defaults.
      program.tmxFailure = std::string(line.substr(8));
    }
  }
  // An empty file gives nothing, because no header was ever seen.
  if (first) return std::nullopt;
  return program;
}

}  // namespace tesmo::standin
