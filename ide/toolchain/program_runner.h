#pragma once
// Starting TMC and TMX and following them until they end.
//
// A program is started from its program file with an argument list, never
// through a shell, with the project directory as its working directory.
// "Started" means the process has started; "ended" means it has exited.
// The waiting itself belongs to the caller, which polls hasEnded() between
// rounds of event processing (the compile command every 10 ms, the executer
// run every 100 ms), so that the windows stay live meanwhile.

#include <memory>
#include <string>
#include <vector>

namespace tesmo {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // Starts `programFile` with `arguments` in `workingDirectory` and returns
  // once the process has started. A relative program file is taken relative
  // to the caller's current directory, not to `workingDirectory`.
  // Raises AppError with a text naming the program file when it cannot be
  // started ("Cannot start program <file>: <reason>").
  // REQUIRES: no program of this runner is running.
  virtual void start(const std::string& programFile, const std::vector<std::string>& arguments,
                     const std::string& workingDirectory) = 0;

  // True once the program started last has exited (also when it crashed).
  // Never blocks.
  virtual bool hasEnded() = 0;
};

// The runner of this platform. The program's standard output and error go
// where the IDE's own go; its standard input is closed. Destroying the runner
// while its program still runs ends the program.
std::unique_ptr<ProgramRunner> makeProcessRunner();

}  // namespace tesmo
