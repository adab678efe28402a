/*
 * Checks commandStates, which turns the project, its pages, a running compile, the selection and
 * the unlocked flags into each command's enabled state, against a table of rows. Unlocked paste
 * and find next count only while pages are open, and a running compile turns off compile alone.
 */
#include "ide/workspace/command_states.h"

#include <gtest/gtest.h>

namespace tesmo::ide {
namespace {

TEST(CommandStatesTest, FollowTheProjectThePagesAndWhatWasUnlocked) {
  // Fields left out of a braced list are value-initialized, so "{true, true, true}" expects only
  // save, newSource and loadSource on.
  struct Case {
    const char* name;
    CommandInputs in;
    CommandStates expected;
  };
  // Fields of CommandStates: save, newSource, loadSource, compile,
  // removeSource, renameSource, find, replace, findNext, cut, paste, goToLine.
  const Case cases[] = {
      {"nothing open", {}, {}},
      {"unlocked, but no page", {.pasteUnlocked = true, .findNextUnlocked = true}, {}},
      {"a project without pages", {.projectExists = true}, {true, true, true}},
      {"pages",
       {.projectExists = true, .hasPages = true},
       {true, true, true, true, true, true, true, true, false, false, false, true}},
      {"pages while a compile runs",
       {.projectExists = true, .hasPages = true, .compileRunning = true},
       {true, true, true, false, true, true, true, true, false, false, false, true}},
      {"a selection, paste and find next unlocked",
       {.projectExists = true, .hasPages = true, .selection = true, .pasteUnlocked = true, .findNextUnlocked = true},
       {true, true, true, true, true, true, true, true, true, true, true, true}},
  };
  // The row's name goes into the failure message, so a mismatch names its row.
  for (const Case& c : cases) EXPECT_EQ(commandStates(c.in), c.expected) << c.name;
}

}  // namespace
}  // namespace tesmo::ide
