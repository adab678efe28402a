// The start modes chosen by the first command-line argument: install,
// uninstall (hand-over to a temporary copy) and erase (that copy's work).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>

#include "install/setup/group_commands.h"
#include "install/setup/registry_entries.h"
#include "install/ui/erase_tree.h"
#include "install/ui/install_forms.h"
#include "install/ui/rtf_reader.h"
#include "platform/file_io.h"
#include "platform/io_error.h"
#include "platform/registry.h"

namespace tesmo::install {

namespace {

// The readme is shown, never trusted: a bound keeps a huge file from
// stalling the window.
constexpr size_t kMaxReadmeBytes = 4 << 20;

}  // namespace

QString temporaryCopyPath(const InstallerEnvironment& env) { return QDir(env.tempDirectory).filePath("tuninst"); }

void removeTemporaryCopyOfSelf(const InstallerEnvironment& env) {
  const QFileInfo self(env.programFile);
  if (self.absoluteFilePath() == QFileInfo(temporaryCopyPath(env)).absoluteFilePath()) QFile::remove(self.absoluteFilePath());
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

    const QString copy = temporaryCopyPath(env_);
    QDir().mkpath(env_.tempDirectory);
    QFile::remove(copy);
    if (!QFile::copy(env_.programFile, copy)) {
      showMessage("couln`t copy installer");
    } else {
      QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner | QFile::ReadOwner);
    }
    QFile opened(copy);
    if (!opened.open(QIODevice::ReadOnly)) {
      showMessage("error while opening file " + copy);
    } else {
      opened.close();
      // The copy removes itself when it ends (eraseMode); one that could not
      // start is removed here.
      if (env_.startDetached && env_.startDetached(copy, {"/f", SouDir->text()})) {
        if (env_.sleep) env_.sleep(1000);
      } else {
        QFile::remove(copy);
      }
    }
  }
  Terminate();
}

void TForm1::eraseMode() {
  if (env_.sleep) env_.sleep(1000);
  QString dir = env_.arguments.size() > 1 ? env_.arguments[1] : QString();
  if (dir.endsWith('/')) dir.chop(1);
  const std::string refusal =
      eraseRefusal(QFile::encodeName(dir).toStdString(), QFile::encodeName(env_.homeDirectory).toStdString());
  if (!refusal.empty()) {
    showMessage("The directory " + dir + " cannot be erased: " + QString::fromStdString(refusal));
    return;
  }
  if (!confirm("Are you sure you want erase the directory : " + dir + " ?")) return;
  // The removal runs in a helper process that outlives this window.
  if (!env_.startDetached || !env_.startDetached(env_.programFile, {kEraseTreeArgument, dir})) {
    showError("The directory " + dir + " could not be erased");
    return;
  }
  showMessage(QString("Uninstall complete, please e-mail us at ") + kSupportAddress + " to obtain a newer version...");
  Terminate();
}

}  // namespace tesmo::install
