#pragma once
// Starting helper programs (the desktop's xdg-utils) without a shell: the
// program and each argument are passed as they are, so no text in them can
// change what runs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesmo {

// The full path of `name` found in $PATH; "" when it is not there. A name
// with a slash is taken as a path and returned when it is executable.
std::string findProgram(const std::string& name);

// Runs `program` (looked up in $PATH when it has no slash) with `args`,
// stdin, stdout and stderr on /dev/null, and waits for it up to `timeoutMs`.
// Returns its exit code; nullopt when it could not be started, was ended by
// a signal or did not end in time (it is then killed).
std::optional<int> runProgram(const std::string& program, const std::vector<std::string>& args,
                              int timeoutMs = 30000);

// Called every few milliseconds while runProgram waits, so that a window
// can keep painting during a run of desktop helpers; none by default.
// Returns the hook it replaces. Set and called on one thread.
std::function<void()> setWaitHook(std::function<void()> hook);

}  // namespace tesmo
