// Shell commands: execute macros that arrive through the DDE conversation
// TideDde, and files dropped onto the main window. Both hand a path to the
// project and source commands with their file dialogs skipped.

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "ide/workspace/main_form.h"
#include "platform/command_guard.h"
#include "platform/dde_server.h"
#include "platform/qt_path.h"
#include "platform/scope_exit.h"

namespace tesmo::ide {

namespace {

// The longest path a drop hands over, in bytes of the file system's
// encoding. A longer one is skipped: cut short it would name another file.
constexpr qsizetype kMaxDroppedPath = 999;

// The extension of the file-name part, from its last dot, dot included, with
// A to Z in lower case; empty when the name has no dot.
QString droppedExtension(const QString& path) {
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() - 'A' + 'a');
  return ext;
}

// The local files among dragged data, in their order.
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

void TForm1::createDdeComponents() {
  TideDde = new DdeServerConv("TideDde", this, workspace().files());
  TideDde->setObjectName("TideDde");
  DdeServerItem1 = new DdeServerItem("DdeServerItem1", TideDde);
  DdeServerItem1->Text = "TesmoIDE";
  TideDde->addItem(DdeServerItem1);
  DdeServiceName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  connect(TideDde, &DdeServerConv::ExecuteMacro, this,
          [this](const QString& macro) { runGuarded([&] { TideDdeExecuteMacro(macro); }); });
}

void TForm1::RegisterDdeService() {
  QString why;
  // Without the service the IDE still works; only the shell cannot reach it.
  if (TideDde->registerService(DdeServiceName, &why) == DdeServerConv::Registration::Failed) {
    qWarning("tesmoide: DDE service not offered: %s", qPrintable(why));
    // Told in the window too, where the user looks when a double-clicked
    // file does not open; once the window is up, not inside its showing.
    QMetaObject::invokeMethod(
        this,
        [this, why] {
          QMessageBox box(QMessageBox::Warning, applicationTitle(),
                          "Files opened from the desktop cannot reach this window: " + why, QMessageBox::Ok, this);
          box.setObjectName("DdeServiceBox");
          box.exec();
        },
        Qt::QueuedConnection);
  }
}

void TForm1::AcceptDroppedFiles() {
  setAcceptDrops(true);
  // Like a hook that sees every message first: files dropped anywhere in
  // this window, its editors included, are handed over here instead of
  // being taken by the child under the mouse.
  if (!dropsAccepted_) qApp->installEventFilter(this);
  dropsAccepted_ = true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (!dropsAccepted_ || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
    return QMainWindow::eventFilter(watched, e);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, e);
  auto* drop = static_cast<QDropEvent*>(e);  // drag enter and move events are drop events too
  const QStringList paths = localFiles(drop->mimeData());
  // Anything but local files (a text dragged inside an editor) goes on as usual.
  if (paths.isEmpty()) return QMainWindow::eventFilter(watched, e);
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    // Handled from the event loop once the drag has ended, so the dialogs
    // the commands may show never run inside the drag's own event.
    QMetaObject::invokeMethod(
        this, [this, paths] { runGuarded([&] { DropFiles(paths); }); }, Qt::QueuedConnection);
  }
  return true;
}

bool TForm1::shellCommandMustWait() const {
  // A command that shows a modal window or waits for TMC or TMX keeps the
  // event loop running. A shell command taken then would replace the
  // project, and with it the pages and editors, under the command, or take
  // over the workspace's direct-open request under another shell command.
  return commandDepth_ > 0 || CompileRunning || QApplication::activeModalWidget() != nullptr;
}

bool TForm1::deferShellCommand(std::function<void()> command) {
  // Commands that wait already keep their turn: a new one never overtakes.
  if (!shellCommandMustWait() && deferredShellCommands_.isEmpty()) return false;
  deferredShellCommands_.append(std::move(command));
  if (!deferredShellTimer_) {
    deferredShellTimer_ = new QTimer(this);
    deferredShellTimer_->setInterval(20);
    connect(deferredShellTimer_, &QTimer::timeout, this, [this] { runDeferredShellCommand(); });
  }
  deferredShellTimer_->start();
  return true;
}

void TForm1::runDeferredShellCommand() {
  // Checked from the event loop, modal windows' loops included; one command
  // at a time, in the order they came.
  if (shellCommandMustWait()) return;
  if (deferredShellCommands_.isEmpty()) {
    deferredShellTimer_->stop();
    return;
  }
  const std::function<void()> command = deferredShellCommands_.takeFirst();
  if (deferredShellCommands_.isEmpty()) deferredShellTimer_->stop();
  runGuarded([&] {
    CommandScope running(this);
    command();
  });
}

void TForm1::OpenProjectDirect(const QString& path) {
  workspace().beginDirectOpen(path);
  ScopeExit clear([this] { workspace().endDirectOpen(); });
  SpeedButton1Click();
}

void TForm1::OpenSourceDirect(const QString& path) {
  workspace().beginDirectOpen(path);
  ScopeExit clear([this] { workspace().endDirectOpen(); });
  // The button's own state, whatever its window's: it is on exactly while a
  // project is open.
  if (SpeedButton4->isEnabledTo(this)) {
    SpeedButton4Click();
    return;
  }
  // The new project's file dialog opens in the source's directory.
  const QString directory = QFileInfo(path).absolutePath();
  if (workspace().files().status(toPath(directory)).isDirectory()) workspace().setDialogDirectory(directory);
  NewProject();
  if (SpeedButton4->isEnabledTo(this)) SpeedButton4Click();
}

void TForm1::TideDdeExecuteMacro(const QString& macro) {
  if (deferShellCommand([this, macro] { runMacro(macro); })) return;
  CommandScope running(this);
  runMacro(macro);
}

void TForm1::runMacro(const QString& macro) {
  if (macro.isEmpty()) return;  // no line
  qsizetype end = 0;
  while (end < macro.size() && macro[end] != '\r' && macro[end] != '\n') ++end;
  const QString line = macro.left(end);
  // The fourth character, normally a blank, is skipped whatever it is; no
  // quotes are taken off the path.
  if (line.startsWith("TPJ", Qt::CaseSensitive)) OpenProjectDirect(line.mid(4));
  if (line.startsWith("PRG", Qt::CaseSensitive)) OpenSourceDirect(line.mid(4));
}

void TForm1::DropFiles(const QStringList& paths) {
  if (deferShellCommand([this, paths] { runDrop(paths); })) return;
  CommandScope running(this);
  runDrop(paths);
}

void TForm1::runDrop(const QStringList& paths) {
  for (const QString& path : paths) {
    if (QFile::encodeName(path).size() > kMaxDroppedPath) continue;
    const QString ext = droppedExtension(path);
    if (ext == ".tpj") OpenProjectDirect(path);
    if (ext == ".prg") OpenSourceDirect(path);
  }
}

}  // namespace tesmo::ide
