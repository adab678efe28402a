#pragma once
// Pieces shared by the stand-in programs TMC and TMX (tools/tmc, tools/tmx).
//
// The stand-ins simulate the Tesmo language's compiler and executer for the
// tests and the demo; they are not the language's programs. They keep the
// contract the IDE relies on (progress file, 328-byte reports) and take their
// outcome from markers in the sources; each program's header comment gives
// its conventions.
//
// TMC hands its result to TMX through a small text file "<first source>.sim"
// in the project directory (the stand-in's "compiled program"):
//   tesmo stand-in compiled program
//   source <name>            one line per source, in command-line order
//   debug 0|1
//   tmxfail <message>        only when a source asked TMX to fail

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmo::standin {

// Environment variable that makes both stand-ins run without pauses (for
// tests): set to any value other than "" or "0". The option --fast does the same.
inline constexpr char kFastEnvironmentVariable[] = "TESMO_STANDIN_FAST";

bool fastFromEnvironment();

// Sleeps for `duration` unless `fast`.
void pause(bool fast, std::chrono::milliseconds duration);

// When `line` holds `marker` (e.g. "#!error") followed by a blank or the end
// of the line, the text after it with surrounding blanks removed; else nothing.
std::optional<std::string> markerMessage(std::string_view line, std::string_view marker);

struct CompiledProgram {
  std::vector<std::string> sources;
  bool debugInfo = false;
  std::optional<std::string> tmxFailure;
};

std::string compiledFileName(const std::string& firstSourceName);

// Writes the compiled program atomically. Raises IoError.
void writeCompiledProgram(const std::string& path, const CompiledProgram& program);

// Reads a compiled program. Raises IoError when the file cannot be read;
// gives nothing when it is not a compiled program of the stand-in.
std::optional<CompiledProgram> readCompiledProgram(const std::string& path);

}  // namespace tesmo::standin
