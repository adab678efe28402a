#pragma once
// A ProgramRunner for tests of the commands that start TMC and TMX: it
// records what it was asked to start, can refuse to start, and "runs" for a
// given number of polls, doing on each poll and at its end what the program
// would (grow "progress.000", write a report) in the working directory.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ide/toolchain/program_runner.h"
#include "platform/io_error.h"

namespace tesmo {

class FakeProgramRunner : public ProgramRunner {
 public:
  struct Call {
    std::string programFile;
    std::vector<std::string> arguments;
    std::string workingDirectory;
  };

  // Set by the test before the command runs.
  std::optional<std::string> startError;  // start() raises AppError with this text
  int pollsUntilEnd = 1;                   // hasEnded() answers false this many times
  int status = 0;                          // exitStatus() once ended
  std::function<void(const Call&, int poll)> onPoll;  // each poll while running, 0-based
  std::function<void(const Call&)> onEnd;             // once, when the program ends

  // Read by the test afterwards.
  std::vector<Call> calls;
  int polls = 0;
  bool stopped = false;  // stop() ended the program before its end

  void start(const std::string& programFile, const std::vector<std::string>& arguments,
             const std::string& workingDirectory) override {
    if (startError) throw AppError(*startError);
    calls.push_back({programFile, arguments, workingDirectory});
    remaining_ = pollsUntilEnd;
    running_ = true;
  }

  int exitStatus() override { return status; }

  void stop() override {
    if (!running_) return;
    running_ = false;
    stopped = true;
  }

  bool hasEnded() override {
    if (!running_) return true;
    ++polls;
    if (remaining_ > 0) {
      if (onPoll) onPoll(calls.back(), pollsUntilEnd - remaining_);
      --remaining_;
      return false;
    }
    running_ = false;
    if (onEnd) onEnd(calls.back());
    return true;
  }

 private:
  int remaining_ = 0;
  bool running_ = false;
};

}  // namespace tesmo
