// The start modes chosen by the first command-line argument: install,
// uninstall (hand-over to a temporary copy) and erase (that copy's work).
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
#include "platform/io_error.h"
#include "platform/qt_path.h"
#include "platform/registry.h"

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
  FileSystem& fs = *env.fileSystem;
  const QString base = privateCopyBase(env);
  if (base.isEmpty()) return {};
  Path dir;
  try {
    fs.makeDirectories(toPath(base));
    // The directory is made with mode 0700: nobody else can put a file
    // there, or replace the one written below.
    dir = fs.makePrivateDirectory(toPath(base), kPrivateCopyDirectoryPrefix);
  } catch (const IoError&) {
    return {};
  }
  const Path copy = dir / kPrivateCopyName;
  try {
    const std::vector<uint8_t> program = fs.readWhole(toPath(env.programFile));
    // A copy that cannot be written whole is removed by the creation.
    fs.createExclusive(copy, program.data(), program.size(), 0700);
  } catch (const IoError&) {
    fs.tryRemove(dir);
    return {};
  }
  return toQString(copy);
}

void removeTemporaryCopyOfSelf(const InstallerEnvironment& env) {
  if (!isPrivateCopy(env.programFile)) return;
  FileSystem& fs = *env.fileSystem;
  const QFileInfo self(env.programFile);
  fs.tryRemove(toPath(self.absoluteFilePath()));
  // Only when empty: nothing but the copy was ever put there.
  fs.tryRemove(toPath(self.absolutePath()));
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
  RegistryStore store(RegistryStore::defaultPath(), *env_.fileSystem);
  TRegistry reg(store);
  setup::removeUninstallEntry(reg, [](const std::string& text) { showMessage(QString::fromStdString(text)); });
}

void TForm1::installMode() {
  const std::string path = QFile::encodeName(SouDir->text() + "readme.rtf").toStdString();
  std::vector<uint8_t> bytes;
  try {
    env_.fileSystem->readBlock(Path(path), kMaxReadmeBytes, bytes);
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
    if (!setup::readManifest(QFile::encodeName(own).toStdString(), &problem, *env_.fileSystem)) {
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
  const std::string refusal = eraseRefusal(given, home, *env_.fileSystem);
  if (!refusal.empty()) {
    showMessage("The directory " + dir + " cannot be erased: " + QString::fromStdString(refusal));
    return;
  }
  std::string problem;
  if (!setup::readManifest(cleanedPath(given), &problem, *env_.fileSystem)) {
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
  const EraseOutcome outcome = eraseInstallation(given, home, *env_.fileSystem);
  const QString text = QString::fromStdString(eraseSummary(outcome, kSupportAddress));
  if (outcome.complete()) showMessage(text);
  else showError(text);
  Terminate();
}

}  // namespace tesmo::install
