// The compile command and the executer run, driven through the real windows
// with a scripted TMC and TMX in place of the programs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ide/workspace/settings_change.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/compile_form.h"
#include "ide/toolchain/fake_program_runner.h"
#include "ide/toolchain/report_record.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"
#include "platform/io_error.h"
#include "tests/support/modal.h"

namespace tesmo::ide {
namespace {

namespace fs = std::filesystem;
using test::answerNextMessageBox;
using test::onNextModal;
using test::SeenBox;

// Hands out the fixture's scripted programs: the first runner made is TMC's,
// the second TMX's. The fixture keeps them, so a test reads what they were
// asked to do after the command has dropped its runner.
class Forwarder : public ProgramRunner {
 public:
  explicit Forwarder(FakeProgramRunner* to) : to_(to) {}
  void start(const std::string& file, const std::vector<std::string>& args, const std::string& dir) override {
    to_->start(file, args, dir);
  }
  bool hasEnded() override { return to_->hasEnded(); }
  void stop() override { to_->stop(); }
  int exitStatus() override { return to_->exitStatus(); }

 private:
  FakeProgramRunner* to_;
};

TReportRecord report(uint16_t status, uint16_t source, int32_t line, std::string message) {
  TReportRecord r;
  r.Status = status;
  r.SourceIndex = source;
  r.LineNumber = line;
  r.Messages[0] = std::move(message);
  return r;
}

TReportRecord summary() {
  TReportRecord r;
  r.Status = 1;
  r.Messages = {"Sources: 2", "Lines: 7", "Bytes: 60", "Debug information: yes"};
  return r;
}

void writeBytes(const std::string& path, size_t n) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(n, 'x');
}

// Which answer the summary window gets.
enum class Summary { None, Ok, RunTmx, CloseBox };

class CompileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setApplicationTitle("TesmoIDE");
    ASSERT_TRUE(dir_.isValid());
    ideDir_ = dir_.path() + "/ide/";
    projDir_ = dir_.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(ideDir_));
    ASSERT_TRUE(QDir().mkpath(projDir_));
    // TMX is started in the desktop's terminal window: both must be there
    // as executable files, though the scripted runner starts neither.
    terminal_ = dir_.path() + "/bin/a-terminal";
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/bin"));
    for (const QString& program : {ideDir_ + "TMX", terminal_}) makeExecutable(program);
    ::setenv("TERMINAL", QFile::encodeName(terminal_).constData(), 1);
    openWindows();
  }
  void TearDown() override {
    test::expectAllModalsAnswered();
    windows_.reset();
    ::unsetenv("TERMINAL");
  }

  static void makeExecutable(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // The arguments of the terminal that runs TMX with `arguments`.
  std::vector<std::string> inTerminal(std::vector<std::string> arguments) const {
    std::vector<std::string> all{"-T", "tmx", "-e", (ideDir_ + "TMX").toStdString()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }

  void openWindows() {
    windows_ = std::make_unique<IdeWindows>(ideDir_);
    f = windows_->Form1;
    f->show();
    // The project and page writes of the workspace are not used here: the
    // save question (nothing to save) runs instead of the auto-save.
    changeSettings(*f, [&](Settings& s) { s.autoSaveAll = false; });
    f->workspace().setProjectExists(true);
    f->workspace().setProjectFileName(projDir_ + "/demo.tpj");
    resetPrograms();
    f->setRunnerFactory([this]() -> std::unique_ptr<ProgramRunner> {
      ++made_;
      return std::make_unique<Forwarder>(made_ == 1 ? tmc_.get() : tmx_.get());
    });
  }

  void resetPrograms() {
    tmc_ = std::make_unique<FakeProgramRunner>();
    tmx_ = std::make_unique<FakeProgramRunner>();
    made_ = 0;
  }

  void addSource(const QString& name, const QString& text) {
    f->AddSourcePage(name);
    f->Sources[f->PageCount() - 1].Editor->setPlainText(text);
    f->Sources[f->PageCount() - 1].Editor->document()->setModified(false);
  }

  std::string inProject(const char* name) const { return (projDir_ + "/" + name).toStdString(); }

  // TMC grows the progress file once per poll and leaves `result` when it ends.
  void scriptTmc(const TReportRecord& result, int polls = 2) {
    tmc_->pollsUntilEnd = polls;
    tmc_->onPoll = [](const FakeProgramRunner::Call& c, int poll) {
      writeBytes(c.workingDirectory + "/progress.000", size_t(poll + 1) * 40);
    };
    tmc_->onEnd = [result](const FakeProgramRunner::Call& c) { writeReport(c.workingDirectory + "/tmc.rep", result); };
  }

  // TMX leaves `failure` as its report when given, else no report.
  void scriptTmx(std::optional<std::string> failure) {
    tmx_->pollsUntilEnd = 1;
    tmx_->onEnd = [failure](const FakeProgramRunner::Call& c) {
      if (failure) writeReport(c.workingDirectory + "/tmx.rep", report(0, 0, 0, *failure));
    };
  }

  // Runs the command by its tool button, answering the summary window.
  void compile(Summary answer = Summary::None) {
    bool summaryShown = false;
    if (answer != Summary::None) {
      onNextModal([&, answer](QWidget* w) {
        summaryShown = true;
        ASSERT_EQ(w, f->Form6);
        if (answer == Summary::Ok) test::clickButton(w, "BitBtn1");
        else if (answer == Summary::RunTmx) test::clickButton(w, "BitBtn2");
        else test::closeByFrame(w);
      });
    }
    ASSERT_TRUE(f->SpeedButton3->isEnabled());
    f->SpeedButton3->click();
    EXPECT_EQ(summaryShown, answer != Summary::None);
    // Every path gives the command back and leaves the compile window hidden.
    EXPECT_TRUE(f->SpeedButton3->isEnabled());
    EXPECT_TRUE(f->Compile1->isEnabled());
    EXPECT_FALSE(f->compileRunning());
    EXPECT_FALSE(f->Form6->isVisible());
    EXPECT_TRUE(f->isEnabled());
  }

  void expectReportWindow(const QString& caption, const QString& text) {
    onNextModal([this, caption, text](QWidget* w) {
      EXPECT_EQ(w, f->Form7);
      EXPECT_EQ(w->windowTitle(), caption);
      EXPECT_EQ(f->Form7->Label1->text(), text);
      test::clickButton(w, "BitBtn1");
    });
  }

  // Whether the character at `position` (not a line end) is shown red:
  // by the text's own colour or by a colour drawn over it.
  bool redAt(int source, int position) const {
    const TRichEdit* ed = f->Sources[source].Editor;
    for (const QTextEdit::ExtraSelection& s : ed->extraSelections()) {
      if (s.cursor.selectionStart() <= position && position < s.cursor.selectionEnd() &&
          s.format.foreground().color() == QColor(255, 0, 0))
        return true;
    }
    const QTextBlock block = ed->document()->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().contains(position)) return it.fragment().charFormat().foreground().color() == QColor(255, 0, 0);
    }
    return false;
  }

  QTemporaryDir dir_;
  QString ideDir_;
  QString projDir_;
  QString terminal_;
  std::unique_ptr<IdeWindows> windows_;
  TForm1* f = nullptr;
  std::unique_ptr<FakeProgramRunner> tmc_;
  std::unique_ptr<FakeProgramRunner> tmx_;
  int made_ = 0;
};

TEST_F(CompileCommandTest, TmcGetsTheSourcesInPageOrderAndTheDebuggerOption) {
  struct Case {
    bool debug;
    std::vector<QString> sources;
    std::vector<std::string> arguments;  // of "TMC -q -d main" and "TMC -q main menu"
  };
  const Case cases[] = {
      {true, {"main"}, {"-q", "-d", "main"}},
      {false, {"main", "menu"}, {"-q", "main", "menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    resetPrograms();
    f->RemoveAllPages();
    for (const QString& s : c.sources) addSource(s, "play hello\n");
    changeSettings(*f, [&](Settings& s) {
      s.compileForDebugger = c.debug;
      s.closeCompileWindow = true;
    });
    scriptTmc(summary());
    const QString before = QDir::currentPath();
    compile();
    ASSERT_EQ(tmc_->calls.size(), 1u);
    EXPECT_EQ(tmc_->calls[0].programFile, (ideDir_ + "TMC").toStdString());
    EXPECT_EQ(tmc_->calls[0].arguments, c.arguments);
    EXPECT_EQ(tmc_->calls[0].workingDirectory, projDir_.toStdString());
    // TMC gets the project directory; the IDE's own stays where it was.
    EXPECT_EQ(QDir::currentPath(), before);
  }
}

// With auto-save on, the project file and every source are on disk, in
// their edited form, before TMC starts; unmodified sources are written too.
TEST_F(CompileCommandTest, AutoSaveWritesTheProjectAndEverySourceBeforeTmcStarts) {
  addSource("main", "play hello\n");
  addSource("menu", "menu 1\n");
  f->Sources[0].Editor->setPlainText("play edited\n");
  changeSettings(*f, [&](Settings& s) {
    s.autoSaveAll = true;
    s.closeCompileWindow = true;
  });
  QByteArray mainAtStart, menuAtStart;
  bool projectAtStart = false;
  scriptTmc(summary());
  tmc_->onPoll = [&](const FakeProgramRunner::Call& c, int poll) {
    if (poll == 0) {
      QFile m(projDir_ + "/main.prg"), n(projDir_ + "/menu.prg");
      if (m.open(QIODevice::ReadOnly)) mainAtStart = m.readAll();
      if (n.open(QIODevice::ReadOnly)) menuAtStart = n.readAll();
      projectAtStart = QFileInfo(projDir_ + "/demo.tpj").size() == 1384;
    }
    writeBytes(c.workingDirectory + "/progress.000", size_t(poll + 1) * 50);
  };
  compile();
  EXPECT_TRUE(projectAtStart);
  EXPECT_EQ(mainAtStart, "play edited\r\n");
  EXPECT_EQ(menuAtStart, "menu 1\r\n");
  EXPECT_FALSE(f->Sources[0].Editor->document()->isModified());
  EXPECT_FALSE(f->workspace().projectModified());
}

// Without auto-save the save question comes first; Cancel there starts
// nothing and gives the command back.
TEST_F(CompileCommandTest, CancelAtTheSaveQuestionStartsNothing) {
  addSource("main", "play hello\n");
  f->Sources[0].Editor->document()->setModified(true);
  QString question;
  onNextModal([&](QWidget* w) {
    ASSERT_EQ(w, f->Form2);
    question = f->Form2->Label1->text();
    test::clickButton(w, "BitBtn3");
  });
  compile();
  EXPECT_EQ(question, "Save changes to \"main\" ?");
  EXPECT_TRUE(tmc_->calls.empty());
  EXPECT_TRUE(f->Sources[0].Editor->document()->isModified());
  EXPECT_FALSE(QFileInfo::exists(projDir_ + "/main.prg"));
}

// While TMC runs the compile window follows the progress file's length, the
// main window serves events, and only the compile command is locked out.
TEST_F(CompileCommandTest, ProgressFollowsTheFilesLengthWhileTheMainWindowStaysUsable) {
  addSource("main", "play hello\n");
  addSource("menu", "menu 1\n");
  writeBytes(inProject("progress.000"), 90);  // left by an earlier run
  struct Seen {
    QString percent;
    int bar;
  };
  std::vector<Seen> seen;
  bool eventServed = false;
  bool windowShown = false;
  tmc_->pollsUntilEnd = 3;
  tmc_->onPoll = [&](const FakeProgramRunner::Call& c, int poll) {
    if (poll == 0) {
      // The stale file went before TMC started.
      EXPECT_FALSE(fs::exists(c.workingDirectory + "/progress.000"));
      QTimer::singleShot(0, f, [&] { eventServed = true; });
    } else {
      seen.push_back({f->Form6->Label6->text(), f->Form6->ProgressBar1->value()});
    }
    windowShown = f->Form6->isVisible() &&
                  f->Form6->Label5->text() == "Compiling \"demo.tpj\", please wait..." &&
                  !f->Form6->BitBtn1->isEnabled() && !f->Form6->BitBtn2->isEnabled();
    EXPECT_FALSE(f->SpeedButton3->isEnabled());
    EXPECT_FALSE(f->Compile1->isEnabled());
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->SpeedButton7->isEnabled());
    const size_t lengths[] = {37, 150, 100};
    writeBytes(c.workingDirectory + "/progress.000", lengths[poll]);
  };
  tmc_->onEnd = [](const FakeProgramRunner::Call& c) { writeReport(c.workingDirectory + "/tmc.rep", summary()); };

  onNextModal([&](QWidget* w) {
    auto* f6 = static_cast<TForm6*>(w);
    EXPECT_EQ(f6->Label5->text(), "Compiled, no errors.");
    EXPECT_EQ(f6->Label6->text(), "100 %");
    EXPECT_EQ(f6->ProgressBar1->value(), 100);
    EXPECT_EQ(f6->Label1->text(), "Sources: 2");
    EXPECT_EQ(f6->Label4->text(), "Debug information: yes");
    EXPECT_TRUE(f6->BitBtn1->isEnabled());
    EXPECT_TRUE(f6->BitBtn2->isEnabled());
    test::clickButton(w, "BitBtn1");
  });
  f->SpeedButton3->click();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].percent, "37 %");
  EXPECT_EQ(seen[0].bar, 37);
  EXPECT_EQ(seen[1].percent, "150 %");
  EXPECT_EQ(seen[1].bar, 100);
  EXPECT_TRUE(eventServed);
  EXPECT_TRUE(windowShown);
  EXPECT_TRUE(tmx_->calls.empty());
  EXPECT_FALSE(fs::exists(inProject("progress.000")));
  EXPECT_FALSE(fs::exists(inProject("tmc.rep")));
  EXPECT_TRUE(f->SpeedButton3->isEnabled());
}

// The options "Close compile window automatically" and "Run Tesmo Executer
// automatically" with each way of closing the summary window.
TEST_F(CompileCommandTest, OptionsDecideWhatFollowsASuccessfulCompile) {
  struct Case {
    const char* name;
    bool autoClose;
    bool autoRun;
    Summary answer;
    bool tmxRuns;
  };
  const Case cases[] = {
      {"summary, OK", false, false, Summary::Ok, false},
      {"summary, Run TMX", false, false, Summary::RunTmx, true},
      {"summary closed by its title bar", false, false, Summary::CloseBox, false},
      {"run automatically after OK", false, true, Summary::Ok, true},
      {"run automatically after the close box", false, true, Summary::CloseBox, true},
      {"close automatically", true, false, Summary::None, false},
      {"close and run automatically", true, true, Summary::None, true},
  };
  addSource("main", "play hello\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    changeSettings(*f, [&](Settings& s) {
      s.closeCompileWindow = c.autoClose;
      s.runExecuterAfterCompile = c.autoRun;
    });
    scriptTmc(summary());
    scriptTmx(std::nullopt);  // a clean run shows nothing
    compile(c.answer);
    EXPECT_EQ(tmx_->calls.size(), c.tmxRuns ? 1u : 0u);
  }
}

TEST_F(CompileCommandTest, ErrorAtALineMarksItAndLeadsThere) {
  const QString main = "play hello\nrecord msg\nhangup";  // no line end after the last line
  QString menu;
  for (int i = 1; i <= 13; ++i) menu += QString("menu %1\n").arg(i);
  struct Case {
    const char* name;
    uint16_t source;
    int32_t line;
    int start;
    int length;
  };
  const Case cases[] = {
      {"first line of the second source", 1, 1, 0, 7},
      {"last line runs to the end of the text", 0, 3, 22, 6},
      {"line 12", 1, 12, 9 * 7 + 2 * 8, 8},
  };
  addSource("main", main);
  addSource("menu", menu);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    f->ActivatePage(c.source == 0 ? 1 : 0);
    scriptTmc(report(0, c.source, c.line, "Undefined label start"));
    compile();
    EXPECT_EQ(f->CurrentPage(), c.source);
    EXPECT_EQ(f->statusText(2), QString("LINE %1: Undefined label start").arg(c.line));
    ASSERT_TRUE(f->workspace().errorMark().Present);
    EXPECT_EQ(f->workspace().errorMark().Source, c.source);
    EXPECT_EQ(f->workspace().errorMark().Start, c.start);
    EXPECT_EQ(f->workspace().errorMark().Length, c.length);
    TRichEdit* ed = f->Sources[c.source].Editor;
    EXPECT_EQ(ed->SelStart(), c.start);
    EXPECT_EQ(ed->SelLength(), 0);
    EXPECT_TRUE(redAt(c.source, c.start));
    EXPECT_TRUE(redAt(c.source, c.start + c.length - 2));
    if (c.start > 0) {
      EXPECT_FALSE(redAt(c.source, c.start - 2));
    }
    if (c.start + c.length < ed->document()->characterCount() - 1) {
      EXPECT_FALSE(redAt(c.source, c.start + c.length));
    }
    f->ClearErrorMark();
    EXPECT_FALSE(redAt(c.source, c.start));
  }
}

// A key in the marked editor lands at the start of the error line; a click in
// another editor restores the mark too. Neither the mark nor its removal
// touches the modified flags: an unsaved change stays unsaved.
TEST_F(CompileCommandTest, FirstKeyOrClickRemovesTheMark) {
  addSource("main", "play hello\nrecord msg\n");
  addSource("menu", "menu 1\nmenu 2\n");
  f->Sources[0].Editor->document()->setModified(true);  // not saved: the save question is answered No

  scriptTmc(report(0, 1, 2, "Bad token"));
  test::onNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "Form2");
    test::clickButton(w, "BitBtn2");
  });
  compile();
  ASSERT_TRUE(f->workspace().errorMark().Present);
  EXPECT_FALSE(f->Sources[1].Editor->document()->isModified());
  QTest::keyClick(f->Sources[1].Editor, Qt::Key_X);
  EXPECT_EQ(f->Sources[1].Editor->toPlainText(), "menu 1\nxmenu 2\n");
  EXPECT_FALSE(f->workspace().errorMark().Present);
  EXPECT_FALSE(redAt(1, 8));
  EXPECT_EQ(f->statusText(2), "");

  resetPrograms();
  f->Sources[1].Editor->document()->setModified(false);
  scriptTmc(report(0, 0, 2, "Bad token"));
  test::onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn2"); });
  compile();
  ASSERT_TRUE(f->workspace().errorMark().Present);
  EXPECT_TRUE(redAt(0, 11));
  // A click in the other editor places its own caret; the marked editor's
  // caret goes to the start of the marked line.
  f->Sources[0].Editor->setSelection(0, 4);
  f->ActivatePage(1);
  QTest::mouseClick(f->Sources[1].Editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_FALSE(f->workspace().errorMark().Present);
  EXPECT_FALSE(redAt(0, 11));
  EXPECT_EQ(f->Sources[0].Editor->SelStart(), 11);
  EXPECT_EQ(f->Sources[0].Editor->SelLength(), 0);
  EXPECT_EQ(f->statusText(2), "");
  EXPECT_TRUE(f->Sources[0].Editor->document()->isModified());
  EXPECT_FALSE(f->Sources[1].Editor->document()->isModified());
}

// Setting and clearing the mark change neither the text nor its undo
// history: Undo never brings the red back or takes a real edit away.
TEST_F(CompileCommandTest, TheMarkIsNoStepOfUndo) {
  addSource("main", "play hello\nrecord msg\n");
  TRichEdit* ed = f->Sources[0].Editor;
  ed->setSelection(0, 0);
  QTest::keyClicks(ed, "x");
  ASSERT_EQ(ed->toPlainText(), "xplay hello\nrecord msg\n");
  ed->document()->setModified(false);

  scriptTmc(report(0, 0, 2, "Bad token"));
  compile();
  ASSERT_TRUE(f->workspace().errorMark().Present);
  EXPECT_TRUE(redAt(0, 13));
  EXPECT_FALSE(ed->document()->isModified());
  // The first Undo after the mark (which clears it) takes back the typed x.
  QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(f->workspace().errorMark().Present);
  EXPECT_EQ(ed->toPlainText(), "play hello\nrecord msg\n");
  EXPECT_FALSE(redAt(0, 12));
  EXPECT_FALSE(ed->document()->isUndoAvailable());
  QTest::keyClick(ed, Qt::Key_Y, Qt::ControlModifier);  // and Redo gives it back, without red
  EXPECT_EQ(ed->toPlainText(), "xplay hello\nrecord msg\n");
  EXPECT_FALSE(redAt(0, 13));
}

// Panel 2 holds an error text only while a mark exists: it goes when the
// pages that held the mark go, and with the next compile.
TEST_F(CompileCommandTest, TheErrorTextLeavesWithTheMark) {
  struct Case {
    const char* name;
    uint16_t source;
    std::function<void()> act;
    bool markStays;
  };
  const Case cases[] = {
      {"all pages closed (another project opened)", 0, [this] { f->RemoveAllPages(); }, false},
      {"the marked last page removed", 1, [this] { f->RemoveLastPage(); }, false},
      {"another page removed", 0, [this] { f->RemoveLastPage(); }, true},
      {"a clean compile", 0,
       [this] {
         resetPrograms();
         scriptTmc(summary());
         changeSettings(*f, [&](Settings& s) { s.closeCompileWindow = true; });
         compile();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    f->RemoveAllPages();
    addSource("main", "play hello\n");
    addSource("menu", "menu 1\n");
    scriptTmc(report(0, c.source, 1, "Bad token"));
    compile();
    ASSERT_TRUE(f->workspace().errorMark().Present);
    ASSERT_EQ(f->statusText(2), "LINE 1: Bad token");
    c.act();
    EXPECT_EQ(f->workspace().errorMark().Present, c.markStays);
    EXPECT_EQ(f->statusText(2), c.markStays ? "LINE 1: Bad token" : "");
  }
}

// A line break or another control character in the message is shown as a
// blank on the status bar, which stays one line high.
TEST_F(CompileCommandTest, ControlCharactersOfTheMessageAreBlanksOnTheStatusBar) {
  addSource("main", "play hello\n");
  scriptTmc(report(0, 0, 1, "Bad\r\ntoken\there"));
  const int height = f->StatusBar1->sizeHint().height();
  compile();
  EXPECT_EQ(f->statusText(2), "LINE 1: Bad  token here");
  EXPECT_EQ(f->StatusBar1->sizeHint().height(), height);
}

// The report names a source by its place on TMC's command line. When the
// pages no longer hold those sources at the end of the compile, the error is
// shown in the report window and nothing is marked.
TEST_F(CompileCommandTest, AnErrorIsMarkedOnlyInTheSourceTmcCompiled) {
  struct Case {
    const char* name;
    std::function<void()> whileTmcRuns;
    bool marked;
    bool asks = false;  // whileTmcRuns shows the input dialog
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true},
      {"the source renamed", [this] { f->workspace().setSourceName(1, "menu2"); }, false},
      {"an earlier source removed", [this] {
         // As Remove Source does: the later pages move down one place.
         f->ActivatePage(0);
         f->InputForm->CheckBox1->setChecked(false);
         f->RemoveSource1Click();
       }, false, true},
      {"another project with the same source names", [this] {
         f->workspace().setProjectFileName(dir_.path() + "/other/demo.tpj");
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    f->RemoveAllPages();
    f->workspace().setProjectFileName(projDir_ + "/demo.tpj");
    f->workspace().setProjectModified(false);
    addSource("main", "play hello\nhangup\n");
    addSource("menu", "menu 1\nmenu 2\n");
    addSource("last", "a\nb\nc\n");
    scriptTmc(report(0, 1, 2, "Bad token"));
    tmc_->onPoll = [&c](const FakeProgramRunner::Call& call, int poll) {
      writeBytes(call.workingDirectory + "/progress.000", size_t(poll + 1) * 40);
      if (poll == 0) c.whileTmcRuns();
    };
    if (c.asks) test::onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn1"); });
    if (!c.marked) expectReportWindow("COMPILER error report:", "Bad token");
    compile();
    EXPECT_EQ(f->workspace().errorMark().Present, c.marked);
    EXPECT_EQ(f->statusText(2), c.marked ? "LINE 2: Bad token" : "");
    for (int i = 0; i < f->PageCount(); ++i)
      for (int p = 0; p + 1 < f->Sources[i].Editor->document()->characterCount(); ++p)
        EXPECT_EQ(redAt(i, p), c.marked && i == 1 && p >= 7) << i << ":" << p;
  }
}

// Closing the compile window while TMC runs asks whether to stop it. Yes
// ends TMC, removes its progress file and report and gives the command
// back, changing nothing else; No lets TMC go on to its end.
TEST_F(CompileCommandTest, ClosingTheCompileWindowWhileTmcRunsStopsItOnYes) {
  addSource("main", "play hello\n");
  addSource("menu", "menu 1\nmenu 2\n");
  // An earlier failure's mark and text, which a stop leaves alone.
  scriptTmc(report(0, 1, 2, "Bad token"));
  compile();
  ASSERT_TRUE(f->workspace().errorMark().Present);
  changeSettings(*f, [&](Settings& s) {
    s.closeCompileWindow = true;
    s.runExecuterAfterCompile = true;
  });

  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    resetPrograms();
    scriptTmc(summary(), 6);
    scriptTmx(std::nullopt);
    QString question;
    tmc_->onPoll = [&](const FakeProgramRunner::Call& call, int poll) {
      writeBytes(call.workingDirectory + "/progress.000", size_t(poll + 1) * 10);
      if (poll == 1) {
        writeReport(call.workingDirectory + "/tmc.rep", summary());
        test::onNextModal([&, stop](QWidget* w) {
          EXPECT_EQ(w, f->Form2);
          question = f->Form2->Label1->text();
          EXPECT_TRUE(f->Form6->isVisible());
          test::clickButton(w, stop ? "BitBtn1" : "BitBtn2");
        });
        test::closeByFrame(f->Form6);
      }
    };
    compile();
    EXPECT_EQ(question, "Stop the compiler?");
    EXPECT_EQ(tmc_->stopped, stop);
    EXPECT_EQ(tmc_->polls < 6, stop);
    EXPECT_FALSE(fs::exists(inProject("progress.000")));
    EXPECT_FALSE(fs::exists(inProject("tmc.rep")));
    // Stopped: no executer, the old mark and its text stay.
    EXPECT_EQ(tmx_->calls.size(), stop ? 0u : 1u);
    EXPECT_EQ(f->workspace().errorMark().Present, stop);
    EXPECT_EQ(f->statusText(2), stop ? "LINE 2: Bad token" : "");
  }
}

// Errors that name no line, or a place that no longer exists, go to the
// report window and change no page.
TEST_F(CompileCommandTest, ErrorsWithoutAPlaceAreShownInTheReportWindow) {
  struct Case {
    const char* name;
    uint16_t source;
    int32_t line;
  };
  const Case cases[] = {
      {"no line", 0, 0},
      {"a source that is not open", 2, 1},
      {"a line beyond the source's last", 1, 3},
  };
  addSource("main", "play hello\n");
  addSource("menu", "menu 1\nmenu 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    f->ActivatePage(0);
    scriptTmc(report(0, c.source, c.line, "Too many labels"));
    expectReportWindow("COMPILER error report:", "Too many labels");
    compile();
    EXPECT_EQ(f->CurrentPage(), 0);
    EXPECT_FALSE(f->workspace().errorMark().Present);
    EXPECT_EQ(f->statusText(2), "");
    EXPECT_FALSE(redAt(1, 0));
  }
}

TEST_F(CompileCommandTest, FailuresAroundTmcEndInAMessageAndGiveTheCommandBack) {
  addSource("main", "play hello\n");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString message;
  };
  const std::string staleReport = inProject("tmc.rep");
  const Case cases[] = {
      {"TMC missing",
       [this] { f->setRunnerFactory(makeProcessRunner); },
       "Cannot start program " + ideDir_ + "TMC: file not found"},
      {"TMC ends without progress file or report; an old report is not taken for its own",
       [&] {
         writeReport(staleReport, summary());
         tmc_->pollsUntilEnd = 0;
       },
       "File not found"},
      {"short report",
       [this] {
         tmc_->onEnd = [](const FakeProgramRunner::Call& c) { writeBytes(c.workingDirectory + "/tmc.rep", 100); };
       },
       "Read beyond end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    c.arrange();
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    compile();
    EXPECT_EQ(box.text, c.message);
    EXPECT_FALSE(fs::exists(inProject("progress.000")));
    openWindows();  // the real runner replaced the fake in the first case
    addSource("main", "play hello\n");
  }
}

TEST_F(CompileCommandTest, AProjectDirectoryThatIsNotThereStopsTheCommandBeforeTmc) {
  writeBytes(inProject("plain"), 1);
  const struct {
    const char* what;
    QString directory;
    int error;
  } cases[] = {
      {"gone", projDir_ + "/gone", ENOENT},
      {"a file in its place", projDir_ + "/plain", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetPrograms();
    f->RemoveAllPages();
    addSource("main", "play hello\n");
    f->workspace().setProjectFileName(c.directory + "/demo.tpj");
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    compile();
    EXPECT_EQ(box.text, QString::fromStdString(IoError(ioCodeFromErrno(c.error)).what()));
    EXPECT_TRUE(tmc_->calls.empty());
  }
}

TEST_F(CompileCommandTest, TmxGetsTheExecuterOptionsWithTheStoredInterrupt) {
  struct Case {
    bool interrupt, silence, simulation, debug;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {false, false, false, false, {"main"}},
      {true, false, true, true, {"-i7", "-w", "-d", "main"}},  // TMX -i7 -w -d main
      {false, true, false, false, {"-s", "main"}},
  };
  addSource("main", "play hello\n");
  addSource("menu", "menu 1\n");
  TPreferences* p = f->Preferences;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    resetPrograms();
    p->Record.CardInterrupt = 7;
    changeSettings(*f, [&](Settings& s) { s.cardInterrupt = 7; });  // the stored number
    p->SpinEdit1->setValue(9);  // changed in the dialog, not yet stored
    changeSettings(*f, [&](Settings& s) {
      s.useCardInterrupt = c.interrupt;
      s.soundblasterSimulation = c.simulation;
      s.silenceCompression = c.silence;
      s.compileForDebugger = c.debug;
      s.closeCompileWindow = true;
      s.runExecuterAfterCompile = true;
    });
    scriptTmc(summary());
    scriptTmx(std::nullopt);
    compile();
    // TMX runs in a terminal window titled "tmx".
    ASSERT_EQ(tmx_->calls.size(), 1u);
    EXPECT_EQ(tmx_->calls[0].programFile, terminal_.toStdString());
    EXPECT_EQ(tmx_->calls[0].arguments, inTerminal(c.arguments));
    EXPECT_EQ(tmx_->calls[0].workingDirectory, projDir_.toStdString());
  }
}

TEST_F(CompileCommandTest, TmxRunKeepsTheMainWindowOutOfUseAndShowsItsFailure) {
  addSource("main", "play hello\n");
  changeSettings(*f, [&](Settings& s) {
    s.closeCompileWindow = true;
    s.runExecuterAfterCompile = true;
  });

  struct Case {
    const char* name;
    bool minimize;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"running notice, clean end", false, std::nullopt},
      {"running notice, failure", false, "No voice card found"},
      {"minimized, failure", true, "No voice card found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    f->showMaximized();
    changeSettings(*f, [&](Settings& s) { s.minimizeWhileRunningTmx = c.minimize; });
    writeReport(inProject("tmx.rep"), report(0, 0, 0, "left by an earlier run"));
    scriptTmc(summary());
    scriptTmx(c.failure);
    bool mainDisabled = false, notice = false, minimized = false, noticeUsable = false, wrapped = false;
    tmx_->pollsUntilEnd = 2;
    tmx_->onPoll = [&](const FakeProgramRunner::Call&, int) {
      mainDisabled = !f->isEnabled();
      minimized = f->isMinimized();
      TForm6* n = f->Form6;
      notice = n->isVisible() && n->Label5->text() == "Running \"demo.tpj\"." &&
               n->Label1->text() == "To return to the editor, exit from Tesmo Executer." &&
               n->Label2->text().isEmpty() && !n->BitBtn1->isEnabled() && !n->BitBtn2->isEnabled();
      noticeUsable = n->isEnabled();
      // The notice's line wraps inside the window rather than being cut.
      wrapped = n->Label1->height() >= n->Label1->heightForWidth(n->Label1->width()) &&
                n->Label1->geometry().bottom() <= n->Label1->parentWidget()->contentsRect().bottom();

    };
    if (c.failure) expectReportWindow("EXECUTER error report:", QString::fromStdString(*c.failure));
    compile();
    EXPECT_TRUE(mainDisabled);
    EXPECT_EQ(notice, !c.minimize);
    if (!c.minimize) {
      EXPECT_TRUE(noticeUsable);
      EXPECT_TRUE(wrapped);
    }
    EXPECT_EQ(minimized, c.minimize);
    if (c.minimize) {
      EXPECT_FALSE(f->isMinimized());
      EXPECT_FALSE(f->isMaximized());
    }
    EXPECT_FALSE(fs::exists(inProject("tmx.rep")));
  }
}

// The terminal is the desktop's: TERMINAL, else x-terminal-emulator, else
// xterm, on PATH.
TEST_F(CompileCommandTest, TheTerminalIsTheDesktopsChoiceOrXterm) {
  const QString bin = dir_.path() + "/bin/";
  const QByteArray oldPath = qgetenv("PATH");
  struct Case {
    const char* name;
    std::optional<QString> terminalVariable;
    std::vector<QString> onPath;
    QString expected;
  };
  const Case cases[] = {
      {"TERMINAL by name", "a-terminal", {"a-terminal", "x-terminal-emulator", "xterm"}, bin + "a-terminal"},
      {"TERMINAL by path", bin + "a-terminal", {"a-terminal", "x-terminal-emulator"}, bin + "a-terminal"},
      {"TERMINAL not found", "no-such-terminal", {"x-terminal-emulator", "xterm"}, bin + "x-terminal-emulator"},
      {"no TERMINAL", std::nullopt, {"x-terminal-emulator", "xterm"}, bin + "x-terminal-emulator"},
      {"only xterm", "", {"xterm"}, bin + "xterm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(bin).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const QString& p : c.onPath) makeExecutable(bin + p);
    qputenv("PATH", QFile::encodeName(bin));
    if (c.terminalVariable) qputenv("TERMINAL", QFile::encodeName(*c.terminalVariable));
    else qunsetenv("TERMINAL");
    EXPECT_EQ(QString::fromLocal8Bit(findTerminal()), c.expected);
  }
  qputenv("PATH", oldPath);
}

TEST_F(CompileCommandTest, TmxThatCannotStartIsReportedAndTheWindowsComeBack) {
  addSource("main", "play hello\n");
  changeSettings(*f, [&](Settings& s) {
    s.closeCompileWindow = true;
    s.runExecuterAfterCompile = true;
    s.minimizeWhileRunningTmx = true;
  });
  const QByteArray oldPath = qgetenv("PATH");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString message;
    bool started = false;  // the terminal was started
  };
  const Case cases[] = {
      {"the terminal cannot open its window",
       [this] {
         scriptTmx(std::nullopt);
         tmx_->status = 1;
       },
       "Cannot start program " + ideDir_ + "TMX: the terminal " + terminal_ + " ended with status 1", true},
      {"the terminal does not start",
       [this] { tmx_->startError = "Cannot start program " + terminal_.toStdString() + ": denied"; },
       "Cannot start program " + terminal_ + ": denied"},
      {"no terminal",
       [this] {
         ::unsetenv("TERMINAL");
         qputenv("PATH", QFile::encodeName(dir_.path() + "/nowhere"));
       },
       "Cannot start program " + ideDir_ +
           "TMX: no terminal window program found (TERMINAL, x-terminal-emulator or xterm)"},
      {"no TMX", [this] { QFile::remove(ideDir_ + "TMX"); }, "Cannot start program " + ideDir_ + "TMX: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetPrograms();
    scriptTmc(summary());
    c.arrange();
    SeenBox box;
    answerNextMessageBox(QMessageBox::Ok, &box);
    compile();
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(tmx_->calls.size(), c.started ? 1u : 0u);
    EXPECT_FALSE(f->isMinimized());
    EXPECT_TRUE(f->isEnabled());
  }
  qputenv("PATH", oldPath);
}

}  // namespace
}  // namespace tesmo::ide
