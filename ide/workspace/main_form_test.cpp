// The IDE's first start and its main window, driven through the real windows.
#include "ide/workspace/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ide/editing/search_dialog.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/compile_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/about_box.h"
#include "ide/workspace/ide_windows.h"
#include "platform/command_guard.h"
#include "platform/memory_file_system.h"
#include "tests/support/modal.h"

namespace tesmo::ide {
namespace {

using test::answerNextMessageBox;
using test::SeenBox;

// Each test gets a fresh temporary directory as the IDE directory; the trailing slash matters
// because paths are built by appending names such as "TesmoIDE.pfs" and "TMREF.HLP".
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes raised by the IDE are expected to carry this title as their caption, as the
    // settings-failure test checks.
    setApplicationTitle("TesmoIDE");
    ASSERT_TRUE(dir_.isValid());
    ideDir_ = dir_.path() + "/";
  }
  // Every answer queued with onNextModal or answerNextMessageBox must have been used by the end of
  // the test.
  void TearDown() override { test::expectAllModalsAnswered(); }
  QTemporaryDir dir_;
  QString ideDir_;
};

// The commands enabled on a first start, by objectName; all others are off.
TEST_F(MainFormTest, FirstStartShowsTheEmptyWorkspaceAndWritesDefaultSettings) {
  // With no file system given, the windows read and write the real temporary directory.
  IdeWindows w(ideDir_);
  TForm1* f = w.Form1;
  f->show();
  // 640 by 440 is the size the first start gives the window; compare the 386 by 264 kept when the
  // settings cannot be read.
  EXPECT_EQ(f->windowTitle(), "Tesmo 1.17");
  EXPECT_EQ(f->frameGeometry().size(), QSize(640, 440));
  // With no project there are no pages, so the page control stays hidden and PageCount is zero.
  EXPECT_FALSE(f->PageControl1->isVisible());
  EXPECT_EQ(f->PageCount(), 0);
  // Panel 0 holds the caret as line : column, panel 1 the typing mode, and panel 2 is empty.
  EXPECT_EQ(f->statusText(0), "1 : 1");
  EXPECT_EQ(f->statusText(1), "Insert");
  EXPECT_EQ(f->statusText(2), "");
  EXPECT_EQ(f->ideDirectory(), ideDir_);
  EXPECT_EQ(f->helpFile(), ideDir_ + "TMREF.HLP");

  // SpeedButton1 is a tool button, not an action; the set serves both loops below.
  const QSet<QString> enabled = {"New1",         "Open1",       "Exit1",  "Preferences1",
                                 "HelpSummary1", "HelpTopics1", "About2", "SpeedButton1"};
  for (QAction* a : f->findChildren<QAction*>()) {
    // Separators, unnamed actions and the actions that stand for submenus such as File1 are not
    // commands, so they are skipped.
    if (a->isSeparator() || a->objectName().isEmpty() || a->menu()) continue;
    EXPECT_EQ(a->isEnabled(), enabled.contains(a->objectName())) << a->objectName().toStdString();
  }
  // The tool buttons must follow the same rule as the menu items they stand beside.
  for (QToolButton* b : f->Panel1->findChildren<QToolButton*>())
    EXPECT_EQ(b->isEnabled(), enabled.contains(b->objectName())) << b->objectName().toStdString();

  QFile pfs(ideDir_ + "TesmoIDE.pfs");
  ASSERT_TRUE(pfs.open(QIODevice::ReadOnly));
  auto d = defaultSettings().encode();
  // The settings file must hold exactly the 36 encoded bytes of the defaults, written on the first
  // start.
  EXPECT_EQ(pfs.readAll(), QByteArray(reinterpret_cast<const char*>(d.data()), 36));
}

// Five bytes are too few for the 36-byte record, so reading stops with "Read beyond end of file"
// and the defaults are not put in force.
TEST_F(MainFormTest, SettingsFailureIsShownAndTheWindowKeepsItsDesignedSize) {
  QFile pfs(ideDir_ + "TesmoIDE.pfs");
  ASSERT_TRUE(pfs.open(QIODevice::WriteOnly));
  pfs.write("short");
  pfs.close();
  IdeWindows w(ideDir_);
  SeenBox box;
  // The answer is queued before show() because the box is raised while the window is being shown.
  answerNextMessageBox(QMessageBox::Ok, &box);
  w.Form1->show();
  EXPECT_EQ(box.caption, "TesmoIDE");
  EXPECT_EQ(box.text, "Read beyond end of file");
  EXPECT_EQ(w.Form1->frameGeometry().size(), QSize(386, 264));
  EXPECT_FALSE(w.Form1->acceptDrops());
}

// The key column is compared with QKeySequence::toString(); an empty string means the item has no
// shortcut.
TEST_F(MainFormTest, MenuHasEveryItemWithItsCaptionAndShortcut) {
  IdeWindows w(ideDir_);
  const struct {
    const char* menu;
    const char* item;
    const char* caption;
    const char* key;
  } items[] = {
      {"File1", "New1", "&New Project", ""},
      {"File1", "Open1", "&Open Project...", ""},
      {"File1", "Save1", "&Save Project", ""},
      {"File1", "SaveAs1", "Save Project &As...", ""},
      {"File1", "Compile1", "&Compile...", "F9"},
      {"File1", "Exit1", "E&xit", ""},
      {"Edit1", "Cut1", "Cut", "Ctrl+X"},
      {"Edit1", "Copy1", "Copy", "Ctrl+C"},
      {"Edit1", "Paste1", "Paste", "Ctrl+V"},
      {"search1", "Find1", "&Find...", "Shift+F3"},
      {"search1", "FindNext1", "Find &Next", "F3"},
      {"search1", "Replace1", "&Replace...", "F4"},
      {"Source1", "NewSource1", "&New Source", ""},
      {"Source1", "AddSource1", "&Load Source...", ""},
      {"Source1", "RemoveSource1", "&Remove Source", ""},
      {"Source1", "RenameSource2", "Rena&me...", ""},
      {"Help1", "Preferences1", "&Preferences", ""},
      {"Help2", "HelpSummary1", "&Tesmo Reference", ""},
      {"Help2", "HelpTopics1", "&Help Topics", "F1"},
      {"Help2", "About2", "&About...", ""},
  };
  for (const auto& i : items) {
    QMenu* menu = w.Form1->findChild<QMenu*>(i.menu);
    ASSERT_TRUE(menu) << i.menu;
    QAction* found = nullptr;
    // The loop does not break, so if two actions shared a name the last one would be checked.
    for (QAction* a : menu->actions())
      if (a->objectName() == i.item) found = a;
    ASSERT_TRUE(found) << i.item << " not in " << i.menu;
    EXPECT_EQ(found->text(), i.caption);
    EXPECT_EQ(found->shortcut().toString(), i.key) << i.item;
  }
  // The menus in their order, with their captions; separators where the table has them.
  QStringList titles;
  // The menu bar's actions are the top-level menus, in order; "&" marks the accelerator letter.
  for (QAction* a : w.Form1->MainMenu1->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Search", "Sou&rce", "&Options", "&Help"}));
  QStringList file;
  // Separators are written as "-" so that their places in the File menu are compared as well.
  for (QAction* a : w.Form1->File1->actions()) file << (a->isSeparator() ? "-" : a->objectName());
  EXPECT_EQ(file, QStringList({"New1", "-", "Open1", "Save1", "SaveAs1", "-", "Compile1", "-", "Exit1"}));
}

// All buttons sit 4 pixels from the panel's top and are 25 pixels high, inside the 34-pixel panel.
TEST_F(MainFormTest, ToolButtonsHaveTheirPlacesSizesAndHints) {
  IdeWindows w(ideDir_);
  const struct {
    const char* name;
    int left;
    int width;
    const char* hint;
  } buttons[] = {
      {"SpeedButton1", 8, 25, "Open Tesmo Project"}, {"SpeedButton2", 32, 27, "Save Tesmo Project"},
      {"SpeedButton4", 63, 27, "Load Source"},       {"SpeedButton5", 89, 25, "Remove Source"},
      {"SpeedButton6", 113, 25, "New source"},       {"SpeedButton3", 149, 25, "Compile"},
      {"SpeedButton7", 185, 25, "Search"},           {"SpeedButton8", 209, 25, "Replace"},
  };
  for (const auto& b : buttons) {
    auto* t = w.Form1->Panel1->findChild<QToolButton*>(b.name);
    ASSERT_TRUE(t) << b.name;
    EXPECT_EQ(t->geometry(), QRect(b.left, 4, b.width, 25)) << b.name;
    EXPECT_EQ(t->toolTip(), b.hint);
    EXPECT_TRUE(t->autoRaise());
    // An icon that renders null at 16 by 16 would leave an empty button.
    EXPECT_FALSE(t->icon().pixmap(16, 16).isNull()) << b.name;
  }
  EXPECT_EQ(w.Form1->Panel1->height(), 34);
}

// Records the regions painted in the widgets it watches.
class PaintRecorder : public QObject {
 public:
  // Several widgets can be watched at once; each paint event they receive is recorded under its
  // own object.
  void watch(QWidget* w) { w->installEventFilter(this); }
  // Union of every region painted since watching began, per watched object; an object that is
  // never painted has no entry.
  QMap<QObject*, QRegion> painted;

 protected:
  // Returning false lets every paint go through, so recording does not change what is drawn.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted[o] += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

// A key draws the editor and the status panel it changes again; the menu,
// the tool buttons and the rest of the window are left as they are.
TEST_F(MainFormTest, AKeyRepaintsTheStatusPanelsNotTheWholeWindow) {
  IdeWindows w(ideDir_);
  TForm1* f = w.Form1;
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  // Marking the project as existing lets a source page be added without going through the New
  // Project dialogs.
  f->workspace().setProjectExists(true);
  f->AddSourcePage("src0");
  TRichEdit* e = f->Sources[0].Editor;
  e->setPlainText("first line\nsecond line");
  f->ActivatePage(0);
  e->setFocus();
  // Pending events are flushed before the recorder is installed, so the paints from opening the
  // page are not counted.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  PaintRecorder rec;
  rec.watch(f);
  rec.watch(f->MainMenu1);
  rec.watch(f->Panel1);
  for (QToolButton* b : f->Panel1->findChildren<QToolButton*>()) rec.watch(b);
  // Typing one character moves the caret from 1 : 1 to 1 : 2, which changes panel 0 of the status
  // bar.
  QTest::keyClick(e, Qt::Key_X);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  EXPECT_EQ(f->statusText(0), "1 : 2");
  // The status bar's rectangle in the main window's own coordinates, matching the regions of the
  // window's paint events.
  const QRect statusBar(f->StatusBar1->mapTo(f, QPoint(0, 0)), f->StatusBar1->size());
  // Whatever is left after removing the status bar was painted elsewhere in the window.
  EXPECT_TRUE((rec.painted.value(f) - QRegion(statusBar)).isEmpty()) << "the main window was painted outside its status bar";
  // Only the main window may appear in the map: the menu bar, the panel and the tool buttons must
  // not be painted at all; the editor is not watched.
  for (QObject* o : rec.painted.keys())
    EXPECT_TRUE(o == f) << o->objectName().toStdString() << " was painted";
}

TEST_F(MainFormTest, AboutBoxShowsTheVersionOnTwoLines) {
  IdeWindows w(ideDir_);
  w.Form1->show();
  QString version;
  // The handler runs while the About box is modal: it reads the label and clicks OK so that
  // trigger() can return.
  test::onNextModal([&](QWidget* box) {
    EXPECT_EQ(box->windowTitle(), "About");
    version = box->findChild<QLabel*>("Version")->text();
    test::clickButton(box, "OKButton");
  });
  w.Form1->About2->trigger();
  // The line break puts the version and the date on separate lines of the label.
  EXPECT_EQ(version, "Version 1.17\n11/23/97");
}

TEST_F(MainFormTest, WindowsAreCreatedOnceWithTheirCaptions) {
  IdeWindows w(ideDir_);
  const struct {
    QWidget* window;
    const char* caption;
  } windows[] = {
      {w.Form1, "Tesmo 1.17"}, {w.Form2, "Request"}, {w.InputForm, "Input"}, {w.Preferences, "Preferences"},
      {w.Search, "Search"},    {w.Replace, "Replace"}, {w.AboutBox, "About"},
  };
  // The windows are made by the IdeWindows constructor, so their captions are set before any is
  // shown.
  for (const auto& x : windows) EXPECT_EQ(x.window->windowTitle(), x.caption);
  EXPECT_EQ(w.Form6->windowTitle(), "Tesmo Compiler");
  // The question window stays hidden until something asks a question.
  EXPECT_FALSE(w.Form2->isVisible());
}

TEST_F(MainFormTest, ExitWithNothingModifiedClosesWithoutAQuestion) {
  IdeWindows w(ideDir_);
  w.Form1->show();
  // Exit with nothing modified closes the window without raising a modal.
  w.Form1->Exit1->trigger();
  EXPECT_FALSE(w.Form1->isVisible());
  EXPECT_EQ(test::pendingModals(), 0);
}

// Closing the window with a modified source asks about it: Cancel keeps the
// window open, Yes saves and closes, No closes without saving.
TEST_F(MainFormTest, ClosingWithAModifiedSourceAsksFirst) {
  // BitBtn3, BitBtn1 and BitBtn2 answer Cancel, Yes and No, as the Enter test's table of results
  // shows.
  const struct {
    const char* button;
    bool closes;
    bool saved;
  } cases[] = {{"BitBtn3", false, false}, {"BitBtn1", true, true}, {"BitBtn2", true, false}};
  QTemporaryDir project;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts without main.prg, so the file's presence afterwards shows whether that case
    // saved.
    QFile::remove(project.filePath("main.prg"));
    IdeWindows w(ideDir_);
    TForm1* f = w.Form1;
    f->show();
    f->workspace().setProjectExists(true);
    // The source is saved beside the project file, as main.prg in the same directory.
    f->workspace().setProjectFileName(project.filePath("demo.tpj"));
    f->AddSourcePage("main");
    f->Sources[0].Editor->setPlainText("play hello");
    // The source is marked modified so that closing has a change to ask about.
    f->Sources[0].Editor->document()->setModified(true);
    QString question;
    test::onNextModal([&](QWidget* box) {
      EXPECT_EQ(box, w.Form2);
      question = w.Form2->Label1->text();
      test::clickButton(box, c.button);
    });
    f->close();
    // The question names the source by its page caption, without the .prg extension.
    EXPECT_EQ(question, "Save changes to \"main\" ?");
    EXPECT_EQ(f->isVisible(), !c.closes);
    EXPECT_EQ(QFile::exists(project.filePath("main.prg")), c.saved);
  }
}

// The window and its commands reach every file through the file system they
// were given: a whole session (settings, opening, a save the disk refuses,
// a save that succeeds) runs in memory and leaves the disk alone.
TEST_F(MainFormTest, ASessionReadsAndWritesOnlyThroughTheGivenFileSystem) {
  // These directories are never created on disk; they exist only in the memory file system.
  const QString ide = dir_.path() + "/ide/";
  const QString project = dir_.path() + "/project/";
  // Converts a Qt path into the file system's Path type.
  const auto mem = [](const QString& path) { return Path(path.toStdString()); };
  MemoryFileSystem files;
  files.addDirectory(mem(ide));
  files.addFile(mem(project + "main.prg"), "play hello\r\n");
  TProjectRecord r;
  // A 'T','P' signature and one named slot make the record a project with the single source main.
  r.Signature = {'T', 'P'};
  r.SourceCount = 1;
  r.setSlotName(0, "main");
  writeProjectRecord(files, mem(project + "demo.tpj"), r);

  {
    IdeWindows w(ide, files);
    TForm1* f = w.Form1;
    f->show();
    auto d = defaultSettings().encode();
    // Showing the window writes the default settings into the memory file system, byte for byte.
    EXPECT_EQ(files.contents(mem(ide + "TesmoIDE.pfs")), std::string(d.begin(), d.end()));

    f->OpenProjectDirect(project + "demo.tpj");
    ASSERT_EQ(f->PageCount(), 1);
    // The CR LF line end on disk reaches the editor as a single "\n".
    EXPECT_EQ(f->Sources[0].Editor->toPlainText(), "play hello\n");
    f->Sources[0].Editor->setPlainText("play goodbye");
    f->Sources[0].Editor->document()->setModified(true);

    // Creating main.prg is made to fail with ENOSPC, which the IDE reports as "Cannot create file"
    // followed by the path.
    files.fail(FsOp::Create, mem(project + "main.prg"), ENOSPC);
    SeenBox refused;
    answerNextMessageBox(QMessageBox::Ok, &refused);
    f->Save1->trigger();
    EXPECT_EQ(refused.text, "Cannot create file " + project + "main.prg");
    // A refused save keeps the modified flag and leaves the old contents in place.
    EXPECT_TRUE(f->Sources[0].Editor->document()->isModified());
    EXPECT_EQ(files.contents(mem(project + "main.prg")), "play hello\r\n");

    files.clearFaults();
    f->Save1->trigger();
    EXPECT_FALSE(f->Sources[0].Editor->document()->isModified());
    // "play goodbye" has no line breaks, so the file gets no CR LF.
    EXPECT_EQ(files.contents(mem(project + "main.prg")), "play goodbye");
  }
  // An empty temporary directory proves that no part of the session touched the disk.
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

// In every window with several buttons Enter presses the button that has
// the focus, whichever is the window's first or default one.
TEST_F(MainFormTest, EnterPressesTheFocusedButtonInEveryWindowWithSeveral) {
  IdeWindows w(ideDir_);
  struct Case {
    QDialog* window;
    const char* button;
    int result;
  };
  // Preferences is listed only with BitBtn3, for which exec() returns 0.
  const Case cases[] = {
      {w.Form2, "BitBtn1", mrYes},       {w.Form2, "BitBtn2", mrNo},        {w.Form2, "BitBtn3", mrCancel},
      {w.Search, "BitBtn1", mrOk},       {w.Search, "BitBtn3", mrCancel},   {w.Replace, "BitBtn1", mrOk},
      {w.Replace, "BitBtn3", mrCancel},  {w.InputForm, "BitBtn1", mrOk},    {w.InputForm, "BitBtn3", mrCancel},
      {w.Form6, "BitBtn1", mrOk},        {w.Form6, "BitBtn2", mrCancel},    {w.Preferences, "BitBtn3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString() + " " + c.button);
    // The flag is cleared for each case so that one case's click cannot carry into the next.
    w.Form6->RunTmxClicked = false;
    test::onNextModal([&c](QWidget* d) {
      auto* b = test::child<QPushButton>(d, c.button);
      b->setFocus();
      QTest::keyClick(b, Qt::Key_Return);
      // If Enter did not close the dialog, it is closed by its frame so that exec() still returns
      // and the wrong result shows up in the check.
      if (d->isVisible()) test::closeByFrame(d);
    });
    EXPECT_EQ(c.window->exec(), c.result);
    if (c.window == w.Form6) {
      // Form6 sets RunTmxClicked exactly when its Cancel button, BitBtn2, is pressed.
      EXPECT_EQ(w.Form6->RunTmxClicked, c.result == mrCancel);
    }
  }
}

}  // namespace
}  // namespace tesmo::ide
