// TMX stand-in: simulates the Tesmo language's executer for the tests and the
// demo. It is not the language's executer: it runs no voice system and
// touches no voice or sound card.
//
// Usage: TMX [-iN] [-s] [-w] [-d] [--fast] name
//   Runs in the project directory (its current directory). It loads
//   "name.sim", the result the stand-in TMC left for the first source name,
//   prints the command it was started with and what the executer would do,
//   runs for 1.5 s and, when its standard input is a terminal (the IDE
//   starts it in a terminal window), waits for a key before it ends, so the
//   window stays readable. --fast or the environment variable
//   TESMO_STANDIN_FAST=1 removes both the pause and the wait for a key.
//   -iN  card interrupt N, 2 to 15
//   -s   record with silence compression
//   -w   Soundblaster simulation mode
//   -d   run for the debugger
//   -h, --help  this text
//
// Report, as the IDE expects of the executer: any "tmx.rep" left from before
// is removed at start. A clean run writes no report. A failed run writes
// "tmx.rep", one 328-byte report with Status 0 and Messages[0]:
//   - the message of the first "#!tmxfail <message>" line TMC met in the sources;
//   - "Program not compiled: name.sim not found" when TMC left nothing;
//   - "Not a compiled program: name.sim" when that file is something else;
//   - "TMX: <reason>" for bad arguments.
//
// Exit status: 0 clean run, 1 failed run, 2 bad arguments, 3 I/O failure.

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "ide/toolchain/report_record.h"
#include "platform/file_io.h"
#include "platform/io_error.h"
#include "tools/standin_common/standin.h"

namespace {

using tesmo::TReportRecord;
namespace standin = tesmo::standin;

const char kUsage[] =
    "Usage: TMX [-iN] [-s] [-w] [-d] [--fast] name\n"
    "Stand-in for the Tesmo executer: simulates it for the tests and the demo\n"
    "of the Tesmo IDE. It is not the Tesmo language's executer.\n"
    "Loads name.sim left by the stand-in TMC, runs briefly and writes tmx.rep\n"
    "only when the run fails (a source line \"#!tmxfail <message>\" asks for that).\n"
    "  -iN     card interrupt N (2 to 15)\n"
    "  -s      record with silence compression\n"
    "  -w      Soundblaster simulation mode\n"
    "  -d      run for the debugger\n"
    "  --fast  no pauses (also: environment TESMO_STANDIN_FAST=1)\n";

struct Options {
  int cardInterrupt = 0;
  bool silenceCompression = false;
  bool soundblaster = false;
  bool debugger = false;
  bool fast = false;
};

int fail(const std::string& message) {
  TReportRecord r;
  r.Status = 0;
  r.Messages[0] = message;
  tesmo::writeReport(tesmo::kExecuterReportName, r);
  std::cout << "TMX stand-in: run failed: " << message << "\n";
  return 1;
}

int badArguments(const std::string& reason) {
  std::cerr << "TMX: " << reason << "\n" << kUsage;
  try {
    fail("TMX: " + reason);
  } catch (const tesmo::AppError& e) {
    std::cerr << "TMX: cannot write " << tesmo::kExecuterReportName << ": " << e.what() << "\n";
  }
  return 2;
}

// N of "-iN" when it is a number from 2 to 15, else 0.
int interruptNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  int n = std::stoi(digits);
  return n >= 2 && n <= 15 ? n : 0;
}

// Waits for one key on a terminal's standard input; does nothing when the
// input is not a terminal, so a run without one never hangs.
void waitForKey() {
  if (!::isatty(STDIN_FILENO)) return;
  std::cout << "TMX stand-in: press a key to return to the editor." << std::flush;
  termios saved{};
  const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios t = saved;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  char c = 0;
  [[maybe_unused]] const ssize_t n = ::read(STDIN_FILENO, &c, 1);
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cout << "\n";
}

int run(const std::string& name, const Options& options) {
  tesmo::deleteFile(tesmo::kExecuterReportName);
  std::cout << "TMX stand-in: running " << name;
  if (options.cardInterrupt) std::cout << ", card interrupt " << options.cardInterrupt;
  if (options.silenceCompression) std::cout << ", recording with silence compression";
  if (options.soundblaster) std::cout << ", Soundblaster simulation";
  if (options.debugger) std::cout << ", for the debugger";
  std::cout << "\n";

  const std::string compiled = standin::compiledFileName(name);
  std::optional<standin::CompiledProgram> program;
  try {
    program = standin::readCompiledProgram(compiled);
  } catch (const tesmo::IoError& e) {
    if (e.code() != tesmo::kFileNotFound) throw;
    return fail("Program not compiled: " + compiled + " not found");
  }
  if (!program) return fail("Not a compiled program: " + compiled);

  standin::pause(options.fast, std::chrono::milliseconds(1500));
  if (program->tmxFailure) return fail(*program->tmxFailure);
  std::cout << "TMX stand-in: end of run\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.fast = standin::fastFromEnvironment();
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg.starts_with("-i")) {
      options.cardInterrupt = interruptNumber(arg.substr(2));
      if (options.cardInterrupt == 0) return badArguments("bad card interrupt " + arg);
    } else if (arg == "-s") {
      options.silenceCompression = true;
    } else if (arg == "-w") {
      options.soundblaster = true;
    } else if (arg == "-d") {
      options.debugger = true;
    } else if (arg == "--fast") {
      options.fast = true;
    } else {
      return badArguments("unknown option " + arg);
    }
  }
  if (argc - i != 1) return badArguments(i == argc ? "no program name given" : "more than one program name");
  std::error_code ignored;
  std::cout << "TMX stand-in: started as";
  for (int k = 0; k < argc; ++k) std::cout << " " << argv[k];
  std::cout << "\nTMX stand-in: in " << std::filesystem::current_path(ignored).string() << "\n";
  int status = 3;
  try {
    status = run(argv[i], options);
  } catch (const tesmo::AppError& e) {
    std::cerr << "TMX: " << e.what() << "\n";
  }
  if (!options.fast) waitForKey();
  return status;
}
