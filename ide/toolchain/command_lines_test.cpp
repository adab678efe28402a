/*
 * Checks the built TMC and TMX lines against literal text. It also checks that splitCommandLine
 * recovers the program file and arguments: with an IDE directory containing blanks, when refusing
 * lines of another program or directory, and for a line longer than 255 characters.
 */
#include "ide/toolchain/command_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesmo {
namespace {

// The directory ends with a separator, as the builders require. Expected texts are written without
// it and prefixed in each check.
const std::string kIde = "/opt/tesmo/";

TEST(CommandLines, CompilerLineListsOptionsThenSourcesInPageOrder) {
  struct Case {
    bool debug;
    std::vector<std::string> sources;
    std::string expected;
  };
  const Case cases[] = {
      {true, {"main"}, "TMC -q -d main"},
      {false, {"main", "menu"}, "TMC -q main menu"},
      {true, {"b", "a", "c"}, "TMC -q -d b a c"},
      {false, {}, "TMC -q"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compilerCommandLine(kIde, c.debug, c.sources), kIde + c.expected);
}

// The last case sets a card interrupt of 7 without ticking its option, so no "-i" appears.
TEST(CommandLines, ExecuterLinePutsOptionsInFixedOrderEachFollowedByABlank) {
  struct Case {
    ExecuterOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "TMX main"},
      {{.setCardInterrupt = true, .cardInterrupt = 7, .soundblasterSimulation = true, .debugInfo = true},
       "TMX -i7 -w -d main"},
      {{.setCardInterrupt = true, .cardInterrupt = 15, .silenceCompression = true,
        .soundblasterSimulation = true, .debugInfo = true},
       "TMX -i15 -s -w -d main"},
      // The interrupt number counts only while its option is ticked.
      {{.setCardInterrupt = false, .cardInterrupt = 7, .silenceCompression = true}, "TMX -s main"},
  };
  for (const Case& c : cases) EXPECT_EQ(executerCommandLine(kIde, c.options, "main"), kIde + c.expected);
}

TEST(CommandLines, SplitKeepsAnIdeDirectoryWithBlanksAsOnePath) {
  // The double blank would turn a naive split at blanks into extra words. Matching the prefix
  // keeps the whole directory in programFile.
  const std::string ide = "/home/ann/My Tesmo  Tools/";
  struct Case {
    std::string line;
    const char* program;
    ProgramCall expected;
  };
  const Case cases[] = {
      {compilerCommandLine(ide, true, {"main", "menu"}), "TMC",
       {ide + "TMC", {"-q", "-d", "main", "menu"}}},
      {executerCommandLine(ide, {.setCardInterrupt = true, .cardInterrupt = 7, .soundblasterSimulation = true}, "main"),
       "TMX", {ide + "TMX", {"-i7", "-w", "main"}}},
      {ide + "TMX", "TMX", {ide + "TMX", {}}},
      // Runs of blanks give no empty arguments.
      {ide + "TMC  -q   main ", "TMC", {ide + "TMC", {"-q", "main"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line, ide, c.program), c.expected) << c.line;
}

TEST(CommandLines, SplitRefusesALineOfAnotherProgram) {
  // The three refusals: a different program name, a name that extends TMC without a blank, and a
  // different directory.
  EXPECT_THROW(splitCommandLine("/x/TMX main", "/x/", "TMC"), std::invalid_argument);
  EXPECT_THROW(splitCommandLine("/x/TMCX -q main", "/x/", "TMC"), std::invalid_argument);
  EXPECT_THROW(splitCommandLine("/y/TMC -q main", "/x/", "TMC"), std::invalid_argument);
}

// Twenty sources plus "-q" give 21 arguments. The line passes 255 characters, yet the last source
// is still there.
TEST(CommandLines, LineLongerThan255CharactersIsKeptWhole) {
  std::vector<std::string> sources;
  for (int i = 0; i < 20; ++i) sources.push_back("source_with_a_long_name_" + std::to_string(i));
  std::string line = compilerCommandLine(kIde, false, sources);
  ASSERT_GT(line.size(), 255u);
  ProgramCall call = splitCommandLine(line, kIde, "TMC");
  ASSERT_EQ(call.arguments.size(), 21u);
  EXPECT_EQ(call.arguments.back(), "source_with_a_long_name_19");
}

}  // namespace
}  // namespace tesmo
