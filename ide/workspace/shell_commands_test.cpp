// Shell commands: DDE execute macros and dropped files, through the IDE's
// real windows and its real DDE socket.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

#include "ide/workspace/settings_change.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/fake_program_runner.h"
#include "ide/toolchain/report_record.h"
#include "ide/workspace/workspace_test_fixture.h"
#include "platform/dde_client.h"
#include "platform/dde_server.h"

namespace tesmo::ide {
namespace {

using test::SeenBox;
using test_support::readFile;
using test_support::WorkspaceTest;
using test_support::writeFile;

class ShellCommandsTest : public WorkspaceTest {
 protected:
  QString dir;  // a project directory whose path has blanks
  QString project;

  void SetUp() override {
    WorkspaceTest::SetUp();
    dir = projectDir.path() + "/my  project";
    ASSERT_TRUE(QDir().mkpath(dir));
    project = dir + "/demo.tpj";
    writeFile(dir + "/b.prg", "bee");
    writeFile(dir + "/c.prg", "sea");
    writeProject(project, {"b"});
  }

  // A new IDE, as the shell finds it when it starts one.
  void restart() {
    ide.reset();
    ide = std::make_unique<IdeWindows>(ideDir.path() + "/");
    f = ide->Form1;
    f->show();
  }

  // Drags `urls` over `target` and drops them there as the platform
  // delivers a drop, then lets the window handle it.
  void drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  // Delivers an execute macro as the conversation does.
  void execute(const QString& macro) { emit f->TideDde->ExecuteMacro(macro); }

  void drop(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    drop(f, urls);
  }

  // Answers New Project's questions for a source that came from the shell:
  // the information box, then the save dialog with `path`; records the
  // information text and the directory the dialog opened in.
  void answerNewProjectFromShell(const QString& path, SeenBox* info = nullptr, QString* dialogDir = nullptr) {
    answerOk(info);
    test::onNextModal([=](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_TRUE(d);
      if (dialogDir) *dialogDir = d->directory().absolutePath();
      d->selectFile(path);
      static_cast<QDialog*>(d)->accept();
    });
  }
};

TEST_F(ShellCommandsTest, MacrosThatOpenAProject) {
  const struct {
    const char* what;
    QString macro;
    QString error;  // empty: the project opens with its source
  } cases[] = {
      {"a path with blanks, whole", "TPJ " + project, ""},
      {"the fourth character skipped whatever it is", "TPJ_" + project, ""},
      {"only the first of CR LF lines", "TPJ " + project + "\r\nPRG " + dir + "/c.prg", ""},
      {"only the first of LF lines", "TPJ " + project + "\nPRG " + dir + "/c.prg", ""},
      {"quotes are part of the path", "TPJ \"" + project + "\"", "File not found"},
      {"nothing after the keyword hands on the empty path", "TPJ", "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    SeenBox error;
    if (!c.error.isEmpty()) answerOk(&error);
    execute(c.macro);
    test::expectAllModalsAnswered();
    EXPECT_FALSE(f->workspace().directOpen());
    if (c.error.isEmpty()) {
      EXPECT_EQ(f->workspace().projectFileName(), project);
      EXPECT_EQ(captions(), QStringList({"b"}));
      EXPECT_EQ(f->workspace().dialogDirectory(), dir);
      EXPECT_EQ(QDir::currentPath(), savedCwd);
    } else {
      EXPECT_EQ(error.text, c.error);
      EXPECT_FALSE(f->workspace().projectExists());
    }
  }
}

TEST_F(ShellCommandsTest, MacrosThatAreIgnored) {
  newProject(inProject("start"));
  for (const QString& macro : QStringList{"tpj " + project, "prg " + dir + "/c.prg", " TPJ " + project,
                                           "\r\nTPJ " + project, "TP", QString(), "OPEN " + project}) {
    f->TideDdeExecuteMacro(macro);
    EXPECT_EQ(f->workspace().projectFileName(), inProject("start.tpj")) << macro.toStdString();
    EXPECT_EQ(f->PageCount(), 0) << macro.toStdString();
  }
}

TEST_F(ShellCommandsTest, SourceWithoutProjectGoesThroughNewProjectInItsOwnDirectory) {
  QTemporaryDir other;
  SeenBox info;
  QString dialogDir;
  answerNewProjectFromShell(other.path() + "/fresh", &info, &dialogDir);
  f->TideDdeExecuteMacro("PRG " + dir + "/c.prg");
  EXPECT_TRUE(info.text.startsWith("To open selected sources, you must create also a project for them.\n"));
  EXPECT_EQ(dialogDir, QDir(dir).canonicalPath());
  EXPECT_EQ(f->workspace().projectFileName(), other.path() + "/fresh.tpj");
  EXPECT_EQ(captions(), QStringList({"c"}));
  EXPECT_EQ(text(0), "sea");
  EXPECT_FALSE(f->workspace().directOpen());
}

TEST_F(ShellCommandsTest, CancelledNewProjectLoadsNothing) {
  const QString before = QDir::currentPath();
  answerOk();
  cancelFileDialog();
  f->TideDdeExecuteMacro("PRG " + dir + "/c.prg");
  EXPECT_FALSE(f->workspace().projectExists());
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_FALSE(f->workspace().directOpen());
  // Only a project changes the current directory; the dialog alone does not.
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(ShellCommandsTest, SourceIntoAnOpenProjectAndTheFlagClearedAfterAFailure) {
  newProject(inProject("start"));
  f->TideDdeExecuteMacro("PRG " + dir + "/c.prg");  // no dialog at all
  EXPECT_EQ(captions(), QStringList({"c"}));
  f->TideDdeExecuteMacro("PRG ");  // the empty path names no source
  EXPECT_EQ(f->PageCount(), 1);

  SeenBox error;
  answerOk(&error);
  execute("PRG " + dir + "/gone.prg");
  EXPECT_EQ(error.text, "Cannot open file " + dir + "/gone.prg");
  EXPECT_FALSE(f->workspace().directOpen());
  // Load Source asks with its dialog again.
  cancelFileDialog();
  f->AddSource1->trigger();
  EXPECT_EQ(f->PageCount(), 1);
}

TEST_F(ShellCommandsTest, AMacroThatComesWhileAnotherWaitsForTheUserRunsAfterIt) {
  answerOk();
  test::onNextModal([&](QWidget* w) {
    // The shell sends the next file while New Project's dialog is open.
    f->TideDdeExecuteMacro("PRG " + dir + "/c.prg");
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_TRUE(d);
    d->selectFile(inProject("fresh"));
    static_cast<QDialog*>(d)->accept();
  });
  f->TideDdeExecuteMacro("PRG " + dir + "/b.prg");
  EXPECT_EQ(captions(), QStringList({"b"}));
  ASSERT_TRUE(test::waitUntil([&] { return f->PageCount() == 2; }));
  EXPECT_EQ(captions(), QStringList({"b", "c"}));
  EXPECT_EQ(f->workspace().projectFileName(), inProject("fresh.tpj"));
}

TEST_F(ShellCommandsTest, DroppedProjectAndSourcesAreHandledInOrder) {
  writeFile(inProject("x.prg"), "ex");
  writeFile(inProject("Z.PRG"), "zed");
  writeFile(inProject("notes.txt"), "n");
  drop({project, inProject("x.prg"), inProject("notes.txt"), inProject("Z.PRG")});
  EXPECT_EQ(f->workspace().projectFileName(), project);
  EXPECT_EQ(captions(), QStringList({"b", "x", "Z"}));
  EXPECT_EQ(text(2), "zed");
  EXPECT_FALSE(f->workspace().directOpen());
}

TEST_F(ShellCommandsTest, DroppedOnAnEditorTheFileIsLoadedNotItsNameTyped) {
  newProject(inProject("start"));
  newSource("main");
  drop(f->Sources[0].Editor->viewport(), {QUrl::fromLocalFile(dir + "/c.prg")});
  EXPECT_EQ(captions(), QStringList({"main", "c"}));
  EXPECT_EQ(text(0), "");
}

TEST_F(ShellCommandsTest, DropsThatAreSkipped) {
  // With no project open each of these would start New Project if taken.
  const QString tooLong = "/" + QString(1000, 'a') + ".prg";
  drop(f, {QUrl("http://example.invalid/remote.prg")});
  drop({tooLong, inProject("readme"), inProject("archive.tpj.gz"), inProject("dir.prg/file")});
  EXPECT_FALSE(f->workspace().projectExists());

  // Files are offered to the window; anything else is not taken.
  QMimeData files, plain;
  files.setUrls({QUrl::fromLocalFile(project)});
  plain.setText("some text");
  QDragEnterEvent enterFiles(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
  enterText.ignore();
  QCoreApplication::sendEvent(f, &enterFiles);
  QCoreApplication::sendEvent(f, &enterText);
  EXPECT_TRUE(enterFiles.isAccepted());
  EXPECT_FALSE(enterText.isAccepted());
}

TEST_F(ShellCommandsTest, ADroppedProjectCancelledAtTheQuestionLeavesOpenProjectAsking) {
  newProject(inProject("start"));
  newSource("main");
  answerRequest(mrCancel);
  drop({project});
  EXPECT_EQ(f->workspace().projectFileName(), inProject("start.tpj"));
  EXPECT_FALSE(f->workspace().directOpen());
  bool dialogShown = false;
  test::onNextModal([&](QWidget* w) {
    dialogShown = qobject_cast<QFileDialog*>(w) != nullptr;
    test::closeByFrame(w);
  });
  f->Open1->trigger();
  EXPECT_TRUE(dialogShown);
}

TEST_F(ShellCommandsTest, TheShellReachesTheRunningIdeThroughItsSocket) {
  ASSERT_TRUE(f->TideDde->isServing());
  EXPECT_EQ(f->TideDde->objectName(), "TideDde");
  EXPECT_EQ(f->DdeServerItem1->objectName(), "DdeServerItem1");
  newProject(inProject("start"));
  const std::string service = f->DdeServiceName.toUpper().toStdString();
  const std::string macro = QFile::encodeName("PRG " + dir + "/c.prg").toStdString();
  auto call = [&](auto fn) {
    auto result = std::async(std::launch::async, fn);
    EXPECT_TRUE(test::waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
  };
  const dde::ClientResult item = call([&] { return dde::request(service, "tidedde", "DdeServerItem1", 5000); });
  EXPECT_EQ(item.status, dde::ClientStatus::Ok) << item.error;
  EXPECT_EQ(item.text, "TesmoIDE");
  const dde::ClientResult exec = call([&] { return dde::execute(service, "TideDde", macro, 5000); });
  EXPECT_EQ(exec.text, "processed");
  EXPECT_TRUE(test::waitUntil([&] { return f->PageCount() == 1; }));
  EXPECT_EQ(captions(), QStringList({"c"}));
}

// A macro that the shell sends while a command waits for the user or for
// TMC or TMX is served after that command has ended: the command finishes
// on the pages it began with, and the other project opens afterwards.
TEST_F(ShellCommandsTest, AMacroDuringAWaitingCommandRunsAfterIt) {
  writeFile(inProject("a.prg"), "alpha");
  writeProject(inProject("demo.tpj"), {"a"});
  const QString macro = "TPJ " + project;
  // Sends the macro as the conversation delivers it, and notes what the
  // running command still has when the call returns.
  QStringList pagesMeanwhile;
  auto sendMacro = [&] {
    execute(macro);
    pagesMeanwhile = captions();
  };
  // TMC leaves `status` as its report (an error on line 1 when 0); TMX
  // leaves none. Either sends the macro while it runs.
  auto scriptPrograms = [&](uint16_t status, bool macroDuringTmx) {
    auto made = std::make_shared<int>(0);
    f->setRunnerFactory([=]() -> std::unique_ptr<ProgramRunner> {
      auto runner = std::make_unique<FakeProgramRunner>();
      runner->pollsUntilEnd = 3;
      const bool tmc = ++*made == 1;
      if (tmc == !macroDuringTmx)
        runner->onPoll = [=](const FakeProgramRunner::Call&, int poll) {
          if (poll == 1) sendMacro();
        };
      if (tmc)
        runner->onEnd = [status](const FakeProgramRunner::Call& c) {
          TReportRecord r;
          r.Status = status;
          r.LineNumber = status == 1 ? 0 : 1;
          r.Messages[0] = "failed here";
          writeReport(c.workingDirectory + "/tmc.rep", r);
        };
      return runner;
    });
  };
  struct Case {
    const char* what;
    std::function<void()> command;
    bool askedAboutA;  // the command leaves page a modified
  };
  const Case cases[] = {
      {"replace confirmation",
       [&] {
         test::onNextModal([](QWidget* w) {
           test::child<QComboBox>(w, "ComboBox1")->setEditText("alpha");
           test::child<QComboBox>(w, "ComboBox2")->setEditText("beta");
           test::clickButton(w, "BitBtn1");
         });
         test::onNextModal([&](QWidget* w) {
           sendMacro();
           for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
             if (b->text() == "&Yes") b->click();
         });
         test::onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn1"); });  // "Replace completed."
         f->Replace1->trigger();
       },
       true},
      {"find dialog",
       [&] {
         test::onNextModal([&](QWidget* w) {
           sendMacro();
           test::child<QComboBox>(w, "ComboBox1")->setEditText("zzz");
           test::clickButton(w, "BitBtn1");
         });
         test::onNextModal([&](QWidget* w) {  // "Search string not found"
           sendMacro();
           test::clickButton(w, "BitBtn1");
         });
         f->Find1->trigger();
       },
       false},
      {"compile wait",
       [&] {
         scriptPrograms(0, false);
         f->Compile1->trigger();
         EXPECT_EQ(f->statusText(2), "LINE 1: failed here");
       },
       false},
      {"executer wait",
       [&] {
         changeSettings(*f, [&](Settings& s) {
           s.closeCompileWindow = true;  // no summary window
           s.runExecuterAfterCompile = true;  // TMX runs at once
         });
         scriptPrograms(1, true);
         // TMX runs in the desktop's terminal window: both must be there as
         // executable files, though the scripted runner starts neither.
         const QString terminal = ideDir.path() + "/a-terminal";
         for (const QString& program : {ideDir.path() + "/TMX", terminal}) {
           QFile file(program);
           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         }
         ::setenv("TERMINAL", QFile::encodeName(terminal).constData(), 1);
         f->Compile1->trigger();
         ::unsetenv("TERMINAL");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    openProject(inProject("demo.tpj"));
    pagesMeanwhile.clear();
    c.command();
    // The macro's save-changes question comes only now.
    if (c.askedAboutA) answerRequest(mrNo);
    EXPECT_EQ(pagesMeanwhile, QStringList({"a"}));
    EXPECT_EQ(f->workspace().projectFileName(), inProject("demo.tpj")) << "the macro ran inside the command";
    ASSERT_TRUE(test::waitUntil([&] { return f->workspace().projectFileName() == project; }));
    EXPECT_EQ(captions(), QStringList({"b"}));
    test::expectAllModalsAnswered();
  }
}

// A socket directory that others could have prepared is never used, and the
// window says so: otherwise a double-clicked file would silently not open.
TEST_F(ShellCommandsTest, AnUnusableSocketDirectoryIsReportedInTheWindow) {
  const QByteArray saved = qgetenv("TESMO_DDE_DIR");
  QTemporaryDir run;
  const QString socketDir = run.path() + "/dde";
  ASSERT_TRUE(QDir().mkdir(socketDir));
  qputenv("TESMO_DDE_DIR", QFile::encodeName(socketDir));
  struct Case {
    const char* what;
    std::function<bool()> make;
    QString reason;
  } cases[] = {
      {"open", [&] { return ::chmod(QFile::encodeName(socketDir).constData(), 0777) == 0; },
       socketDir + " is open to other users"},
      {"foreign",
       [&] {
         return ::geteuid() == 0 && ::chmod(QFile::encodeName(socketDir).constData(), 0700) == 0 &&
                ::chown(QFile::encodeName(socketDir).constData(), 65534, 65534) == 0;
       },
       socketDir + " belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.make()) continue;  // giving the directory away needs root
    SeenBox box;
    answerOk(&box);
    restart();
    EXPECT_TRUE(test::waitUntil([&] { return !box.text.isEmpty(); }));
    EXPECT_EQ(box.text, "Files opened from the desktop cannot reach this window: " + c.reason);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_FALSE(f->TideDde->isServing());
  }
  qputenv("TESMO_DDE_DIR", saved);
}

}  // namespace
}  // namespace tesmo::ide
