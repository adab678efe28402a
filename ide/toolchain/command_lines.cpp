/*
 * Builds the TMC and TMX command lines as single strings and splits such a line back into a
 * program file and an argument list for starting it directly. The two builders only join text: the
 * IDE directory, the program name and then blank-separated options and names. splitCommandLine
 * finds the program by matching the exact prefix of directory plus name, so blanks inside the
 * directory never break the path apart.
 */
#include "ide/toolchain/command_lines.h"

#include <stdexcept>

namespace tesmo {

std::string compilerCommandLine(const std::string& ideDirectory, bool debugInfo,
                                const std::vector<std::string>& sourceNames) {
  // No separator is added, so "/opt/tesmo/" with debug info and sources "main" and "menu" gives
  // "/opt/tesmo/TMC -q -d main menu".
  std::string line = ideDirectory + kCompilerProgramName + " -q";
  if (debugInfo) line += " -d";
  for (const std::string& name : sourceNames) line += " " + name;
  return line;
}

std::string executerCommandLine(const std::string& ideDirectory, const ExecuterOptions& options,
                                const std::string& firstSourceName) {
  std::string line = ideDirectory + kExecuterProgramName + " ";
  // The interrupt number is written only while setCardInterrupt is set. Each option carries its
  // own trailing blank, so the source name follows directly: "TMX -i7 -w main".
  if (options.setCardInterrupt) line += "-i" + std::to_string(options.cardInterrupt) + " ";
  if (options.silenceCompression) line += "-s ";
  if (options.soundblasterSimulation) line += "-w ";
  if (options.debugInfo) line += "-d ";
  line += firstSourceName;
  return line;
}

ProgramCall splitCommandLine(std::string_view commandLine, std::string_view ideDirectory,
                             std::string_view programName) {
  std::string prefix = std::string(ideDirectory) + std::string(programName);
  // A plain prefix test is not enough: "/x/TMCX -q" begins with "/x/TMC", so the character after
  // the prefix must also be a blank or the end of the line.
  if (!commandLine.starts_with(prefix) ||
      (commandLine.size() > prefix.size() && commandLine[prefix.size()] != ' '))
    throw std::invalid_argument("command line does not start with " + prefix);
  ProgramCall call;
  call.programFile = prefix;
  std::string_view rest = commandLine.substr(prefix.size());
  size_t pos = 0;
  // Each round skips a run of blanks and takes one word, so "  -q   main " gives only "-q" and
  // "main". Trailing blanks end the loop through npos.
  while (pos < rest.size()) {
    size_t start = rest.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = rest.find(' ', start);
    if (end == std::string_view::npos) end = rest.size();
    call.arguments.emplace_back(rest.substr(start, end - start));
    pos = end;
  }
  return call;
}

}  // namespace tesmo
