// The start modes chosen by the first command-line argument: install,
// uninstall (hand-over to a temporary copy) and erase (that copy's work).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

#include "install/setup/group_commands.h"
#include "install/setup/install_manifest.h"
#include "install/setup/registry_entries.h"
#include "install/ui/erase_tree.h"
#include "install/ui/install_forms.h"
#include "install/ui/rtf_reader.h"
#include "platform/file_io.h"
#include "platform/io_error.h"
#include "platform/registry.h"
#include "platform/unique_fd.h"

namespace tesmo::install {

namespace {

// The readme is shown, never trusted: a bound keeps a huge file from
// stalling the window.
constexpr size_t kMaxReadmeBytes = 4 << 20;

QString privateCopyBase(const InstallerEnvironment& env) {
  const QFileInfo runtime(env.runtimeDirectory);
  if (!env.runtimeDirectory.isEmpty() && runtime.isAbsolute() && runtime.isDir()) return env.runtimeDirectory;
  return env.tempDirectory;
}

bool isPrivateCopy(const QString& programFile) {
  const QFileInfo self(programFile);
  return self.fileName() == kPrivateCopyName && self.dir().dirName().startsWith(kPrivateCopyDirectoryPrefix);
}

}  // namespace

QString makePrivateCopyOfSelf(const InstallerEnvironment& env) {
  const QString base = privateCopyBase(env);
  if (base.isEmpty() || !QDir().mkpath(base)) return {};
  // mkdtemp makes the directory with mode 0700: nobody else can put a file
  // there, or replace the one written below.
  QByteArray dir = QFile::encodeName(QDir(base).filePath(QString(kPrivateCopyDirectoryPrefix) + "XXXXXX"));
  if (::mkdtemp(dir.data()) == nullptr) return {};
  const QByteArray copy = dir + "/" + kPrivateCopyName;
  bool ok = false;
  {
    Fd in(::open(QFile::encodeName(env.programFile).constData(), O_RDONLY | O_CLOEXEC));
    Fd out(::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    ok = in.get() >= 0 && out.get() >= 0;
    char buffer[65536];
    while (ok) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(out.get(), buffer + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        done += ok ? w : 0;
      }
    }
    if (out.get() >= 0 && out.close() != 0) ok = false;
  }
  if (!ok) {
    ::unlink(copy.constData());
    ::rmdir(dir.constData());
    return {};
  }
  return QFile::decodeName(copy);
}

void removeTemporaryCopyOfSelf(const InstallerEnvironment& env) {
  if (!isPrivateCopy(env.programFile)) return;
  const QByteArray file = QFile::encodeName(QFileInfo(env.programFile).absoluteFilePath());
  const QByteArray dir = QFile::encodeName(QFileInfo(env.programFile).absolutePath());
  ::unlink(file.constData());
  // Only when empty: nothing but the copy was ever put there.
  ::rmdir(dir.constData());
}

void TForm1::FormShow() {
  switch (startModeFor(env_.arguments)) {
    case StartMode::Install:
      installMode();
      break;
    case StartMode::Uninstall:
      uninstallMode();
      break;
    case StartMode::Erase:
      eraseMode();
      break;
  }
}

void TForm1::removeGroupForUninstall() {
  const auto info = [](const std::string& text) { showInformation(QString::fromStdString(text)); };
  const std::string group = Edit1->text().toStdString();
  setup::showgroup(DdeClient, group, info);
  setup::deleteProgram(DdeClient, "Instarro Pro", info);
  setup::removeGroup(DdeClient, group, info);
}

void TForm1::removeUninstallRegistryEntry() {
  RegistryStore store;
  TRegistry reg(store);
  setup::removeUninstallEntry(reg, [](const std::string& text) { showMessage(QString::fromStdString(text)); });
}

void TForm1::installMode() {
  const std::string path = QFile::encodeName(SouDir->text() + "readme.rtf").toStdString();
  std::vector<uint8_t> bytes;
  try {
    readBlock(path, kMaxReadmeBytes, bytes);
  } catch (const IoError& e) {
    // A readme shorter than the bound is the normal case.
    if (e.code() != kReadBeyondEnd) throw;
  }
  const std::string html = rtfToHtml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  RichEdit1->setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));
}

void TForm1::uninstallMode() {
  if (confirm("Are you sure you want to uninstall Tesmo V1.16?")) {
    removeGroupForUninstall();
    removeUninstallRegistryEntry();

    // Without a manifest there is no telling what the package installed in
    // this directory: nothing is handed over for erasing.
    const QString own = SouDir->text();
    std::string problem;
    if (!setup::readManifest(QFile::encodeName(own).toStdString(), &problem)) {
      EraseOutcome none;
      none.kind = EraseOutcome::Kind::NoManifest;
      none.directory = cleanedPath(QFile::encodeName(own).toStdString());
      none.reason = problem;
      showMessage(QString::fromStdString(eraseSummary(none, kSupportAddress)));
      Terminate();
      return;
    }
    const QString copy = makePrivateCopyOfSelf(env_);
    if (copy.isEmpty()) {
      showMessage("couln`t copy installer");
    } else if (env_.startDetached && env_.startDetached(copy, {"/f", own})) {
      // The copy removes itself and its directory when it ends.
      if (env_.sleep) env_.sleep(1000);
    } else {
      InstallerEnvironment started = env_;
      started.programFile = copy;
      removeTemporaryCopyOfSelf(started);
    }
  }
  Terminate();
}

void TForm1::eraseMode() {
  if (env_.sleep) env_.sleep(1000);
  const std::string given = env_.arguments.size() > 1 ? QFile::encodeName(env_.arguments[1]).toStdString() : "";
  const std::string home = QFile::encodeName(env_.homeDirectory).toStdString();
  const QString dir = QFile::decodeName(QByteArray::fromStdString(cleanedPath(given)));
  const std::string refusal = eraseRefusal(given, home);
  if (!refusal.empty()) {
    showMessage("The directory " + dir + " cannot be erased: " + QString::fromStdString(refusal));
    return;
  }
  std::string problem;
  if (!setup::readManifest(cleanedPath(given), &problem)) {
    EraseOutcome none;
    none.kind = EraseOutcome::Kind::NoManifest;
    none.directory = cleanedPath(given);
    none.reason = problem;
    showMessage(QString::fromStdString(eraseSummary(none, kSupportAddress)));
    Terminate();
    return;
  }
  if (!confirm("Are you sure you want erase the directory : " + dir + " ?")) return;
  // The erase is done here, in the temporary copy, which lies outside the
  // directory, so that the closing text can say what it really did.
  const EraseOutcome outcome = eraseInstallation(given, home);
  const QString text = QString::fromStdString(eraseSummary(outcome, kSupportAddress));
  if (outcome.complete()) showMessage(text);
  else showError(text);
  Terminate();
}

}  // namespace tesmo::install
