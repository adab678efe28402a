#include "ide/toolchain/program_runner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "platform/io_error.h"

namespace tesmo {
namespace {

QString fromLocal(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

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
    QFileInfo info(fromLocal(programFile));
    const QString program = info.absoluteFilePath();
    if (!info.exists()) fail(programFile, "file not found");
    if (info.isDir() || !info.isExecutable()) fail(programFile, "not an executable file");

    QStringList args;
    for (const std::string& a : arguments) args << fromLocal(a);
    process_.setWorkingDirectory(fromLocal(workingDirectory));
    process_.start(program, args, QIODevice::ReadWrite);
    if (!process_.waitForStarted()) fail(programFile, process_.errorString().toStdString());
    process_.closeWriteChannel();
  }

  bool hasEnded() override {
    if (process_.state() == QProcess::NotRunning) return true;
    // Collects the exit status if the process has gone, without waiting.
    process_.waitForFinished(0);
    return process_.state() == QProcess::NotRunning;
  }

 private:
  [[noreturn]] static void fail(const std::string& programFile, const std::string& reason) {
    throw AppError("Cannot start program " + programFile + ": " + reason);
  }

  QProcess process_;
};

}  // namespace

std::unique_ptr<ProgramRunner> makeProcessRunner() { return std::make_unique<ProcessRunner>(); }

}  // namespace tesmo
