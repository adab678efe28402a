// The installer's windows, its hidden packing commands, the install command
// and the start modes, driven through the real windows.
#include "install/ui/install_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "install/setup/install_manifest.h"
#include "install/ui/erase_tree.h"
#include "install/ui/gradient.h"
#include "install/volumes/volume_test_support.h"
#include "install/volumes/volume_writer.h"
#include "platform/command_guard.h"
#include "platform/memory_file_system.h"
#include "platform/qt_path.h"
#include "platform/registry.h"
#include "platform/scoped_xdg_home.h"
#include "platform/spawn.h"
#include "tests/support/modal.h"

namespace tesmo::install {
namespace {

using test::answerNextMessageBox;
using test::onNextModal;
using test::SeenBox;
using volumes::testing::patternContent;
using volumes::testing::readFile;
using volumes::testing::readTree;
using volumes::testing::TreeImage;
using volumes::testing::writeFile;

// One record per call to the environment's startDetached hook, holding the program path and its
// arguments, so a test can check what the uninstall handed over to.
struct Started {
  QString program;
  QStringList arguments;
};

// Appends every macro the windows send to the program manager to a log shared with the fixture, in
// the order sent. Every macro succeeds except one containing "deleteItem", so each uninstall meets
// one failed item deletion and shows its box.
class FakeProgramManager : public ProgramManager {
 public:
  explicit FakeProgramManager(std::vector<std::string>* log) : log_(log) {}
  // The match is case-sensitive: "[deleteItem(...)]\r\n" returns false, while
  // "[DeleteGroup(...)]\r\n" and "[showgroup(...)]\r\n" return true.
  bool execute(const std::string& macro) override {
    log_->push_back(macro);
    return macro.find("deleteItem") == std::string::npos;
  }

 private:
  // Not owned: it points at the fixture's macros_, which lives as long as the test, so it outlives
  // each manager that environment() makes.
  std::vector<std::string>* log_;
};

// Builds a scratch tree under a temporary directory (src, home and tmp) and environments whose
// effects outside the windows (starting programs, sleeping, ending, publishing) are recorded in
// fields for the tests to check.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any window exists, so every box that uses the application title carries
    // kApplicationTitle, which the tests compare captions with.
    setApplicationTitle(kApplicationTitle);
    ASSERT_TRUE(root_.isValid());
    base_ = root_.path();
    // These are the three directories every environment points at; an ASSERT in SetUp stops the
    // test when one cannot be made.
    for (const char* d : {"src", "home", "tmp"}) ASSERT_TRUE(QDir(base_).mkpath(d));
    // src_ keeps its trailing separator: SouDir is compared with it as it is, and paths are built
    // by plain concatenation, as in src_ + "install".
    src_ = base_ + "/src/";
    home_ = base_ + "/home";
    // The program file named by each environment; an install copies it into the destination as
    // "install", and the uninstall's private copy must match its content.
    writeFile((src_ + "install").toStdString(), "#!/bin/sh\necho installer\n");
    // Copied along with the installer by each install, so expected trees list it with the content
    // "doc".
    writeFile((src_ + "readme.doc").toStdString(), "doc");
  }
  void TearDown() override {
    // Fails the test when an answer queued with answerNextMessageBox or onNextModal was never
    // used, that is, when an expected box or dialog did not appear.
    test::expectAllModalsAnswered();
  }

  // Lets an uninstall go on: OK to its question, to the missing program
  // item "Instarro Pro" and to the missing uninstall entry. The box after
  // them is answered with OK and seen into `next`.
  static void answerUninstallUpTo(SeenBox* next) {
    // The answers are used in the order queued, so this first one goes to the uninstall's
    // confirmation question; the order must follow the order the uninstall shows its boxes.
    answerNextMessageBox(QMessageBox::Ok);
    answerNextMessageBox(QMessageBox::Ok);  // no item "Instarro Pro"
    answerNextMessageBox(QMessageBox::Ok);  // no uninstall entry
    answerNextMessageBox(QMessageBox::Ok, next);
  }

  // Every hook the windows use outside themselves is routed into the fixture: starts are recorded
  // and answered with startSucceeds_, sleeps are summed, endings counted, macros logged, and
  // publications logged and answered with publishFailures_.
  InstallerEnvironment environment(QStringList arguments) {
    InstallerEnvironment env;
    env.programFile = src_ + "install";
    env.arguments = std::move(arguments);
    env.homeDirectory = home_;
    env.tempDirectory = base_ + "/tmp";
    // The hooks capture this, so an environment and the windows made from it must not outlive the
    // fixture.
    env.startDetached = [this](const QString& p, const QStringList& a) {
      started_.push_back({p, a});
      // Tests set startSucceeds_ to false to follow the path where the detached copy cannot be
      // started.
      return startSucceeds_;
    };
    // Nothing waits: slept_ holds the total milliseconds asked for, for example 1000 after the
    // uninstall's hand-over or before an erase.
    env.sleep = [this](int ms) { slept_ += ms; };
    env.terminate = [this] { ++terminated_; };
    env.programManager = [this] { return std::make_unique<FakeProgramManager>(&macros_); };
    // Runs duringPublication_ first when a test has set it, so the test can act while a
    // publication is in progress, then logs the destination; the returned vector is the list of
    // failure messages, and empty means it worked.
    env.publishFileClasses = [this](const std::string& dest) {
      if (duringPublication_) duringPublication_();
      published_.push_back(dest);
      return publishFailures_;
    };
    return env;
  }

  // The windows of a run in install mode, with a readme in the source
  // directory so that the first showing has nothing to report.
  std::unique_ptr<InstallerWindows> installWindows() {
    // The readme is written only when missing, so a test that wrote its own readme.rtf first keeps
    // it; without any readme the window would show "File not found".
    if (!QFile::exists(src_ + "readme.rtf")) writeFile((src_ + "readme.rtf").toStdString(), "{\\rtf1 Readme}");
    // No arguments means install mode, as StartModeTable checks.
    auto w = std::make_unique<InstallerWindows>(environment({}));
    // Shown here, as every test of a mode shows the main window before checking what the run did.
    w->Form1->show();
    return w;
  }

  // Packs `tree` (relative path -> content) into install.001... in the
  // source directory, with `limitKb` as the volume size limit.
  std::vector<std::string> makeDistribution(const TreeImage& tree, const char* limitKb = "1") {
    // The tree is rebuilt under base_/tree; a content of "<dir>" marks a directory rather than a
    // file.
    const std::string treeRoot = (base_ + "/tree").toStdString();
    QDir().mkpath(QString::fromStdString(treeRoot));
    for (const auto& [path, content] : tree) {
      const std::string full = treeRoot + "/" + path;
      if (content == "<dir>") QDir().mkpath(QString::fromStdString(full));
      else {
        // Parents are made first, so nested entries such as "extra/snd2wav" can be written before
        // their directory entry is met.
        QDir().mkpath(QFileInfo(QString::fromStdString(full)).absolutePath());
        writeFile(full, content);
      }
    }
    volumes::FileVolumeStore store;
    volumes::PackContext ctx(store);
    // The limit is text in KB, as typed into Edit2; the default "1" keeps volumes small, so
    // sampleTree spreads over several volumes (three at least, four in the damage test).
    ctx.sizeLimitText = limitKb;
    // The listing is sorted, so files go into the volumes in the same order on every run and the
    // count of volumes and what each holds stay stable.
    ctx.arrangeListing = [](std::vector<std::string>& names) { std::sort(names.begin(), names.end()); };
    // The first volume is written as install.001 in the source directory, where an install looks
    // for it; the following volumes are install.002 and so on.
    volumes::packDistribution(treeRoot, (src_ + "install.001").toStdString(), ctx);
    // The paths of the volumes written, in order, so volumes[1] is install.002 and volumes.back()
    // the last one.
    return ctx.volumeNames;
  }

  // Five files, one of them empty, and one directory; the three pattern files of 2000, 1500 and
  // 3000 bytes make the distribution span several 1 KB volumes.
  static TreeImage sampleTree() {
    return {{"tesmoide", patternContent(2000, 1)},
            {"readme.txt", "hello"},
            {"TMC", patternContent(1500, 2)},
            {"extra", "<dir>"},
            {"extra/snd2wav", patternContent(3000, 3)},
            {"extra/empty", ""}};
  }

  // Registry store and desktop files of the run, away from the user's.
  ScopedXdgHome xdg_;
  // Removed with everything under it when the fixture ends, so each test starts from an empty
  // base_.
  QTemporaryDir root_;
  QString base_, src_, home_;
  // Filled by startDetached in call order; empty means the uninstall handed over to nothing.
  std::vector<Started> started_;
  bool startSucceeds_ = true;
  int slept_ = 0;
  // Counts calls of the terminate hook; installs and uninstalls end with 1, while refusals and
  // cancelled erases leave it at 0.
  int terminated_ = 0;
  std::vector<std::string> macros_;
  std::vector<std::string> published_;
  // Returned by every publication; tests fill it to make the desktop step report failures.
  std::vector<std::string> publishFailures_;
  // Unset in most tests; when set it runs inside each publication before that publication is
  // logged.
  std::function<void()> duringPublication_;
};

// Reads through a new RegistryStore on each call, so it sees what the windows wrote to the run's
// store rather than a cached view.
std::optional<std::string> registryValue(RootKey root, const std::string& key, const std::string& name) {
  return RegistryStore().readString(root, key, name);
}

// The uninstall entry's key under HKEY_LOCAL_MACHINE: an install writes its Uninstallstring there
// and an uninstall removes the key.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\uninstall\\tesmo";

// Answers a file dialog with an absolute path typed into its name field, as
// a user would; the dialog's own directory does not matter then.
void chooseFile(QWidget* w, const QString& path) {
  // Passing a non-dialog fails the ASSERT, which returns from chooseFile and marks the test
  // failed; the dialog then stays open.
  auto* dlg = qobject_cast<QFileDialog*>(w);
  ASSERT_NE(dlg, nullptr);
  // "fileNameEdit" is the object name of the name field in Qt's own widget-based file dialog; a
  // native dialog has no such child.
  auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(path);
  // Invoked through the meta-object so the dialog's own accept runs, ending its modal loop with
  // the typed path selected.
  QMetaObject::invokeMethod(dlg, "accept");
}

// Calls `painted` whenever `w` gets a paint event.
class PaintSpy : public QObject {
 public:
  // The spy is not the widget's child; the caller owns it, and the filter is in force until the
  // spy is destroyed.
  PaintSpy(QWidget* w, std::function<void()> painted) : painted_(std::move(painted)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted_();
    // Returning false lets every event, paint events included, go on to the widget, so spying does
    // not change what is drawn.
    return false;
  }

 private:
  std::function<void()> painted_;
};

// Geometry is relative to the child's parent widget; test::child finds the child by its object
// name.
QRect geometryOf(QWidget* parent, const char* name) { return test::child<QWidget>(parent, name)->geometry(); }

TEST_F(InstallerTest, MainWindowComponentsAndPlaces) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  EXPECT_TRUE(f->windowTitle().startsWith("TESMO V1.11 Install/Uninstaller"));
  // The client area below the title is 632 by 455, and the gradient fills all of it.
  EXPECT_EQ(f->centralWidget()->size(), QSize(632, 455));
  EXPECT_EQ(f->Gradient1->geometry(), QRect(0, 0, 632, 455));
  // The last of the gradient palette's 256 entries is clBlue.
  EXPECT_EQ(f->Gradient1->Palette()[255], clBlue);
  struct Place {
    const char* name;
    QRect rect;
  } places[] = {
      {"Panel1", {20, 12, 593, 389}},   {"SouDir", {160, 8, 295, 24}},     {"DestDir", {160, 40, 295, 24}},
      {"BitBtn2", {476, 8, 85, 25}},    {"BitBtn3", {476, 40, 85, 25}},    {"GroupBox1", {160, 64, 297, 37}},
      {"Edit1", {196, 12, 89, 24}},     {"RichEdit1", {12, 104, 569, 261}},
      {"BitBtn4", {8, 408, 160, 41}},   {"BitBtn1", {468, 408, 161, 41}},  {"Button1", {196, 408, 137, 21}},
      {"Button2", {196, 432, 217, 21}}, {"Edit2", {356, 404, 65, 24}},
  };
  // Each failing place is labelled with its object name.
  for (const Place& p : places) EXPECT_EQ(geometryOf(f, p.name), p.rect) << p.name;
  // "Create Group" sits at its place and is never cut: it is at least as
  // wide as designed and as its caption needs, and stops short of Edit1.
  const QRect box = geometryOf(f, "CheckBox1");
  EXPECT_EQ(box.topLeft(), QPoint(52, 12));
  EXPECT_EQ(box.height(), 17);
  // Wide enough for its caption up to 140 pixels: with a size hint of 120 the box needs 120, with
  // 200 it needs only 140; the next line adds the designed width of 97.
  EXPECT_GE(box.width(), std::min(f->CheckBox1->sizeHint().width(), 140));
  EXPECT_GE(box.width(), 97);
  // Edit1 starts at x 196 in the same group box, so a right edge below 196 means the two never
  // overlap.
  EXPECT_LT(box.right(), 196);
  EXPECT_EQ(f->Label1->pos(), QPoint(42, 12));
  EXPECT_EQ(f->Label2->pos(), QPoint(22, 44));
  EXPECT_EQ(f->SouDir->parentWidget(), f->Panel1);
  EXPECT_EQ(f->Edit1->parentWidget(), f->GroupBox1);
  EXPECT_EQ(f->Label1->text(), "Source Directory:");
  EXPECT_EQ(f->Label2->text(), "Destination directory:");
  // The source directory is the program's own directory, with its trailing separator; the
  // destination defaults to a "tesmo" directory in home.
  EXPECT_EQ(f->SouDir->text(), src_);
  EXPECT_EQ(f->DestDir->text(), home_ + "/tesmo");
  EXPECT_EQ(f->Edit1->text(), "Tesmo V1.16");
  EXPECT_TRUE(f->Edit1->isReadOnly());
  EXPECT_TRUE(f->CheckBox1->isChecked());
  EXPECT_EQ(f->CheckBox1->text(), "Create Group");
  EXPECT_TRUE(f->RichEdit1->isReadOnly());
  EXPECT_EQ(f->BitBtn4->text(), "Exit");
  EXPECT_EQ(f->BitBtn1->text(), "Install!");
  EXPECT_EQ(f->BitBtn2->text(), "Browse..");
  EXPECT_EQ(f->Button1->text(), "Recourse save");
  EXPECT_EQ(f->Button2->text(), "Recurse deploy");
  EXPECT_EQ(f->Edit2->text(), "500");
  // The packing commands and their size limit are hidden; the tests still click them, which works
  // on hidden buttons.
  EXPECT_FALSE(f->Button1->isVisible());
  EXPECT_FALSE(f->Button2->isVisible());
  EXPECT_FALSE(f->Edit2->isVisible());
  EXPECT_EQ(f->DdeClient.ServiceName, "ProgMan");
  // The readme file's RTF "{\rtf1 Readme}" is shown as its plain text.
  EXPECT_EQ(f->RichEdit1->toPlainText(), "Readme");

  TForm2* d = w->Form2;
  EXPECT_EQ(d->windowTitle(), "Directory dialog");
  EXPECT_EQ(d->size(), QSize(336, 203));
  struct Place2 {
    const char* name;
    QRect rect;
  } dialogPlaces[] = {{"DirectoryListBox1", {4, 8, 153, 189}}, {"DriveComboBox1", {176, 12, 149, 19}},
                      {"GroupBox1", {168, 60, 157, 73}},       {"Edit1", {12, 16, 129, 21}},
                      {"BitBtn2", {12, 44, 129, 21}},          {"BitBtn3", {164, 168, 77, 29}},
                      {"BitBtn1", {244, 168, 87, 29}}};
  for (const Place2& p : dialogPlaces) EXPECT_EQ(geometryOf(d, p.name), p.rect) << p.name;
  EXPECT_EQ(d->GroupBox1->title(), "Create a new dir");
  EXPECT_EQ(d->Edit1->text(), "New");
  EXPECT_EQ(d->BitBtn2->text(), "Create!");
  // The drive list holds the root directory, the only drive on this platform.
  EXPECT_GE(d->DriveComboBox1->findText("/"), 0);

  TForm3* p = w->Form3;
  EXPECT_EQ(p->windowTitle(), "Installing..");
  EXPECT_EQ(p->size(), QSize(250, 47));
  EXPECT_FALSE(p->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(p->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(p->ProgressBar1->minimum(), 0);
  // 41 is the bar's maximum before any install; an install sets it to the count of files found, as
  // ProgressCountsEveryFileAndIsPaintedAsItGoes shows.
  EXPECT_EQ(p->ProgressBar1->maximum(), 41);
  EXPECT_EQ(p->ProgressBar1->value(), 0);
  EXPECT_FALSE(p->isVisible());
}

TEST_F(InstallerTest, ReadmeIsShownAsRichText) {
  writeFile((src_ + "readme.rtf").toStdString(),
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}Plain {\\b Bold} {\\i It}\\par {\\ul Under} \\fs40 Big\\par}");
  auto w = installWindows();
  QTextEdit* e = w->Form1->RichEdit1;
  // Each \par becomes a line break, and groups add no text of their own, so the five words keep
  // their single spaces.
  EXPECT_EQ(e->toPlainText(), "Plain Bold It\nUnder Big");
  // find selects the word; charFormat then gives the format at the selection's end, inside the
  // word.
  auto formatAt = [e](const QString& word) {
    QTextCursor c = e->document()->find(word);
    return c.charFormat();
  };
  EXPECT_EQ(formatAt("Bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatAt("It").fontItalic());
  EXPECT_TRUE(formatAt("Under").fontUnderline());
  // RTF gives font sizes in half points, so \fs40 means 20 points.
  EXPECT_EQ(formatAt("Big").fontPointSize(), 20);
  EXPECT_NE(formatAt("Plain").fontWeight(), QFont::Bold);
}

TEST_F(InstallerTest, MissingReadmeIsReportedAndTheWindowOpensEmpty) {
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  InstallerWindows w(environment({}));
  w.Form1->show();
  EXPECT_EQ(box.text, "File not found");
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_TRUE(w.Form1->RichEdit1->toPlainText().isEmpty());
  // A missing readme is reported and nothing more: the program keeps running.
  EXPECT_EQ(terminated_, 0);
}

// Only exact, case-sensitive first arguments select a mode: "/uninstall" alone, or "/f" with or
// without a second argument; "/F", "/UNINSTALL", a flag without its slash, a trailing space, or a
// flag in second place all give Install.
TEST_F(InstallerTest, StartModeTable) {
  struct Case {
    QStringList arguments;
    StartMode mode;
  } cases[] = {
      {{}, StartMode::Install},
      {{"/uninstall"}, StartMode::Uninstall},
      {{"/f", "/x"}, StartMode::Erase},
      {{"/f"}, StartMode::Erase},
      {{"/F", "/x"}, StartMode::Install},
      {{"/UNINSTALL"}, StartMode::Install},
      {{"uninstall"}, StartMode::Install},
      {{"/f "}, StartMode::Install},
      {{"x", "/uninstall"}, StartMode::Install},
  };
  // Each failing case is labelled with its arguments joined by spaces.
  for (const Case& c : cases) EXPECT_EQ(startModeFor(c.arguments), c.mode) << c.arguments.join(' ').toStdString();
}

// The Browse buttons take the dialog's directory on OK and nothing on Cancel;
// the dialog keeps its directory between uses.
TEST_F(InstallerTest, BrowseSetsTheDirectoryOnlyOnOk) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  // Queued before the click, the handler runs once the dialog is shown modally; BitBtn1 is the
  // dialog's OK.
  onNextModal([this](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(home_);
    test::clickButton(d, "BitBtn1");
  });
  // BitBtn3 is the destination's Browse; the dialog's directory, home_ without a separator,
  // becomes DestDir as it stands.
  f->BitBtn3->click();
  EXPECT_EQ(f->DestDir->text(), home_);

  onNextModal([this](QWidget* d) {
    // The second use opens on home_, the directory chosen in the first, so the same dialog object
    // serves both buttons.
    EXPECT_EQ(static_cast<TForm2*>(d)->DirectoryListBox1->Directory(), home_);
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(base_);
    // The dialog's BitBtn3 is Cancel, so base_ is dropped and SouDir keeps src_.
    test::clickButton(d, "BitBtn3");
  });
  f->BitBtn2->click();
  EXPECT_EQ(f->SouDir->text(), src_);
}

// Enter presses the button that has the focus, in the main window as in
// the directory dialog.
TEST_F(InstallerTest, EnterPressesTheFocusedButton) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  // The key goes to the focused button itself, the way a user's Enter reaches it.
  auto enterOn = [](QWidget* window, const char* name) {
    auto* b = test::child<QPushButton>(window, name);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
  };
  // Cancel in the directory dialog, although OK is its default button.
  onNextModal([this, enterOn](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(home_);
    enterOn(d, "BitBtn3");
    // If Enter did not close the dialog, it is rejected here so the modal loop ends and the
    // following check fails instead of the test hanging.
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  enterOn(f, "BitBtn3");
  // Cancel won, so DestDir keeps its default home_/tesmo.
  EXPECT_EQ(f->DestDir->text(), QDir(home_).filePath("tesmo"));
  onNextModal([this, enterOn](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(home_);
    enterOn(d, "BitBtn1");
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  enterOn(f, "BitBtn3");
  EXPECT_EQ(f->DestDir->text(), home_);
  // Checked here, before Exit, so a dialog that never opened is reported against this part of the
  // test.
  test::expectAllModalsAnswered();
  // Exit ends the program.
  enterOn(f, "BitBtn4");
  EXPECT_FALSE(f->isVisible());
}

TEST_F(InstallerTest, DirectoryDialogListsDirectoriesAndCreatesOneInside) {
  auto w = installWindows();
  TForm2* d = w->Form2;
  QDir(home_).mkdir("sub");
  writeFile((home_ + "/file.txt").toStdString(), "x");
  d->DirectoryListBox1->setDirectory(home_);
  auto entries = [d] {
    QStringList paths;
    for (int i = 0; i < d->DirectoryListBox1->count(); ++i)
      paths << d->DirectoryListBox1->item(i)->data(Qt::UserRole).toString();
    return paths;
  };
  // The ancestors come first, starting at "/", followed by the directory and its subdirectories;
  // plain files such as file.txt are not listed.
  EXPECT_EQ(entries().first(), "/");
  EXPECT_TRUE(entries().contains(home_ + "/sub"));
  EXPECT_FALSE(entries().contains(home_ + "/file.txt"));
  EXPECT_EQ(d->DirectoryListBox1->currentItem()->data(Qt::UserRole).toString(), home_);

  d->Edit1->setText("New");
  // "Create!" makes the name from Edit1 inside the current directory, lists it, and leaves the
  // current directory where it was.
  d->BitBtn2->click();
  EXPECT_TRUE(QFileInfo(home_ + "/New").isDir());
  EXPECT_TRUE(entries().contains(home_ + "/New"));
  EXPECT_EQ(d->DirectoryListBox1->Directory(), home_);
  d->BitBtn2->click();  // exists already: nothing happens, nothing is shown
  // Names that contain a separator or that are ".." are refused, so nothing is made outside the
  // current directory, as the two checks below confirm.
  for (const char* name : {"../escaped", "/abs", ".."}) {
    d->Edit1->setText(name);
    d->BitBtn2->click();
  }
  EXPECT_FALSE(QFileInfo::exists(base_ + "/escaped"));
  EXPECT_FALSE(QFileInfo::exists("/abs"));

  // Activating an entry enters it.
  const auto list = entries();
  // Emitting itemActivated directly acts as a double click on the entry; indexOf returns a
  // qsizetype, hence the int.
  d->DirectoryListBox1->itemActivated(d->DirectoryListBox1->item(int(list.indexOf(home_ + "/sub"))));
  EXPECT_EQ(d->DirectoryListBox1->Directory(), home_ + "/sub");
  // Choosing the root drive comes back to the directory last shown on it.
  d->DirectoryListBox1->setDirectory("/");
  const int rootIndex = d->DriveComboBox1->findText("/");
  ASSERT_GE(rootIndex, 0);
  // The drive's activated signal is emitted with the root's index; the list returns to the
  // directory last shown on that drive, here "/" set just before.
  d->DriveComboBox1->activated(rootIndex);
  EXPECT_EQ(d->DirectoryListBox1->Directory(), "/");
}

// Recourse save packs the chosen directory; Recurse deploy unpacks it, the
// following volumes taken from the source directory.
TEST_F(InstallerTest, HiddenPackAndUnpackCommandsRoundTrip) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  const QString tree = base_ + "/tree", out = base_ + "/out";
  // The directory the unpack writes into; it starts empty so the trees can be compared whole.
  QDir().mkpath(out);
  const TreeImage image = {{"a", patternContent(1500, 4)}, {"d", "<dir>"}, {"d/b", patternContent(1500, 5)},
                           {"d/c", "tiny"}};
  for (const auto& [p, c] : image) {
    // mkpath relative to tree makes tree itself as well, so the directory entry can come before
    // any file.
    if (c == "<dir>") QDir(tree).mkpath(QString::fromStdString(p));
    else {
      // For a top-level file the parent path is ".", so this mkpath only makes sure tree exists.
      QDir(tree).mkpath(QFileInfo(QString::fromStdString(p)).path());
      writeFile((tree + "/" + QString::fromStdString(p)).toStdString(), c);
    }
  }
  // A 1 KB limit against 1500-byte files forces a second volume, checked below.
  f->Edit2->setText("1");
  // Two modals in order: the directory dialog for what to pack, then the file dialog for where the
  // first volume goes.
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(tree);
    test::clickButton(d, "BitBtn1");
  });
  onNextModal([&](QWidget* d) {
    // The chosen name ends in ".xyz", yet the volumes come out as install.001 and install.002: the
    // numbers take the extension's place.
    chooseFile(d, src_ + "install.xyz");
  });
  f->Button1->click();
  ASSERT_TRUE(QFile::exists(src_ + "install.001"));
  ASSERT_TRUE(QFile::exists(src_ + "install.002"));

  // Volume 1 moved elsewhere: the next volumes still come from SouDir.
  QDir().mkpath(base_ + "/picked");
  // Only the first volume is moved; the unpack must still find install.002 in SouDir.
  ASSERT_TRUE(QFile::rename(src_ + "install.001", base_ + "/picked/first.vol"));
  // The file dialog picks the first volume, then the directory dialog picks where to unpack.
  onNextModal([&](QWidget* d) {
    chooseFile(d, base_ + "/picked/first.vol");
  });
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(out);
    test::clickButton(d, "BitBtn1");
  });
  f->Button2->click();
  // The open dialog keeps the volume the user chose.
  EXPECT_EQ(f->OpenDialog1->selectedFiles(), QStringList{base_ + "/picked/first.vol"});
  // Unpacking gives back the packed tree exactly, contents included.
  EXPECT_EQ(readTree(out.toStdString()), readTree(tree.toStdString()));
}

TEST_F(InstallerTest, PackingWithALimitThatIsNoNumberReportsTheConversionError) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  QDir().mkpath(base_ + "/tree");
  writeFile((base_ + "/tree/a").toStdString(), "abc");
  // The size limit is not a number, so packing stops at the conversion and reports it.
  f->Edit2->setText("lots");
  onNextModal([&](QWidget* d) {
    static_cast<TForm2*>(d)->DirectoryListBox1->setDirectory(base_ + "/tree");
    test::clickButton(d, "BitBtn1");
  });
  onNextModal([&](QWidget* d) {
    chooseFile(d, base_ + "/vol.001");
  });
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  f->Button1->click();
  // The message quotes the text as typed.
  EXPECT_EQ(box.text, "'lots' is not a valid integer value");
}

TEST_F(InstallerTest, InstallRecreatesTheDistributionAndThanks) {
  // The default 1 KB limit spreads sampleTree over three volumes at least.
  const auto volumes = makeDistribution(sampleTree());
  ASSERT_GE(volumes.size(), 3u);
  auto w = installWindows();
  TForm1* f = w->Form1;
  const QString dest = base_ + "/a/b/c";
  // The path is typed with a trailing separator; the files land in dest, and the registry value
  // below has a single separator before "install".
  f->DestDir->setText(dest + "/");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  f->BitBtn1->click();
  EXPECT_EQ(box.caption, "Information");
  EXPECT_EQ(box.text,
            "Thanks for installing TESMO 1.16 ! Please refer to the TESMO REFERENCE help file to start working");
  // Ended once, after the thanks.
  EXPECT_EQ(terminated_, 1);
  // The progress window stays shown at the end, at 5: one step for each of the five files in the
  // volumes, the empty one included.
  EXPECT_TRUE(w->Form3->isVisible());
  EXPECT_EQ(w->Form3->ProgressBar1->value(), 5);  // five files recreated

  TreeImage installed = readTree(dest.toStdString());
  TreeImage expected = sampleTree();
  // Besides the volumes' files, the install copies the installer and readme.doc from the source
  // directory.
  expected["install"] = "#!/bin/sh\necho installer\n";
  expected["readme.doc"] = "doc";
  // The manifest names every file the install made, and nothing else.
  ASSERT_EQ(installed.erase(setup::kManifestName), 1u);
  EXPECT_EQ(installed, expected);
  const std::optional<setup::InstallManifest> manifest = setup::readManifest(dest.toStdString(), nullptr);
  ASSERT_TRUE(manifest.has_value());
  std::set<std::string> recorded;
  // Only files are compared; directory entries of the manifest are skipped.
  for (const setup::ManifestEntry& e : manifest->entries())
    if (!e.directory) recorded.insert(e.path);
  std::set<std::string> made;
  // "extra" is "<dir>" in the image, so made holds the seven files: five from the volumes plus the
  // two copies.
  for (const auto& [name, content] : expected)
    if (content != "<dir>") made.insert(name);
  EXPECT_EQ(recorded, made);

  auto mode = [&](const char* name) {
    // When stat fails its zeroed mode is returned, so the mode checks below fail along with this
    // one.
    struct stat st {};
    EXPECT_EQ(::stat((dest + "/" + name).toUtf8().constData(), &st), 0) << name;
    return st.st_mode;
  };
  // The installer and the three program files get the owner's execute bit; the two text files do
  // not.
  for (const char* program : {"install", "tesmoide", "TMC", "extra/snd2wav"})
    EXPECT_TRUE(mode(program) & S_IXUSR) << program;
  EXPECT_FALSE(mode("readme.txt") & S_IXUSR);
  EXPECT_FALSE(mode("readme.doc") & S_IXUSR);

  // The group with its six items, the registry entries and the desktop
  // publication, all for the destination path with its separator.
  ASSERT_EQ(macros_.size(), 7u);
  EXPECT_EQ(macros_[0], "[CreateGroup(Tesmo V1.16)]\r\n");
  // The uninstall item runs the installed installer with "/uninstall", the argument that selects
  // the uninstall mode.
  EXPECT_EQ(macros_[2], "[AddItem(" + dest.toStdString() + "/install /uninstall,Uninstall)]\r\n");
  EXPECT_EQ(registryValue(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey, "Uninstallstring"),
            dest.toStdString() + "/install /uninstall");
  // The default icon of the project class is icon 3 of the installed tesmoide.
  EXPECT_EQ(registryValue(RootKey::HKEY_CLASSES_ROOT, "tesmotpj\\DefaultIcon", ""),
            dest.toStdString() + "/tesmoide,3");
  // The desktop publication gets the destination with its trailing separator.
  EXPECT_EQ(published_, std::vector<std::string>{dest.toStdString() + "/"});
}

// A full disk under the configuration directories: the registry entries
// and the desktop publication fail. One box says so, and no thanks.
TEST_F(InstallerTest, FailedStepsGiveOneSummaryAndNoThanks) {
  makeDistribution(sampleTree());
  // The publication's two failure messages together form one step of the summary.
  publishFailures_ = {"Cannot make tesmo-tesmoide-prg.desktop the default", "Cannot write an icon"};
  // A plain file named "full", so the registry file below it cannot be created: its parent is not
  // a directory.
  writeFile((base_ + "/full").toStdString(), "");
  ::setenv("TESMO_REGISTRY_FILE", QFile::encodeName(base_ + "/full/registry").constData(), 1);
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox summary;
  answerNextMessageBox(QMessageBox::Ok, &summary);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(summary.caption, "Error");
  // The publication's messages are joined by a newline into one item, followed by the items of the
  // failed registry steps.
  EXPECT_TRUE(summary.text.startsWith("TESMO 1.16 was not installed completely. These steps failed:\n"
                                      "- Cannot make tesmo-tesmoide-prg.desktop the default\nCannot write an icon\n"
                                      "- not succeded\n"))
      << summary.text.toStdString();
  // Each of the fourteen failed association writes has a line of its own.
  EXPECT_EQ(summary.text.count("- Not succeded in creating .prg association"), 14);
  EXPECT_FALSE(summary.text.contains("Thanks"));
  EXPECT_EQ(terminated_, 1);
  // The files are installed even though the later steps failed.
  EXPECT_EQ(readFile((base_ + "/dest/tesmoide").toStdString()), sampleTree()["tesmoide"]);
}

TEST_F(InstallerTest, OneFailedStepShowsItsOwnBoxInsteadOfThanks) {
  makeDistribution(sampleTree());
  // A single failed step is shown alone, with the application title, instead of the summary.
  publishFailures_ = {"Cannot write an icon"};
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox failure;
  answerNextMessageBox(QMessageBox::Ok, &failure);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(failure.text, "Cannot write an icon");
  EXPECT_EQ(failure.caption, kApplicationTitle);
  EXPECT_EQ(terminated_, 1);
}

// What the user typed becomes the absolute, clean path that is created,
// registered and published; a relative one is refused before anything.
TEST_F(InstallerTest, TheDestinationIsTheAbsoluteCleanPathTheUserMeant) {
  makeDistribution(sampleTree());
  const struct {
    QString typed;
    QString installed;
  } cases[] = {
      {"~/tesmo2", home_ + "/tesmo2"},
      {"~", home_},
      {base_ + "//x/./y/../z/", base_ + "/x/z"},
  };
  for (const auto& c : cases) {
    // Each install appends to these logs, so they are cleared for every case.
    macros_.clear();
    published_.clear();
    auto w = installWindows();
    w->Form1->DestDir->setText(c.typed);
    SeenBox thanks;
    answerNextMessageBox(QMessageBox::Ok, &thanks);
    w->Form1->BitBtn1->click();
    EXPECT_TRUE(thanks.text.startsWith("Thanks")) << c.typed.toStdString() << ": " << thanks.text.toStdString();
    EXPECT_EQ(readFile((c.installed + "/tesmoide").toStdString()), sampleTree()["tesmoide"]) << c.typed.toStdString();
    EXPECT_EQ(registryValue(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey, "Uninstallstring"),
              (c.installed + "/install /uninstall").toStdString());
    // The same clean path, with one trailing separator, reaches the publication.
    EXPECT_EQ(published_, std::vector<std::string>{(c.installed + "/").toStdString()});
  }
  // The "~" was never taken as a directory name under the working directory.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~")));

  // The refusals below must leave this count unchanged.
  const int ended = terminated_;
  // Relative, "~user", "./" and empty paths are all refused before anything starts.
  for (const QString typed : {"tesmo2", "~user/tesmo", "./tesmo", ""}) {
    macros_.clear();
    auto w = installWindows();
    w->Form1->DestDir->setText(typed);
    SeenBox refusal;
    answerNextMessageBox(QMessageBox::Ok, &refusal);
    w->Form1->BitBtn1->click();
    EXPECT_TRUE(refusal.text.contains("is not a full path")) << typed.toStdString() << ": " << refusal.text.toStdString();
    // Refused before the work: no progress window and no macros.
    EXPECT_FALSE(w->Form3->isVisible());
    EXPECT_TRUE(macros_.empty());
    EXPECT_EQ(terminated_, ended) << "the user may type it again";
  }
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("tesmo2")));
}

// The progress window counts to the number of files the check found, and
// it is painted while the files arrive, not only once the work is done.
TEST_F(InstallerTest, ProgressCountsEveryFileAndIsPaintedAsItGoes) {
  TreeImage many;
  // 45 files, f100 to f144, so their names sort in number order, each 600 bytes: 27000 bytes over
  // many 1 KB volumes.
  for (int i = 0; i < 45; ++i) many[std::string("f").append(std::to_string(100 + i))] = patternContent(600, unsigned(i));
  ASSERT_GE(makeDistribution(many).size(), 3u);
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  // The values the bar shows whenever it is painted; once the work is
  // done it shows 45 only.
  std::set<int> painted;
  // Records the distinct values the bar holds whenever it is painted.
  PaintSpy spy(w->Form3->ProgressBar1, [&] { painted.insert(w->Form3->ProgressBar1->value()); });
  answerNextMessageBox(QMessageBox::Ok);
  w->Form1->BitBtn1->click();
  // The maximum is set to the 45 files found, replacing the designed 41.
  EXPECT_EQ(w->Form3->ProgressBar1->maximum(), 45);
  EXPECT_EQ(w->Form3->ProgressBar1->value(), 45);
  // Ten or more distinct painted values show the bar was repainted while the copying went on.
  EXPECT_GE(painted.size(), 10u) << "the progress window was painted at " << painted.size() << " values";
  // With the installer, readme.doc and the manifest.
  EXPECT_EQ(readTree((base_ + "/dest").toStdString()).size(), 45u + 3u);
}

// While the desktop helpers run, the windows' events go on being handled:
// an event posted before a helper starts is delivered before it ends.
TEST_F(InstallerTest, EventsAreHandledWhileDesktopHelpersRun) {
  makeDistribution(sampleTree());
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  bool delivered = false;
  std::optional<bool> deliveredDuringHelper;
  duringPublication_ = [&] {
    // A zero timer is posted on the main window from inside the publication.
    QTimer::singleShot(0, w->Form1, [&] { delivered = true; });
    // runProgram waits about 0.2 seconds for sleep; the timer only fires if events are handled
    // while it waits.
    EXPECT_EQ(runProgram("sleep", {"0.2"}), 0);
    // The flag is read when the helper has ended, before the publication returns.
    deliveredDuringHelper = delivered;
  };
  answerNextMessageBox(QMessageBox::Ok);
  w->Form1->BitBtn1->click();
  // Without a value the publication hook never ran, and the real check would mean nothing.
  ASSERT_TRUE(deliveredDuringHelper.has_value());
  EXPECT_TRUE(*deliveredDuringHelper);
}

TEST_F(InstallerTest, MissingVolumeStopsBeforeAnythingIsCreated) {
  makeDistribution(sampleTree());
  // The third volume is gone, so the check finds the gap before anything is made.
  ASSERT_TRUE(QFile::remove(src_ + "install.003"));
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(box.text, "some of the distribution files are missing");
  EXPECT_EQ(box.caption, kApplicationTitle);
  EXPECT_EQ(terminated_, 1);
  // Neither the destination nor the group was created.
  EXPECT_FALSE(QFileInfo::exists(base_ + "/dest"));
  EXPECT_TRUE(macros_.empty());
}

TEST_F(InstallerTest, AFileAtTheDestinationStopsBeforeAnythingIsCopied) {
  makeDistribution(sampleTree());
  // A plain file sits where the destination directory should be made.
  writeFile((base_ + "/dest").toStdString(), "in the way");
  auto w = installWindows();
  w->Form1->DestDir->setText(base_ + "/dest");
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  w->Form1->BitBtn1->click();
  EXPECT_EQ(box.text,
            "There is a file named " + base_ + "/dest Please remove it and start the installer again");
  EXPECT_EQ(terminated_, 1);
  // The file in the way is left as it was.
  EXPECT_EQ(readFile((base_ + "/dest").toStdString()), "in the way");
}

// A damaged, incomplete or reordered distribution is found before anything
// is written: an existing installation stays exactly as it was.
TEST_F(InstallerTest, DamagedDistributionIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const std::vector<std::string>& volumes)> damage;
    QString named;  // the volume the message names
  } cases[] = {
      {"volume 2 cut inside a file",
       [](const auto& v) {
         // Volume 2 loses its last 100 bytes, cutting a file it holds.
         QFile v2(QString::fromStdString(v[1]));
         ASSERT_TRUE(v2.resize(v2.size() - 100));
       },
       "install.002"},
      {"the last volume swapped with volume 2",
       [](const auto& v) {
         // Three renames swap volume 2 with the last volume through a temporary name.
         ASSERT_TRUE(QFile::rename(QString::fromStdString(v[1]), QString::fromStdString(v[1] + ".x")));
         ASSERT_TRUE(QFile::rename(QString::fromStdString(v.back()), QString::fromStdString(v[1])));
         ASSERT_TRUE(QFile::rename(QString::fromStdString(v[1] + ".x"), QString::fromStdString(v.back())));
       },
       "install.003"},
      {"a later volume missing",
       [](const auto& v) { ASSERT_TRUE(QFile::remove(QString::fromStdString(v.back()))); },
       "install.004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds source and destination from scratch; removing src_ takes readme.rtf too,
    // which installWindows writes again.
    QDir(src_).removeRecursively();
    QDir(base_ + "/tree").removeRecursively();
    QDir(base_ + "/dest").removeRecursively();
    QDir().mkpath(src_);
    // The new installer's content differs from the old one's, so any copy onto the destination
    // would show.
    writeFile((src_ + "install").toStdString(), "new installer");
    writeFile((src_ + "readme.doc").toStdString(), "new doc");
    const auto volumes = makeDistribution(sampleTree());
    // Exactly four volumes, so v[1] is install.002 and v.back() is install.004.
    ASSERT_EQ(volumes.size(), 4u);
    c.damage(volumes);
    // An existing installation holding a file of the user's.
    const TreeImage before = {{"install", "old installer"}, {"tesmoide", "the installed IDE"}, {"mine.prg", "mine"}};
    QDir().mkpath(base_ + "/dest");
    for (const auto& [path, content] : before) writeFile((base_ + "/dest/").toStdString() + path, content);
    ASSERT_TRUE(QFileInfo::exists(base_ + "/dest/mine.prg"));

    // Reset so each case counts its own ending.
    terminated_ = 0;
    auto w = installWindows();
    w->Form1->DestDir->setText(base_ + "/dest");
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    w->Form1->BitBtn1->click();
    EXPECT_EQ(box.caption, "Error");
    EXPECT_TRUE(box.text.startsWith("The distribution cannot be installed, nothing was installed: "))
        << box.text.toStdString();
    EXPECT_NE(box.text.indexOf(c.named), -1) << box.text.toStdString();
    EXPECT_EQ(terminated_, 1);
    // The destination is left byte for byte as before, and no group was touched.
    EXPECT_EQ(readTree((base_ + "/dest").toStdString()), before);
    EXPECT_TRUE(macros_.empty());
  }
}

// The installer and the readme replace what is at the target, never
// writing through a symbolic or hard link to a file elsewhere.
TEST_F(InstallerTest, CopyOneFileNeverWritesThroughALink) {
  auto w = installWindows();
  writeFile((src_ + "x").toStdString(), "new content");
  writeFile((base_ + "/victim").toStdString(), "someone else's");
  // A symbolic link at the target points at a file elsewhere.
  ASSERT_EQ(::symlink((base_ + "/victim").toUtf8().constData(), (base_ + "/tmp/x").toUtf8().constData()), 0);
  // copyOneFile takes a source directory, a target directory and a file name.
  EXPECT_TRUE(w->Form1->copyOneFile(src_, base_ + "/tmp", "x"));
  EXPECT_EQ(readFile((base_ + "/victim").toStdString()), "someone else's");
  // The link is replaced by a regular file, and the linked-to file keeps its content.
  EXPECT_FALSE(QFileInfo(base_ + "/tmp/x").isSymLink());
  EXPECT_EQ(readFile((base_ + "/tmp/x").toStdString()), "new content");

  ASSERT_TRUE(QFile::remove(base_ + "/tmp/x"));
  // A hard link to the same file is at the target this time.
  ASSERT_EQ(::link((base_ + "/victim").toUtf8().constData(), (base_ + "/tmp/x").toUtf8().constData()), 0);
  EXPECT_TRUE(w->Form1->copyOneFile(src_, base_ + "/tmp", "x"));
  EXPECT_EQ(readFile((base_ + "/victim").toStdString()), "someone else's");
  EXPECT_EQ(readFile((base_ + "/tmp/x").toStdString()), "new content");
  // Only the copy is in tmp: no file is left beside it from the copying.
  EXPECT_EQ(readTree((base_ + "/tmp").toStdString()).size(), 1u) << "nothing left beside the copy";
}

TEST_F(InstallerTest, CopyOneFileReportsTheSourceForBothFailures) {
  auto w = installWindows();
  TForm1* f = w->Form1;
  SeenBox box;
  answerNextMessageBox(QMessageBox::Ok, &box);
  EXPECT_FALSE(f->copyOneFile(src_, base_ + "/tmp", "nothere"));
  // A read failure names the full source path.
  EXPECT_EQ(box.text, "Errore nella lettura di " + src_ + "nothere");
  EXPECT_EQ(box.caption, "Error");

  writeFile((src_ + "x").toStdString(), "data");
  answerNextMessageBox(QMessageBox::Ok, &box);
  // The source directory is given without its separator and the target directory does not exist;
  // the write failure still names the source, with the separator put back.
  EXPECT_FALSE(f->copyOneFile(src_.chopped(1), base_ + "/missing/dir", "x"));
  EXPECT_EQ(box.text, "Errore nella scrittura di " + src_ + "x");

  // Directories with or without a separator; copying a file onto itself
  // leaves it whole.
  EXPECT_TRUE(f->copyOneFile(src_.chopped(1), base_ + "/tmp", "x"));
  EXPECT_EQ(readFile((base_ + "/tmp/x").toStdString()), "data");
  const std::string big = patternContent(100000, 9);
  writeFile((src_ + "big").toStdString(), big);
  EXPECT_TRUE(f->copyOneFile(src_, base_ + "/tmp/", "big"));
  EXPECT_EQ(readFile((base_ + "/tmp/big").toStdString()), big);
  // Copying a file onto itself keeps all of its 100000 bytes.
  EXPECT_TRUE(f->copyOneFile(src_, src_, "big"));
  EXPECT_EQ(readFile((src_ + "big").toStdString()), big);
}

// The uninstall's copies of the program: the private directories made for
// them under `base`, each with the files it holds.
std::vector<QStringList> privateCopies(const QString& base) {
  std::vector<QStringList> out;
  // Hidden entries are included, so private directories whose names start with a dot are listed as
  // well.
  for (const QString& d : QDir(base).entryList({QString(kPrivateCopyDirectoryPrefix) + "*"}, QDir::Dirs | QDir::Hidden))
    out.push_back(QDir(base + "/" + d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  return out;
}

TEST_F(InstallerTest, UninstallRemovesGroupAndEntryAndHandsOverToAPrivateCopy) {
  {
    // Seeds the registry with an uninstall entry and a ".prg" association, so the test can tell
    // which keys the uninstall removes.
    RegistryStore store;
    TRegistry reg(store);
    reg.setRootKey(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kUninstallKey, true));
    reg.WriteString("Displayname", "Tesmo 1.0");
    reg.setRootKey(RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(".prg", true));
    reg.WriteString("", "tesmoprg");
  }
  // The manifest sits in the source directory, since the uninstall runs from the installed
  // directory; it records the installer.
  setup::InstallManifest::start(src_.toStdString()).recordFile("install");
  // Someone else's program waiting at the name the copy once had.
  writeFile((base_ + "/tmp/tuninst").toStdString(), "#!/bin/sh\necho planted\n");
  SeenBox question, noItem;
  answerNextMessageBox(QMessageBox::Ok, &question);
  answerNextMessageBox(QMessageBox::Ok, &noItem);
  InstallerEnvironment env = environment({"/uninstall"});
  const QString runtime = base_ + "/run";
  ASSERT_TRUE(QDir().mkpath(runtime));
  // The private directory is made under this runtime directory, as the path checks below show.
  env.runtimeDirectory = runtime;
  InstallerWindows w(env);
  w.Form1->show();
  EXPECT_EQ(question.text, "Are you sure you want to uninstall Tesmo V1.16?");
  EXPECT_EQ(noItem.text, "Unable to delete Instarro Pro from the group.");
  // The group is shown, the item deletion fails and the box for it appears, and then the group is
  // deleted.
  EXPECT_EQ(macros_, (std::vector<std::string>{"[showgroup(Tesmo V1.16,1)]\r\n", "[deleteItem(Instarro Pro)]\r\n",
                                               "[DeleteGroup(Tesmo V1.16)]\r\n"}));
  EXPECT_FALSE(RegistryStore().keyExists(RootKey::HKEY_LOCAL_MACHINE, kUninstallKey));
  // The uninstall entry goes, while the ".prg" association stays.
  EXPECT_TRUE(RegistryStore().keyExists(RootKey::HKEY_CLASSES_ROOT, ".prg"));
  EXPECT_EQ(terminated_, 1);
  ASSERT_EQ(started_.size(), 1u);
  const QString copy = started_[0].program;
  const QFileInfo dir(QFileInfo(copy).absolutePath());
  EXPECT_EQ(dir.absolutePath(), runtime);
  EXPECT_TRUE(dir.fileName().startsWith(kPrivateCopyDirectoryPrefix));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.absoluteFilePath()).constData(), &st), 0);
  // The private directory is open to its owner only (mode 0700).
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(QFileInfo(copy).fileName(), kPrivateCopyName);
  // The copy is started with "/f" and the installed directory, which selects the erase mode.
  EXPECT_EQ(started_[0].arguments, QStringList({"/f", src_}));
  EXPECT_EQ(readFile(copy.toStdString()), readFile((src_ + "install").toStdString()));
  EXPECT_TRUE(QFileInfo(copy).isExecutable());
  EXPECT_EQ(readFile((base_ + "/tmp/tuninst").toStdString()), "#!/bin/sh\necho planted\n");
  // One second is waited after the hand-over.
  EXPECT_EQ(slept_, 1000);

  // The copy, once it ends, takes its directory with it.
  InstallerEnvironment copyEnv = environment({"/f", src_});
  copyEnv.programFile = copy;
  // Acts as the copy ending: with the copy as programFile, the copy and its private directory are
  // removed.
  removeTemporaryCopyOfSelf(copyEnv);
  EXPECT_TRUE(privateCopies(runtime).empty());
}

TEST_F(InstallerTest, UninstallStartsNothingWhenTheCopyCannotBeMade) {
  setup::InstallManifest::start(src_.toStdString()).recordFile("install");
  SeenBox failure;
  answerUninstallUpTo(&failure);
  InstallerEnvironment env = environment({"/uninstall"});
  // The program file named does not exist, so the private copy cannot be made.
  env.programFile = src_ + "vanished";
  InstallerWindows w(env);
  w.Form1->show();
  EXPECT_EQ(failure.text, "couln`t copy installer");
  EXPECT_TRUE(started_.empty());
  // No private directory is left under tmp.
  EXPECT_TRUE(privateCopies(base_ + "/tmp").empty());
  EXPECT_EQ(terminated_, 1);
}

// The directory dialog's list: the ancestors, the directory, then its
// subdirectories (hidden ones and links to directories too, nothing else)
// by name without regard to case; "Create!" makes one inside it.
TEST_F(InstallerTest, DirectoryDialogListsAndMakesSubdirectories) {
  MemoryFileSystem fs;
  for (const char* d : {"/d/Beta", "/d/alpha", "/d/.hidden"}) fs.addDirectory(d);
  fs.addFile("/d/file", "x");
  fs.addLink("/d/link", "alpha");
  // A dangling link and a link to a file are not listed; a link to a directory is.
  fs.addLink("/d/dead", "nowhere");
  fs.addLink("/d/tofile", "file");
  TForm2 dialog(nullptr, fs);
  // The trailing separator is dropped: the directory is listed as "/d".
  dialog.DirectoryListBox1->setDirectory("/d/");
  const auto listed = [&] {
    QStringList paths;
    for (int i = 0; i < dialog.DirectoryListBox1->count(); ++i)
      paths << dialog.DirectoryListBox1->item(i)->data(Qt::UserRole).toString();
    return paths;
  };
  // Sorted without regard to case: ".hidden", "alpha", "Beta", "link".
  EXPECT_EQ(listed(), QStringList({"/", "/d", "/d/.hidden", "/d/alpha", "/d/Beta", "/d/link"}));
  dialog.Edit1->setText("New");
  dialog.BitBtn2->click();
  EXPECT_TRUE(fs.status("/d/New").isDirectory());
  EXPECT_EQ(listed(), QStringList({"/", "/d", "/d/.hidden", "/d/alpha", "/d/Beta", "/d/link", "/d/New"}));
  // A directory that is not there is not taken.
  dialog.DirectoryListBox1->setDirectory("/d/file");
  EXPECT_EQ(dialog.DirectoryListBox1->Directory(), "/d");
}

// The two single-file copies through a file system that fails where it is
// told: the copy is reported as failed, naming its source, and leaves the
// destination as it was, no half file and no new file beside it.
TEST_F(InstallerTest, AFailedCopyLeavesTheDestinationAsItWas) {
  MemoryFileSystem fs;
  InstallerEnvironment env = environment({});
  // Every file operation of the windows goes through the in-memory file system.
  env.fileSystem = &fs;
  // The readme is in the in-memory file system, so showing the window reports nothing.
  fs.addFile(toPath(src_ + "readme.rtf"), "{\\rtf1 Readme}");
  InstallerWindows w(env);
  w.Form1->show();
  const Path source = toPath(src_ + "install");
  const Path target = "/dest/install";
  const std::string program = patternContent(100000, 4);
  const struct {
    const char* what;
    std::function<void()> fault;
    const char* text;
  } cases[] = {
      {"unreadable source", [&] { fs.fail(FsOp::Read, source, EACCES); }, "Errore nella lettura di "},
      {"no space", [&] { fs.fail(FsOp::Write, target, ENOSPC); }, "Errore nella scrittura di "},
      {"disk full half way", [&] { fs.cutWrites(target, 50000); }, "Errore nella scrittura di "},
      {"failed flush", [&] { fs.fail(FsOp::Sync, target, EIO); }, "Errore nella scrittura di "},
      {"failed rename", [&] { fs.fail(FsOp::Rename, target, EXDEV); }, "Errore nella scrittura di "},
      {"no permission", [&] { fs.fail(FsOp::Create, target, EACCES); }, "Errore nella scrittura di "},
  };
  for (const auto& c : cases) {
    // Faults are cleared and both files put back before each case.
    fs.clearFaults();
    fs.addFile(source, program);
    fs.addFile(target, "the installed one");
    // Every path before the fault, compared afterwards to show that no temporary file stays
    // behind.
    const std::vector<std::string> before = fs.paths();
    c.fault();
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    EXPECT_FALSE(w.Form1->copyOneFile(src_, "/dest", "install")) << c.what;
    EXPECT_EQ(box.text, c.text + src_ + "install") << c.what;
    EXPECT_EQ(fs.contents(target), "the installed one") << c.what;
    EXPECT_EQ(fs.paths(), before) << c.what;
  }
  fs.clearFaults();
  // With no faults the same copy replaces the target completely.
  EXPECT_TRUE(w.Form1->copyOneFile(src_, "/dest", "install"));
  EXPECT_EQ(fs.contents(target), program);
}

// The uninstall's private copy of the program, failing at each step: no
// half copy and no private directory stay, and nothing is started.
TEST_F(InstallerTest, AFailedPrivateCopyLeavesNothingAndStartsNothing) {
  const struct {
    const char* what;
    FsOp op;
    int error;
    // True when the fault is put on the program file alone rather than on every path.
    bool programOnly;
  } cases[] = {
      {"unreadable program", FsOp::Read, EIO, true},
      {"no private directory", FsOp::MakeDirectory, EACCES, false},
      {"exclusive create refused", FsOp::Create, EEXIST, false},
      {"no space", FsOp::Write, ENOSPC, false},
      {"failed flush", FsOp::Sync, EIO, false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.addFile(toPath(src_ + "install"), "#!/bin/sh\necho installer\n");
    // The manifest is written in the in-memory file system, beside the program.
    setup::InstallManifest::start(src_.toStdString(), fs).recordFile("install");
    fs.addDirectory(toPath(base_ + "/tmp"));
    const std::vector<std::string> before = fs.paths();
    // The program alone, or every path: the copy's own names are made on
    // the way.
    fs.fail(c.op, c.programOnly ? toPath(src_ + "install") : Path(), c.error);
    SeenBox failure;
    answerUninstallUpTo(&failure);
    InstallerEnvironment env = environment({"/uninstall"});
    env.fileSystem = &fs;
    // Cleared for each case, so a start from an earlier one cannot hide this one's.
    started_.clear();
    InstallerWindows w(env);
    w.Form1->show();
    EXPECT_EQ(failure.text, "couln`t copy installer") << c.what;
    EXPECT_TRUE(started_.empty()) << c.what;
    // Cleared before listing, so the listing itself is not failed by the fault.
    fs.clearFaults();
    // Nothing stays from the failed copy: no file and no private directory.
    EXPECT_EQ(fs.paths(), before) << c.what;
  }
}

TEST_F(InstallerTest, UninstallWithoutAManifestErasesNothingAndSaysSo) {
  writeFile((src_ + "letter.doc").toStdString(), "mine");
  SeenBox said;
  answerUninstallUpTo(&said);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  // Names the directory without its trailing separator; what follows the colon is the reason
  // given.
  EXPECT_TRUE(said.text.startsWith("Nothing was erased in " + src_.chopped(1) + ": ")) << said.text.toStdString();
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(privateCopies(base_ + "/tmp").empty());
  // The user's file is kept.
  EXPECT_EQ(readFile((src_ + "letter.doc").toStdString()), "mine");
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, UninstallCancelledChangesNothingAndEnds) {
  // Only the question is answered: Cancel, and no further box appears.
  answerNextMessageBox(QMessageBox::Cancel);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(macros_.empty());
  EXPECT_TRUE(privateCopies(base_ + "/tmp").empty());
}

TEST_F(InstallerTest, UninstallRemovesACopyThatCouldNotStart) {
  setup::InstallManifest::start(src_.toStdString()).recordFile("install");
  // The start of the copy fails, so the uninstall must remove the copy it made.
  startSucceeds_ = false;
  answerNextMessageBox(QMessageBox::Ok);
  answerNextMessageBox(QMessageBox::Ok);  // no item "Instarro Pro"
  SeenBox noEntry;
  answerNextMessageBox(QMessageBox::Ok, &noEntry);
  InstallerWindows w(environment({"/uninstall"}));
  w.Form1->show();
  // The start was tried once.
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_TRUE(privateCopies(base_ + "/tmp").empty());
  // After the failed start, this third box is the one the test checks.
  EXPECT_EQ(noEntry.text, "couldnt remove uninstall entry");
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, EraseModeAsksThenRemovesWhatThePackageInstalled) {
  const QString target = base_ + "/installed dir";
  QDir().mkpath(target + "/extra");
  const std::string t = target.toStdString();
  {
    // A manifest recording the created destination, two files and the "extra" directory.
    setup::InstallManifest m = setup::InstallManifest::start(t);
    m.recordDestinationCreated();
    for (const char* f : {"tesmoide", "extra/snd2wav"}) {
      writeFile(t + "/" + f, "package");
      m.recordFile(f);
    }
    m.recordDirectory("extra");
  }
  // A file the package did not install, which the erase must keep.
  writeFile(t + "/mine.prg", "user's");
  SeenBox question, done;
  answerNextMessageBox(QMessageBox::Ok, &question);
  answerNextMessageBox(QMessageBox::Ok, &done);
  // Erase mode with a trailing separator; the question names the directory without it.
  InstallerWindows w(environment({"/f", target + "/"}));
  w.Form1->show();
  // One second is waited before asking.
  EXPECT_EQ(slept_, 1000);
  EXPECT_EQ(question.text, "Are you sure you want erase the directory : " + target + " ?");
  EXPECT_EQ(question.caption, "Confirm");
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(done.text, QString("Uninstall complete, please e-mail us at ") + kSupportAddress +
                           " to obtain a newer version...\n\n1 file that the package did not install was kept in " +
                           target);
  // Only the user's file remains: the package files and "extra" are gone, and the destination
  // stays because it still holds mine.prg.
  EXPECT_EQ(readTree(t), (TreeImage{{"mine.prg", "user's"}}));
  EXPECT_EQ(terminated_, 1);
}

TEST_F(InstallerTest, EraseModeCancelledKeepsTheWindowOpen) {
  const QString target = base_ + "/installed";
  QDir().mkpath(target);
  setup::InstallManifest::start(target.toStdString()).recordDestinationCreated();
  // Cancel at the question: nothing is erased and the program keeps running.
  answerNextMessageBox(QMessageBox::Cancel);
  InstallerWindows w(environment({"/f", target}));
  w.Form1->show();
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(w.Form1->isVisible());
  // In erase mode the readme is not loaded.
  EXPECT_TRUE(w.Form1->RichEdit1->toPlainText().isEmpty());
  EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(InstallerTest, EraseModeRefusesDangerousDirectoriesWithoutAsking) {
  writeFile((base_ + "/plain").toStdString(), "x");
  QFile::link(base_ + "/src", base_ + "/link");
  // Refused: empty, root, home in two spellings, base_, a plain file, a link to a directory in
  // several spellings, an absent directory, a relative path and a path through "..".
  const QString refused[] = {"", "/", home_, home_ + "/", base_, base_ + "/plain", base_ + "/link", base_ + "/link/",
                             base_ + "/link/.", base_ + "//link//", base_ + "/absent", "relative/dir",
                             home_ + "/../home"};
  for (const QString& dir : refused) {
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    // For an empty directory only "/f" is passed.
    InstallerWindows w(environment(dir.isEmpty() ? QStringList{"/f"} : QStringList{"/f", dir}));
    w.Form1->show();
    EXPECT_TRUE(box.text.contains("cannot be erased")) << dir.toStdString() << ": " << box.text.toStdString();
    EXPECT_TRUE(started_.empty()) << dir.toStdString();
    // A refusal never ends the program.
    EXPECT_EQ(terminated_, 0);
  }
}

TEST_F(InstallerTest, TheTemporaryCopyRemovesOnlyItself) {
  InstallerEnvironment env = environment({});
  // A programFile that is not in a private directory is left in place.
  removeTemporaryCopyOfSelf(env);
  EXPECT_TRUE(QFile::exists(src_ + "install"));
  // A file of the copy's name outside a private directory is not ours.
  writeFile((base_ + "/tmp/tuninst").toStdString(), "copy");
  // The copy's file name alone, outside a private directory, is not enough for removal.
  env.programFile = base_ + "/tmp/tuninst";
  removeTemporaryCopyOfSelf(env);
  EXPECT_TRUE(QFile::exists(base_ + "/tmp/tuninst"));
  // A private directory that holds more than the copy stays.
  env.programFile = src_ + "install";
  // Returns the copy's path, empty when the copy could not be made.
  const QString copy = makePrivateCopyOfSelf(env);
  ASSERT_FALSE(copy.isEmpty());
  writeFile((QFileInfo(copy).absolutePath() + "/other").toStdString(), "x");
  env.programFile = copy;
  removeTemporaryCopyOfSelf(env);
  EXPECT_FALSE(QFile::exists(copy));
  // The copy itself is removed, but its directory stays while it holds "other".
  EXPECT_EQ(privateCopies(base_ + "/tmp"), (std::vector<QStringList>{{"other"}}));
}

}  // namespace
}  // namespace tesmo::install
