#include "ide/toolchain/program_runner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdlib>

#include "platform/io_error.h"

namespace tesmo {
namespace {

QString fromLocal(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

[[noreturn]] void fail(const std::string& programFile, const std::string& reason) {
  throw AppError("Cannot start program " + programFile + ": " + reason);
}

// The program file made absolute, once it is known to be an executable file.
QString checkedProgram(const std::string& programFile) {
  QFileInfo info(fromLocal(programFile));
  if (!info.exists()) fail(programFile, "file not found");
  if (info.isDir() || !info.isExecutable()) fail(programFile, "not an executable file");
  return info.absoluteFilePath();
}

// `name` as an executable file: a path as it is, a bare name on PATH.
QString executable(const QString& name) {
  if (name.isEmpty()) return QString();
  if (name.contains('/')) {
    QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(name);
}

class ProcessRunner final : public ProgramRunner {
 public:
  ProcessRunner() { process_.setProcessChannelMode(QProcess::ForwardedChannels); }

  ~ProcessRunner() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  void start(const std::string& programFile, const std::vector<std::string>& arguments,
             const std::string& workingDirectory) override {
    // The child changes to its working directory before it executes the
    // program, so the program's path must not depend on that directory.
    const QString program = checkedProgram(programFile);

    QStringList args;
    for (const std::string& a : arguments) args << fromLocal(a);
    process_.setWorkingDirectory(fromLocal(workingDirectory));
    process_.start(program, args, QIODevice::ReadWrite);
    if (!process_.waitForStarted()) fail(programFile, process_.errorString().toStdString());
    process_.closeWriteChannel();
  }

  void stop() override {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(2000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  int exitStatus() override {
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

  bool hasEnded() override {
    if (process_.state() == QProcess::NotRunning) return true;
    // Collects the exit status if the process has gone, without waiting.
    process_.waitForFinished(0);
    return process_.state() == QProcess::NotRunning;
  }

 private:
  QProcess process_;
};

}  // namespace

std::string findTerminal() {
  const char* preferred = std::getenv("TERMINAL");
  for (const QString& name : {preferred ? QString::fromLocal8Bit(preferred) : QString(),
                              QStringLiteral("x-terminal-emulator"), QStringLiteral("xterm")}) {
    const QString found = executable(name);
    if (!found.isEmpty()) return found.toLocal8Bit().toStdString();
  }
  return std::string();
}

void ProgramRunner::startInTerminal(const std::string& title, const std::string& programFile,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory) {
  // Checked here, where the error can still be told: inside the terminal a
  // missing program would only flash a window.
  const std::string program = checkedProgram(programFile).toLocal8Bit().toStdString();
  const std::string terminal = findTerminal();
  if (terminal.empty())
    fail(programFile, "no terminal window program found (TERMINAL, x-terminal-emulator or xterm)");
  std::vector<std::string> terminalArguments{"-T", title, "-e", program};
  terminalArguments.insert(terminalArguments.end(), arguments.begin(), arguments.end());
  start(terminal, terminalArguments, workingDirectory);
  terminal_ = terminal;
}

std::unique_ptr<ProgramRunner> makeProcessRunner() { return std::make_unique<ProcessRunner>(); }

}  // namespace tesmo
