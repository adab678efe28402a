#pragma once
// Command lines of the compiler TMC and the executer TMX.
//
// A command line is built as one string exactly as the programs take it:
// the IDE directory joined directly to the program name ("TMC" or "TMX",
// unquoted, no extension), then the options and source names separated by
// blanks. It is never handed to a shell: splitCommandLine turns it into the
// program file and its argument list for starting the program directly.
//
// Length: the programs were once limited to 255 characters per command line.
// Nothing here cuts or refuses a longer line: it is started whole, since a
// cut line would compile other sources than the project's (and the operating
// system's own limit is far higher).

#include <string>
#include <string_view>
#include <vector>

namespace tesmo {

inline constexpr char kCompilerProgramName[] = "TMC";
inline constexpr char kExecuterProgramName[] = "TMX";

// `ideDirectory` ends with a separator. `sourceNames` are the sources in page
// order, each without ".prg".
// Gives ideDirectory + "TMC -q" [+ " -d"] + (" " + name for each source).
std::string compilerCommandLine(const std::string& ideDirectory, bool debugInfo,
                                const std::vector<std::string>& sourceNames);

struct ExecuterOptions {
  bool setCardInterrupt = false;  // "-iN " with cardInterrupt
  int cardInterrupt = 0;          // 2 to 15 when used
  bool silenceCompression = false;  // "-s "
  bool soundblasterSimulation = false;  // "-w "
  bool debugInfo = false;               // "-d "
};

// Gives ideDirectory + "TMX " + options in the order -i, -s, -w, -d (each
// followed by a blank) + the first source's name without ".prg".
std::string executerCommandLine(const std::string& ideDirectory, const ExecuterOptions& options,
                                const std::string& firstSourceName);

// A program to start without a shell.
struct ProgramCall {
  std::string programFile;             // ideDirectory + program name
  std::vector<std::string> arguments;  // blank-separated words after it

  bool operator==(const ProgramCall&) const = default;
};

// Splits a command line built above. The program file is recognised as the
// prefix ideDirectory + programName, so an IDE directory containing blanks
// stays one path; the rest of the line is split at blanks into the arguments
// (runs of blanks give no empty arguments).
// Raises std::invalid_argument when the line does not begin with that prefix
// followed by a blank or its end.
ProgramCall splitCommandLine(std::string_view commandLine, std::string_view ideDirectory,
                             std::string_view programName);

}  // namespace tesmo
