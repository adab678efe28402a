// The compile command and the executer run with the real stand-in TMC and
// TMX, started as processes from an IDE directory that holds them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "ide/workspace/settings_change.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/compile_form.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"
#include "tests/support/modal.h"

namespace tesmo::ide {
namespace {

// Runs the IDE's compile button end to end against real TMC and TMX processes, linked from
// kStandinDirectory into a temporary IDE directory. SetUp builds that directory, a project
// directory and a shown main window. It also points TERMINAL at a fake terminal that writes its
// commands to terminalLog_. Each test writes pages with source(), which saves them as .prg files
// that TMC reads, and then clicks compile(). TearDown fails on any unanswered modal before the
// windows are destroyed, then clears the environment.
const QString kStandinDirectory = TESMO_BIN_DIR;
const char kFakeTerminal[] = TESMO_FAKE_TERMINAL;

class CompileStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setApplicationTitle("TesmoIDE");
    ::setenv("TESMO_STANDIN_FAST", "1", 1);
    ASSERT_TRUE(dir_.isValid());
    // TMX runs in a "terminal" that logs how it was asked to and has no window.
    terminalLog_ = dir_.path() + "/terminal.log";
    ::setenv("TERMINAL", kFakeTerminal, 1);
    ::setenv("TESMO_FAKE_TERMINAL_LOG", QFile::encodeName(terminalLog_).constData(), 1);
    // The IDE directory holds its own settings file, and TMC and TMX as
    // links to the stand-ins.
    const QString ideDir = dir_.path() + "/ide/";
    projDir_ = dir_.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(ideDir));
    ASSERT_TRUE(QDir().mkpath(projDir_));
    // The files are symbolic links rather than copies; the streamed name tells which of the two
    // links failed.
    for (const char* program : {"TMC", "TMX"})
      ASSERT_TRUE(QFile::link(kStandinDirectory + program, ideDir + program)) << program;
    windows_ = std::make_unique<IdeWindows>(ideDir);
    f = windows_->Form1;
    f->show();
    changeSettings(*f, [&](Settings& s) { s.autoSaveAll = false; });
    f->workspace().setProjectExists(true);
    f->workspace().setProjectFileName(projDir_ + "/demo.tpj");
  }
  void TearDown() override {
    test::expectAllModalsAnswered();
    windows_.reset();
    ::unsetenv("TESMO_STANDIN_FAST");
    ::unsetenv("TERMINAL");
    ::unsetenv("TESMO_FAKE_TERMINAL_LOG");
  }

  // A page whose text is also the source file TMC reads.
  void source(int i, const QString& name, const QString& text) {
    // A page is appended only when i equals the page count, so pages must be written in index
    // order, 0 before 1.
    if (i == f->PageCount()) f->AddSourcePage(name);
    f->Sources[i].Editor->setPlainText(text);
    f->SavePageText(i, projDir_ + "/" + name + ".prg");
  }

  void compile() {
    f->SpeedButton3->click();
    // The button is enabled again and Form6 is hidden, which shows the whole run finished inside
    // click().
    EXPECT_TRUE(f->SpeedButton3->isEnabled());
    EXPECT_FALSE(f->Form6->isVisible());
  }

  QTemporaryDir dir_;
  QString projDir_;
  QString terminalLog_;
  std::unique_ptr<IdeWindows> windows_;
  TForm1* f = nullptr;
};

TEST_F(CompileStandinTest, FailingLineIsMarkedThenACleanCompileRunsTmxAndShowsItsFailure) {
  source(0, "main", "play hello\nhangup\n");
  source(1, "menu", "menu 1\n  goto start #!error Undefined label start\nmenu 3\n");
  compile();
  ASSERT_TRUE(f->workspace().errorMark().Present);
  EXPECT_EQ(f->workspace().errorMark().Source, 1);
  EXPECT_EQ(f->workspace().errorMark().Start, 7);
  EXPECT_EQ(f->CurrentPage(), 1);
  EXPECT_EQ(f->statusText(2), "LINE 2: Undefined label start");
  // This clears the mark so the next compile starts without one, and the Present check after it is
  // about that compile alone.
  f->ClearErrorMark();

  source(1, "menu", "menu 1\n#!tmxfail No voice card found\nmenu 3\n");
  changeSettings(*f, [&](Settings& s) {
    s.closeCompileWindow = true;
    s.runExecuterAfterCompile = true;
  });
  // The handler is registered before the click because the executer report opens modally while
  // compile() runs.
  test::onNextModal([this](QWidget* w) {
    EXPECT_EQ(w, f->Form7);
    EXPECT_EQ(w->windowTitle(), "EXECUTER error report:");
    EXPECT_EQ(f->Form7->Label1->text(), "No voice card found");
    test::clickButton(w, "BitBtn1");
  });
  compile();
  EXPECT_FALSE(f->workspace().errorMark().Present);
  EXPECT_TRUE(f->isEnabled());
  // After the run, no report or progress file is left in the project directory.
  for (const char* left : {"progress.000", "tmc.rep", "tmx.rep"})
    EXPECT_FALSE(QFile::exists(projDir_ + "/" + left)) << left;
  QFile log(terminalLog_);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The terminal is asked once for a title and once to run TMX from the IDE directory, passing the
  // main page's name.
  EXPECT_EQ(log.readAll(), "title tmx\nrun " + QFile::encodeName(dir_.path()) + "/ide/TMX -w -d main\n");
}

}  // namespace
}  // namespace tesmo::ide
