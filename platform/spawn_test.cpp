#include "platform/spawn.h"

#include <gtest/gtest.h>

namespace tesmo {
namespace {

// A window that waits for a desktop helper keeps painting: the wait hook
// runs while the helper runs, and no longer once it is taken away.
TEST(RunProgram, WaitHookRunsWhileTheProgramRuns) {
  int calls = 0;
  const auto previous = setWaitHook([&] { ++calls; });
  EXPECT_EQ(runProgram("sleep", {"0.3"}), 0);
  setWaitHook(previous);
  EXPECT_GT(calls, 0);
  const int seen = calls;
  EXPECT_EQ(runProgram("sleep", {"0.05"}), 0);
  EXPECT_EQ(calls, seen);
  EXPECT_EQ(runProgram("false", {}), 1);
}

}  // namespace
}  // namespace tesmo
