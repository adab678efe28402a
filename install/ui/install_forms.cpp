/*
 * Builds the installer's windows from Qt widgets at fixed pixel positions, and routes its message
 * boxes through a stack of GatheredMessages collectors: while one lives, plain, information and
 * error messages are stored instead of shown. InstallerWindows creates the main window TForm1
 * first, then the directory dialog TForm2 and the progress window TForm3 as its children, and
 * hands both dialogs back to TForm1, which reuses Form2 for every directory choice. In TForm2 the
 * directory list reports each change of directory; the drive box follows it and remembers the last
 * directory per mount point. Every path the windows check or create goes through the FileSystem
 * held in the InstallerEnvironment.
 */
#include "install/ui/install_forms.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include "install/setup/registry_entries.h"
#include "install/ui/gradient.h"
#include "install/volumes/volume_reader.h"
#include "install/volumes/volume_writer.h"
#include "platform/command_guard.h"
#include "platform/io_error.h"
#include "platform/qt_path.h"

namespace tesmo::install {

namespace {

// The height is set in pixels rather than points, so text is sized in the same units as the fixed
// pixel geometry given to every widget. The style hint picks a sans-serif face when the named
// family is absent.
QFont formFont(int pixelHeight) {
  QFont f("MS Sans Serif");
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelHeight);
  return f;
}

// Uses the widget's own screen, else the primary one, and does nothing when neither exists.
// Example: an available area of 1920x1040 at (0,0) and a 336x230 frame put the window at (792,
// 405).
void centreOnScreen(QWidget* w) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QRect f = w->frameGeometry();
  w->move(area.left() + (area.width() - f.width()) / 2, area.top() + (area.height() - f.height()) / 2);
}

// Names and positions a widget in one expression. A negative width keeps the widget's own size
// hint and only moves it; otherwise width and height set the geometry exactly.
template <class W>
W* place(W* w, const char* name, int left, int top, int width = -1, int height = -1) {
  w->setObjectName(name);
  if (width < 0) {
    w->adjustSize();
    w->move(left, top);
  } else {
    w->setGeometry(left, top, width, height);
  }
  return w;
}

// A push button that Enter presses while it has the focus, in a dialog as in
// the main window.
QPushButton* pushButton(QWidget* parent, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(true);
  return b;
}

// A bitmap button: caption and a picture that the style greys out when the
// button is disabled.
QPushButton* bitmapButton(QWidget* parent, const QString& caption, QStyle::StandardPixmap picture) {
  auto* b = pushButton(parent, caption);
  b->setIcon(parent->style()->standardIcon(picture));
  return b;
}

// Strips every trailing '/' but keeps a lone "/": "/a/b//" becomes "/a/b", and "/" stays the root.
QString withoutTrailingSeparator(QString dir) {
  while (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir;
}

}  // namespace

// ---------------------------------------------------------------------------
// Message boxes.

namespace {
// The innermost live collector. Each new GatheredMessages saves the one before it in previous_, so
// the collectors form a stack.
GatheredMessages* gGathering = nullptr;
}  // namespace

GatheredMessages::GatheredMessages() : previous_(gGathering) { gGathering = this; }

// Stops gathering; anything not yet taken is dropped with the object.
GatheredMessages::~GatheredMessages() { take(); }

// active_ makes the unlinking happen once, so the destructor running after an explicit take()
// leaves the stack alone. The global pointer is restored only while this is still the innermost
// collector.
std::vector<GatheredMessages::Shown> GatheredMessages::take() {
  if (active_) {
    active_ = false;
    if (gGathering == this) gGathering = previous_;
  }
  return std::move(shown_);
}

// Only the innermost collector receives the message. With none alive the caller shows its box
// itself.
bool GatheredMessages::gather(Kind kind, const QString& text) {
  if (gGathering == nullptr) return false;
  gGathering->shown_.push_back({kind, text});
  return true;
}

void showMessage(const QString& text) {
  if (GatheredMessages::gather(GatheredMessages::Kind::Message, text)) return;
  // Parented to the active window so the box is modal over it. exec() blocks until OK is pressed.
  QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("MessageBox");
  box.exec();
}

void showInformation(const QString& text) {
  if (GatheredMessages::gather(GatheredMessages::Kind::Information, text)) return;
  QMessageBox box(QMessageBox::Information, "Information", text, QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("InformationBox");
  box.exec();
}

void showError(const QString& text) {
  if (GatheredMessages::gather(GatheredMessages::Kind::Error, text)) return;
  QMessageBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("ErrorBox");
  box.exec();
}

// Confirmation is never gathered because it needs an answer: it always shows a box and blocks.
// Anything other than OK, including closing the box, counts as Cancel.
bool confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, "Confirm", text, QMessageBox::Ok | QMessageBox::Cancel,
                  QApplication::activeWindow());
  box.setObjectName("ConfirmationBox");
  return box.exec() == QMessageBox::Ok;
}

// ---------------------------------------------------------------------------
// The environment of the running program.

InstallerEnvironment InstallerEnvironment::processEnvironment(const QStringList& arguments) {
  // Binds each action to the running process. No lambda captures anything, so the environment can
  // be copied and moved freely.
  InstallerEnvironment env;
  env.programFile = QCoreApplication::applicationFilePath();
  env.arguments = arguments;
  env.homeDirectory = QDir::homePath();
  env.tempDirectory = QDir::tempPath();
  // An unset variable gives an empty string, which means no runtime directory.
  env.runtimeDirectory = qEnvironmentVariable("XDG_RUNTIME_DIR");
  env.startDetached = [](const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
  };
  env.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
  // A zero-delay single shot posts the quit to the event loop. It therefore takes effect only
  // after the current handler has returned control there.
  env.terminate = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
  env.programManager = [] { return makeDesktopProgramManager(); };
  env.publishFileClasses = [](const std::string& dest) { return setup::publishFileClasses(dest); };
  return env;
}

// Only the first argument counts, and it must match exactly, case included. Example:
// {"/uninstall"} uninstalls, {"/F"} installs, and no arguments installs.
StartMode startModeFor(const QStringList& arguments) {
  if (arguments.isEmpty()) return StartMode::Install;
  if (arguments.first() == "/uninstall") return StartMode::Uninstall;
  if (arguments.first() == "/f") return StartMode::Erase;
  return StartMode::Install;
}

// ---------------------------------------------------------------------------
// TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(QWidget* parent, FileSystem& fs) : QListWidget(parent), fs_(fs) {
  setUniformItemSizes(true);
  // Each item keeps its full path in UserRole, so activating an indented name moves to that
  // directory.
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    setDirectory(item->data(Qt::UserRole).toString());
  });
  // The signal emitted here fires before anyone can have connected, so TForm2 synchronises its
  // drive box by hand after construction.
  setDirectory(QDir::currentPath());
}

void TDirectoryListBox::setDirectory(const QString& dir) {
  // Makes the path absolute, resolves "." and ".." textually and drops trailing separators.
  // Example: "rel/./x/" under current directory "/home" becomes "/home/rel/x". A path that is not
  // a directory in fs_ is ignored.
  const QString clean = withoutTrailingSeparator(QDir::cleanPath(QDir(dir).absolutePath()));
  if (!fs_.status(toPath(clean)).isDirectory()) return;
  const bool changed = clean != directory_;
  directory_ = clean;
  // The list is rebuilt even when the path is unchanged, but directoryChanged is emitted only on a
  // real change.
  Update();
  if (changed) emit directoryChanged(directory_);
}

void TDirectoryListBox::Update() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // Indents two spaces per level and stores the full path for activation. Every row gets the same
  // 16-pixel height, matching the uniform item sizes.
  auto add = [&](const QString& text, const QString& path, int depth, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, QString(depth * 2, ' ') + text, this);
    item->setData(Qt::UserRole, path);
    item->setSizeHint(QSize(0, 16));
    return item;
  };
  // The ancestors from the root down, then the current directory.
  QStringList parts = directory_.split('/', Qt::SkipEmptyParts);
  QString path = "/";
  add("/", "/", 0, open);
  for (int i = 0; i < parts.size(); ++i) {
    // Avoids a doubled separator after the root. Example: for "/usr/lib" the paths added are
    // "/usr" and then "/usr/lib".
    path = path == "/" ? "/" + parts[i] : path + "/" + parts[i];
    add(parts[i], path, i + 1, open);
  }
  // The last row added so far is the current directory itself.
  setCurrentRow(count() - 1);
  // Children sit one level below the current directory. Example: for "/usr/lib" parts has two
  // entries, so children get depth 3 (six spaces); under "/" they get depth 1.
  const int depth = int(parts.size()) + 1;
  // The subdirectories, hidden ones and links to directories too, by name
  // without regard to case; a directory that cannot be listed shows none.
  QStringList children;
  try {
    const Path here = toPath(directory_);
    for (const DirectoryEntry& e : fs_.list(here))
      if (e.kind == FileKind::Directory ||
          (e.kind == FileKind::SymbolicLink && fs_.status(here / e.name).isDirectory()))
        children << toQString(Path(e.name));
  } catch (const IoError&) {
  }
  // The stable sort keeps names that differ only in case in the order the listing returned them.
  std::stable_sort(children.begin(), children.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  // Joins without a doubled separator when the current directory is the root.
  for (const QString& c : children) add(c, directory_ == "/" ? "/" + c : directory_ + "/" + c, depth, closed);
}

// ---------------------------------------------------------------------------
// TForm2

TForm2::TForm2(QWidget* parent, FileSystem& fs) : QDialog(parent), fs_(fs) {
  setObjectName("Form2");
  setWindowTitle("Directory dialog");
  setFont(formFont(11));
  setFixedSize(336, 203);
  // Every position is a fixed pixel value within the 336x203 dialog. Widgets inside GroupBox1 are
  // placed relative to the group box.
  DirectoryListBox1 = place(new TDirectoryListBox(this, fs_), "DirectoryListBox1", 4, 8, 153, 189);
  DriveComboBox1 = place(new QComboBox(this), "DriveComboBox1", 176, 12, 149, 19);
  GroupBox1 = place(new QGroupBox("Create a new dir", this), "GroupBox1", 168, 60, 157, 73);
  Edit1 = place(new QLineEdit("New", GroupBox1), "Edit1", 12, 16, 129, 21);
  BitBtn2 = place(bitmapButton(GroupBox1, "Create!", QStyle::SP_FileDialogNewFolder), "BitBtn2", 12, 44, 129, 21);
  BitBtn3 = place(bitmapButton(this, "Cancel", QStyle::SP_DialogCancelButton), "BitBtn3", 164, 168, 77, 29);
  BitBtn1 = place(bitmapButton(this, "OK", QStyle::SP_DialogOkButton), "BitBtn1", 244, 168, 87, 29);
  // Enter accepts the dialog unless another auto-default button has the focus.
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { BitBtn2Click(); }); });
  connect(DirectoryListBox1, &TDirectoryListBox::directoryChanged, this, &TForm2::followDirectory);
  connect(DriveComboBox1, &QComboBox::activated, this, &TForm2::driveChosen);
  // The drives must be listed before followDirectory matches a directory against them. The
  // explicit call covers the directory the list chose in its own constructor.
  listDrives();
  followDirectory(DirectoryListBox1->Directory());
}

void TForm2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centres the dialog on every showing, after the base class has handled the event.
  centreOnScreen(this);
}

// The mounted file systems, by the directory they are mounted on.
void TForm2::listDrives() {
  // Keeps each valid, ready mount point once and always adds the root. This means the box is never
  // empty and followDirectory always has a match. The sort puts "/" first.
  QStringList roots;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (s.isValid() && s.isReady() && !roots.contains(s.rootPath())) roots << s.rootPath();
  if (!roots.contains("/")) roots << "/";
  roots.sort();
  DriveComboBox1->clear();
  DriveComboBox1->addItems(roots);
}

// Keeps the drive box on the file system that holds the current directory,
// and remembers that directory as the drive's own.
void TForm2::followDirectory(const QString& dir) {
  // Picks the longest mount point that contains dir, counting only whole path components. Example:
  // with "/", "/home" and "/home/u/disk", the directory "/home/u/disk/x" selects "/home/u/disk",
  // while "/home/u/disk2" selects "/home".
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < DriveComboBox1->count(); ++i) {
    const QString root = DriveComboBox1->itemText(i);
    const bool holds = root == "/" || dir == root || dir.startsWith(root + "/");
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  // No match is possible only while the drive box is empty.
  if (best < 0) return;
  DriveComboBox1->setCurrentIndex(best);
  // Records dir as this drive's own directory, so switching to another drive and back returns
  // here.
  driveDirectory_[DriveComboBox1->itemText(best)] = dir;
}

void TForm2::driveChosen(int index) {
  const QString root = DriveComboBox1->itemText(index);
  // Falls back to the drive's root when nothing has been remembered for it.
  const QString dir = driveDirectory_.value(root, root);
  // A remembered directory that no longer exists also falls back to the root. The list's
  // directoryChanged then calls followDirectory, which reselects the drive.
  DirectoryListBox1->setDirectory(fs_.status(toPath(dir)).isDirectory() ? dir : root);
}

void TForm2::BitBtn2Click() {
  // One new directory inside the current one: a name that would lead
  // elsewhere is not created, like any other name that is not allowed.
  const QString name = Edit1->text();
  // Example: "a/b", "." and ".." are refused silently, while "new dir" is created in the current
  // directory.
  if (!name.isEmpty() && !name.contains('/') && name != "." && name != "..") {
    try {
      fs_.makeDirectory(toPath(DirectoryListBox1->Directory()) / toPath(name).str());
    } catch (const IoError&) {
      // Not made: the list shows what is there.
    }
  }
  // Rebuilt whether or not anything was made, so the user sees the outcome instead of a report.
  DirectoryListBox1->Update();
}

// ---------------------------------------------------------------------------
// TForm3

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("Form3");
  setWindowTitle("Installing..");
  // Only a title bar is shown, with no close or system buttons, so the user cannot dismiss the
  // progress window.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(formFont(11));
  setFixedSize(250, 47);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // rect() reflects the fixed size set above, so the bar fills the whole 250x47 dialog; this line
  // must follow setFixedSize.
  ProgressBar1->setGeometry(rect());
  ProgressBar1->setRange(0, 41);
  ProgressBar1->setValue(0);
}

void TForm3::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  centreOnScreen(this);
}

// ---------------------------------------------------------------------------
// TForm1

TForm1::TForm1(InstallerEnvironment env)
    : DdeClient(env.programManager ? env.programManager() : nullptr), env_(std::move(env)) {
  // buildWindow reads env_ and creates SouDir, which FormCreate then fills, so the order matters.
  // DdeClient was built from env before env_ took it over, because it is declared earlier in the
  // class.
  buildWindow();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow() {
  setObjectName("Form1");
  setWindowTitle("TESMO V1.11 Install/Uninstaller - installs and removes the Tesmo tool set");
  setFont(formFont(13));
  auto* client = new QWidget(this);
  client->setObjectName("Form1Client");
  client->setFixedSize(632, 455);
  setCentralWidget(client);
  // The window and its client are both fixed at 632x455, so the pixel layout never stretches.
  setFixedSize(632, 455);

  // The gradient is created first, so the later sibling widgets are stacked above it. It reads
  // scheme colours through the file system pointer it captured.
  Gradient1 = new TGradient(client, [fs = env_.fileSystem](const std::string& name) { return ReadSchemeColor(name, *fs); });
  Gradient1->setObjectName("Gradient1");
  Gradient1->setGeometry(0, 0, 632, 455);

  Panel1 = place(new QFrame(client), "Panel1", 20, 12, 593, 389);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(2);
  // The panel paints its own background over the gradient.
  Panel1->setAutoFillBackground(true);
  Label1 = place(new QLabel("Source Directory:", Panel1), "Label1", 42, 12);
  Label2 = place(new QLabel("Destination directory:", Panel1), "Label2", 22, 44);
  SouDir = place(new QLineEdit(Panel1), "SouDir", 160, 8, 295, 24);
  // The default destination is "tesmo" inside the home directory.
  DestDir = place(new QLineEdit(QDir(env_.homeDirectory).filePath("tesmo"), Panel1), "DestDir", 160, 40, 295, 24);
  BitBtn2 = place(bitmapButton(Panel1, "Browse..", QStyle::SP_DirOpenIcon), "BitBtn2", 476, 8, 85, 25);
  BitBtn3 = place(bitmapButton(Panel1, "Browse..", QStyle::SP_DirOpenIcon), "BitBtn3", 476, 40, 85, 25);
  GroupBox1 = place(new QGroupBox(Panel1), "GroupBox1", 160, 64, 297, 37);
  Edit1 = place(new QLineEdit("Tesmo V1.16", GroupBox1), "Edit1", 196, 12, 89, 24);
  Edit1->setReadOnly(true);
  CheckBox1 = place(new QCheckBox("Create Group", GroupBox1), "CheckBox1", 52, 12, 97, 17);
  CheckBox1->setChecked(true);
  // The designed width fits the caption in the designed font only; where
  // this platform's font is wider the box grows toward Edit1 rather than
  // cutting its caption.
  CheckBox1->resize(std::clamp(CheckBox1->sizeHint().width(), 97, 196 - 52 - 4), 17);
  RichEdit1 = place(new QTextEdit(Panel1), "RichEdit1", 12, 104, 569, 261);
  RichEdit1->setReadOnly(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setFont(formFont(13));

  BitBtn4 = place(bitmapButton(client, "Exit", QStyle::SP_DialogCloseButton), "BitBtn4", 8, 408, 160, 41);
  BitBtn1 = place(bitmapButton(client, "Install!", QStyle::SP_DialogApplyButton), "BitBtn1", 468, 408, 161, 41);
  Button1 = place(pushButton(client, "Recourse save"), "Button1", 196, 408, 137, 21);
  Button2 = place(pushButton(client, "Recurse deploy"), "Button2", 196, 432, 217, 21);
  Edit2 = place(new QLineEdit("500", client), "Edit2", 356, 404, 65, 24);
  // The pack and unpack commands and their size field stay hidden, yet remain connected and in the
  // tab order.
  Button1->setVisible(false);
  Button2->setVisible(false);
  Edit2->setVisible(false);

  setTabOrder(SouDir, DestDir);
  setTabOrder(DestDir, BitBtn2);
  setTabOrder(BitBtn2, BitBtn3);
  setTabOrder(BitBtn3, Edit1);
  setTabOrder(Edit1, CheckBox1);
  setTabOrder(CheckBox1, RichEdit1);
  setTabOrder(RichEdit1, BitBtn4);
  setTabOrder(BitBtn4, BitBtn1);
  setTabOrder(BitBtn1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Edit2);

  // Each button's member handler is wrapped so the click runs it through runGuarded, the same
  // wrapper used for FormShow and for the directory dialog's Create! button.
  auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm1::BitBtn1Click));
  connect(BitBtn2, &QPushButton::clicked, this, guarded(&TForm1::BitBtn2Click));
  connect(BitBtn3, &QPushButton::clicked, this, guarded(&TForm1::BitBtn3Click));
  connect(BitBtn4, &QPushButton::clicked, this, guarded(&TForm1::BitBtn4Click));
  connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
  connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
}

void TForm1::FormCreate() {
  // SouDir gets the installer's own directory with a trailing '/'. Example: a program at
  // "/media/cd/install" gives "/media/cd/", and one at "/install" gives "/".
  QString dir = QFileInfo(env_.programFile).absolutePath();
  if (!dir.endsWith('/')) dir += '/';
  SouDir->setText(dir);
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // FormShow runs only on the first showing; later showings go through the base class alone.
  if (shown_) return;
  shown_ = true;
  centreOnScreen(this);
  runGuarded([this] { FormShow(); });
}

void TForm1::Terminate() {
  // The flag is set before the end is requested, so code running after Terminate() in the same
  // handler can check it. Without a terminate action only the flag changes.
  TerminateRequested = true;
  if (env_.terminate) env_.terminate();
}

// False when no directory dialog is attached, so a TForm1 built without InstallerWindows ignores
// these commands.
bool TForm1::runDirectoryDialog() { return Form2 && Form2->exec() == QDialog::Accepted; }

void TForm1::BitBtn2Click() {
  // Form2 is reused, so each run starts from the directory the previous run ended in.
  if (runDirectoryDialog()) SouDir->setText(Form2->DirectoryListBox1->Directory());
}

void TForm1::BitBtn3Click() {
  if (runDirectoryDialog()) DestDir->setText(Form2->DirectoryListBox1->Directory());
}

void TForm1::BitBtn4Click() { close(); }

QFileDialog* TForm1::openDialog() {
  // Made on first use: a file dialog starts a file-system model and loads
  // its icons, which only the hidden commands need.
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
  }
  return OpenDialog1;
}

QFileDialog* TForm1::saveDialog() {
  if (!SaveDialog1) {
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    // Picking an existing file brings no prompt; the chosen name goes to the packer as it is.
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
  }
  return SaveDialog1;
}

void TForm1::Button1Click() {
  // The directory to pack is asked for first, then the output file; cancelling either ends the
  // command with no effect.
  if (!runDirectoryDialog()) return;
  // saveDialog() on the left creates SaveDialog1 before the right side reads it, and || guarantees
  // that order.
  if (saveDialog()->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
  volumes::FileVolumeStore store(*env_.fileSystem);
  volumes::PackContext ctx(store, *env_.fileSystem);
  // Edit2's text goes to the packer unparsed as the size limit.
  ctx.sizeLimitText = Edit2->text().toStdString();
  volumes::packDistribution(Form2->DirectoryListBox1->Directory().toStdString(),
                            SaveDialog1->selectedFiles().first().toStdString(), ctx);
}

void TForm1::Button2Click() {
  // The first volume is chosen first. A volume the store cannot open ends the command silently,
  // before any directory is asked for.
  if (openDialog()->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  volumes::FileVolumeStore store(*env_.fileSystem);
  std::unique_ptr<volumes::VolumeSource> volume = store.open(OpenDialog1->selectedFiles().first().toStdString());
  if (!volume) return;
  if (!runDirectoryDialog()) return;
  volumes::DeployContext ctx(store, *env_.fileSystem);
  // The following volumes lie in the source directory, whatever was picked.
  ctx.volumeName = volumes::installVolumeNames(SouDir->text().toStdString());
  const volumes::UnpackResult r =
      volumes::unpackDistribution(volume, Form2->DirectoryListBox1->Directory().toStdString(), ctx);
  // Only an incomplete unpack reports anything, using the unpacker's own message.
  if (!r.complete) showError(QString::fromStdString(r.message));
}

// ---------------------------------------------------------------------------

InstallerWindows::InstallerWindows(InstallerEnvironment env) {
  // Form1 comes first because both dialogs are its children, and Form2 takes the file system from
  // Form1's environment.
  Form1 = new TForm1(std::move(env));
  Form2 = new TForm2(Form1, *Form1->environment().fileSystem);
  Form3 = new TForm3(Form1);
  // Handing the dialogs to Form1 enables its directory commands and the progress window.
  Form1->Form2 = Form2;
  Form1->Form3 = Form3;
}

// Form2 and Form3 are children of Form1, so Qt's parent ownership frees all three with this one
// delete.
InstallerWindows::~InstallerWindows() { delete Form1; }

}  // namespace tesmo::install
