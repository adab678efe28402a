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

  // Ends the program started last, if it still runs, and returns once it
  // has gone.
  virtual void stop() = 0;

  // Once hasEnded(): the program's exit status, -1 when it crashed or was
  // killed.
  virtual int exitStatus() = 0;

  // Starts `programFile` as start() does, but inside a terminal window of
  // the desktop titled `title`, so that the program can be seen and can read
  // the keyboard: the terminal (see findTerminal) is started with
  //   -T <title> -e <programFile> <arguments>...
  // and hasEnded() follows the terminal, which ends with its program.
  // Raises AppError "Cannot start program <file>: ..." when the program file
  // is missing or not executable, or when no terminal is found.
  void startInTerminal(const std::string& title, const std::string& programFile,
                       const std::vector<std::string>& arguments, const std::string& workingDirectory);

  // The terminal startInTerminal started last ("" before).
  const std::string& terminal() const { return terminal_; }

 private:
  std::string terminal_;
};

// The desktop's terminal program: $TERMINAL when it names an executable
// (a path, or a name found on PATH), else x-terminal-emulator, else xterm,
// found on PATH. Gives "" when there is none.
std::string findTerminal();

// The runner of this platform. The program's standard output and error go
// where the IDE's own go; its standard input is closed (a program started in
// a terminal has the terminal's instead). Destroying the runner
// while its program still runs ends the program.
std::unique_ptr<ProgramRunner> makeProcessRunner();

}  // namespace tesmo
