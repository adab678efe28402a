// TMC stand-in: simulates the Tesmo language's compiler for the tests and the
// demo. It is not the language's compiler: it checks nothing of the language
// and produces no code a voice system could run.
//
// Usage: TMC [-q] [-d] [--fast] name1 [name2 ...]
//   Runs in the project directory (its current directory) and reads
//   name1.prg, name2.prg, ... there, in the order given.
//   -q      quiet: print nothing on standard output
//   -d      compile for the debugger (noted in the summary)
//   --fast  no pauses; the environment variable TESMO_STANDIN_FAST=1 does the same
//   -h, --help  this text
//
// What it does, as the IDE expects of the compiler:
//   - creates "progress.000" empty and lets it grow one byte per percent done
//     until it is 100 bytes long (less when the compile fails). The
//     run takes 400 ms plus 1 ms per 20 bytes of source, at most 8 s; no time
//     at all in fast mode. The file is re-opened for every step, so it
//     reappears with its current length if someone deletes it meanwhile.
//   - writes "tmc.rep", one 328-byte report, before it ends.
//
// Outcome, chosen by the sources (markers may stand anywhere in a line, and
// are followed by a blank or the end of the line; the first one met decides):
//   #!error <message>    fails at that line: Status 0, SourceIndex = the
//                        source's 0-based position among the names,
//                        LineNumber = the 1-based line, Messages[0] = message
//   #!fatal <message>    fails without a line: Status 0, LineNumber 0,
//                        Messages[0] = message
//   #!tmxfail <message>  compiles; the executer stand-in TMX will then end
//                        with this message as its error report
//   a missing source     fails without a line: "File not found: name.prg"
//   otherwise            success: Status 1 and the summary "Sources: N",
//                        "Lines: N", "Bytes: N", "Debug information: yes|no";
//                        "name1.sim" is written for TMX to load.
//   An empty message becomes "Error" (or "Run-time error" for #!tmxfail).
// A failed compile removes name1.sim, so that TMX never runs an older result.
//
// Exit status: 0 compiled, 1 compile failed, 2 bad arguments (which also
// leave a failure report, since the IDE reads nothing but the report),
// 3 I/O failure (no report).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ide/toolchain/report_record.h"
#include "platform/file_io.h"
#include "platform/io_error.h"
#include "tools/standin_common/standin.h"

namespace {

using tesmo::TReportRecord;
namespace standin = tesmo::standin;

constexpr char kProgressFile[] = "progress.000";

const char kUsage[] =
    "Usage: TMC [-q] [-d] [--fast] name1 [name2 ...]\n"
    "Stand-in for the Tesmo compiler: simulates it for the tests and the demo\n"
    "of the Tesmo IDE. It is not the Tesmo language's compiler.\n"
    "Reads name.prg files in the current directory, lets progress.000 grow to\n"
    "100 bytes and writes the 328-byte report tmc.rep.\n"
    "  -q      print nothing\n"
    "  -d      compile for the debugger\n"
    "  --fast  no pauses (also: environment TESMO_STANDIN_FAST=1)\n"
    "Markers in a source line choose the outcome:\n"
    "  #!error <message>    error at this line\n"
    "  #!fatal <message>    error without a line\n"
    "  #!tmxfail <message>  compiles; TMX then reports this error\n";

struct Source {
  std::string name;
  bool found = false;
  std::string text;
};

// The progress file, one byte per percent done.
class Progress {
 public:
  Progress(bool fast, std::chrono::milliseconds total) : fast_(fast), step_(total / 100) {
    int fd = ::open(kProgressFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) tesmo::IoError::raiseFromErrno();
    ::close(fd);
  }

  // Grows the file to `percent` bytes, one paced step per percent.
  void advanceTo(int percent) {
    percent = std::min(percent, 100);
    while (done_ < percent) {
      standin::pause(fast_, step_);
      ++done_;
      setLength(done_);
    }
  }

 private:
  static void setLength(int length) {
    int fd = ::open(kProgressFile, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) tesmo::IoError::raiseFromErrno();
    off_t size = ::lseek(fd, 0, SEEK_END);
    std::string fill(size_t(std::max<off_t>(0, length - size)), '.');
    ssize_t n = fill.empty() ? 0 : ::write(fd, fill.data(), fill.size());
    int err = errno;
    ::close(fd);
    if (n < 0) tesmo::IoError::raiseFromErrno(err);
  }

  bool fast_;
  std::chrono::milliseconds step_;
  int done_ = 0;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = nl + 1;
  }
  return lines;
}

TReportRecord failure(size_t sourceIndex, int line, const std::string& message) {
  TReportRecord r;
  r.Status = 0;
  r.SourceIndex = static_cast<uint16_t>(sourceIndex);
  r.LineNumber = line;
  r.Messages[0] = message.empty() ? "Error" : message;
  return r;
}

int badArguments(const std::string& reason) {
  std::cerr << "TMC: " << reason << "\n" << kUsage;
  try {
    tesmo::writeReport(tesmo::kCompilerReportName, failure(0, 0, "TMC: " + reason));
  } catch (const tesmo::AppError& e) {
    std::cerr << "TMC: cannot write " << tesmo::kCompilerReportName << ": " << e.what() << "\n";
  }
  return 2;
}

int compile(const std::vector<std::string>& names, bool quiet, bool debugInfo, bool fast) {
  std::vector<Source> sources;
  size_t totalBytes = 0;
  for (const std::string& name : names) {
    Source s{name, false, {}};
    try {
      auto bytes = tesmo::readWholeFile(name + ".prg");
      s.text.assign(bytes.begin(), bytes.end());
      s.found = true;
      totalBytes += s.text.size();
    } catch (const tesmo::IoError& e) {
      if (e.code() != tesmo::kFileNotFound) throw;
    }
    sources.push_back(std::move(s));
  }

  auto duration = std::chrono::milliseconds(std::min<size_t>(400 + totalBytes / 20, 8000));
  Progress progress(fast, duration);
  const std::string compiled = standin::compiledFileName(names.front());
  standin::CompiledProgram program{names, debugInfo, std::nullopt};
  size_t processed = 0;
  size_t lineCount = 0;
  // 100 means a finished compile, so it is reached only after the last line.
  auto percentDone = [&] { return totalBytes == 0 ? 0 : std::min(99, int(processed * 100 / totalBytes)); };

  auto fail = [&](const TReportRecord& report) {
    tesmo::deleteFile(compiled);
    tesmo::writeReport(tesmo::kCompilerReportName, report);
    if (!quiet) std::cout << "TMC stand-in: compile failed: " << report.Messages[0] << "\n";
    return 1;
  };

  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    if (!quiet) std::cout << "TMC stand-in: compiling " << s.name << ".prg\n";
    if (!s.found) return fail(failure(i, 0, "File not found: " + s.name + ".prg"));
    std::vector<std::string> lines = splitLines(s.text);
    for (size_t l = 0; l < lines.size(); ++l) {
      const std::string& line = lines[l];
      if (auto m = standin::markerMessage(line, "#!error"))
        return fail(failure(i, int(l + 1), *m));
      if (auto m = standin::markerMessage(line, "#!fatal")) return fail(failure(i, 0, *m));
      if (auto m = standin::markerMessage(line, "#!tmxfail"); m && !program.tmxFailure)
        program.tmxFailure = m->empty() ? "Run-time error" : *m;
      processed += line.size() + 1;
      processed = std::min(processed, totalBytes);
      progress.advanceTo(percentDone());
    }
    lineCount += lines.size();
  }
  progress.advanceTo(100);

  standin::writeCompiledProgram(compiled, program);
  TReportRecord report;
  report.Status = 1;
  report.Messages = {"Sources: " + std::to_string(sources.size()),
                     "Lines: " + std::to_string(lineCount), "Bytes: " + std::to_string(totalBytes),
                     std::string("Debug information: ") + (debugInfo ? "yes" : "no")};
  tesmo::writeReport(tesmo::kCompilerReportName, report);
  if (!quiet) std::cout << "TMC stand-in: compiled, no errors\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  bool debugInfo = false;
  bool fast = standin::fastFromEnvironment();
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "-q")
      quiet = true;
    else if (arg == "-d")
      debugInfo = true;
    else if (arg == "--fast")
      fast = true;
    else
      return badArguments("unknown option " + arg);
  }
  if (i == argc) return badArguments("no source given");
  std::vector<std::string> names(argv + i, argv + argc);
  try {
    return compile(names, quiet, debugInfo, fast);
  } catch (const tesmo::AppError& e) {
    std::cerr << "TMC: " << e.what() << "\n";
    return 3;
  }
}
