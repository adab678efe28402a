// Recovery of unsaved work: the journal beside the running IDE, the question
// when a project with journals is opened, and a real IDE killed mid-edit.
#include <signal.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include "ide/workspace/additions_fixture.h"
#include "ide/workspace/recovery.h"
#include "platform/dde_client.h"

namespace tesmo::ide {
namespace {

using test_support::AdditionsTest;
using test_support::readFile;
using test_support::writeFile;

class RecoveryTest : public AdditionsTest {
 protected:
  QString project() const { return inProject("p.tpj"); }
  QString folder() const { return RecoveryJournal::folderFor(project()); }
  void startWith(const QByteArray& text) {
    writeFile(inProject("a.prg"), text);
    writeProject(project(), {"a"});
    openProject(project());
    ASSERT_EQ(f->PageCount(), 1);
    f->Journal->delayMs = 10;
  }
  void type(int page, const QString& s) {
    f->ActivatePage(page);
    f->Sources[page].Editor->setFocus();
    f->Sources[page].Editor->setSelection(0, 0);
    QTest::keyClicks(f->Sources[page].Editor, s);
  }
  bool journalHolds(const QString& name, const QByteArray& bytes) {
    return test::waitUntil([&] { return readFile(folder() + "/" + name + ".prg") == bytes; }, 20000);
  }
  // The folder's files, kept aside and put back as a crash would leave them.
  QHash<QString, QByteArray> keep() const {
    QHash<QString, QByteArray> out;
    for (const QString& n : QDir(folder()).entryList(QDir::Files)) out[n] = readFile(folder() + "/" + n);
    return out;
  }
  void putBack(const QHash<QString, QByteArray>& files) {
    QDir().mkpath(folder());
    for (auto it = files.begin(); it != files.end(); ++it) writeFile(folder() + "/" + it.key(), it.value());
  }
  static int mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  }
};

TEST_F(RecoveryTest, UnsavedTextIsJournaledAndSavingOrClosingWithoutSavingDiscardsIt) {
  startWith("base\r\nline");
  EXPECT_FALSE(exists(folder())) << "nothing journaled while nothing is unsaved";
  type(0, "x");
  ASSERT_TRUE(journalHolds("a", "xbase\r\nline"));
  EXPECT_EQ(mode(folder()), 0700);
  EXPECT_EQ(mode(RecoveryJournal::rootDirectory()), 0700);
  EXPECT_EQ(readFile(folder() + "/project"), QFile::encodeName(project()));
  EXPECT_TRUE(folder().startsWith(home.stateHome() + "/tesmo/recovery/"));

  f->Save1->trigger();
  EXPECT_FALSE(exists(folder())) << "saved: the journal and its folder go";

  type(0, "y");
  ASSERT_TRUE(journalHolds("a", "yxbase\r\nline"));
  // Undone back to the saved text: nothing left to recover.
  f->Sources[0].Editor->undo();
  EXPECT_FALSE(modified(0));
  EXPECT_FALSE(exists(folder()));

  type(0, "z");
  ASSERT_TRUE(journalHolds("a", "zxbase\r\nline"));
  answerFileDialog(project());
  answerRequest(mrNo);
  f->Open1->trigger();
  EXPECT_FALSE(exists(folder())) << "closed without saving: discarded";
  EXPECT_EQ(readFile(inProject("a.prg")), "xbase\r\nline");
}

TEST_F(RecoveryTest, OpeningAProjectWithNewerJournalsAsksOnceAndRecoveredPagesComeBackModified) {
  startWith("base");
  type(0, "mine ");
  newSource("nb");  // not in the saved project file yet
  type(1, "new page");
  ASSERT_TRUE(journalHolds("a", "mine base"));
  ASSERT_TRUE(journalHolds("nb", "new page"));
  const auto left = keep();

  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
    ide.reset();  // pages closed: their journals go ...
    ASSERT_FALSE(exists(folder()));
    putBack(left);  // ... which a crash would have left
    restart();
    test::SeenBox seen;
    answerFileDialog(project());
    test::answerNextMessageBox(answer, &seen);
    f->Open1->trigger();
    test::expectAllModalsAnswered();
    EXPECT_EQ(seen.text,
              "When the IDE last ended, changes to a.prg, nb.prg of \"p.tpj\" had not been saved. They were "
              "kept.\nRecover them? No discards them.");
    if (answer == QMessageBox::No) {
      EXPECT_EQ(captions(), QStringList({"a"}));
      EXPECT_EQ(text(0), "base");
      EXPECT_FALSE(modified(0));
      EXPECT_FALSE(exists(folder()));
    } else {
      EXPECT_EQ(captions(), QStringList({"a", "nb"}));
      EXPECT_EQ(text(0), "mine base");
      EXPECT_EQ(text(1), "new page");
      EXPECT_TRUE(modified(0) && modified(1)) << "recovered, never saved on their own";
      EXPECT_TRUE(f->workspace().projectModified());
      EXPECT_EQ(readFile(inProject("a.prg")), "base");
      EXPECT_EQ(readFile(inProject("nb.prg")), "");
      EXPECT_TRUE(exists(folder() + "/a.prg")) << "still kept until saved";
    }
  }
  // A journal older than its file is not offered.
  f->Save1->trigger();
  putBack(left);
  writeFile(inProject("a.prg"), "saved later");
  writeFile(inProject("nb.prg"), "saved later");
  restart();
  openProject(project());  // no question
  EXPECT_EQ(text(0), "saved later");
  EXPECT_FALSE(exists(folder()));
}

// The journal keeps what was typed, characters that the source file's code
// page cannot store included: a crash must not turn them into "?".
TEST_F(RecoveryTest, AJournalKeepsCharactersTheSourceFileCannotStore) {
  startWith("base");
  const QString typed = QString::fromUtf8("x \u2192 \u20ac ");
  f->Sources[0].Editor->setSelection(0, 0);
  f->Sources[0].Editor->insertPlainText(typed);
  ASSERT_TRUE(journalHolds("a", (typed + "base").toUtf8()));
  const auto left = keep();
  ide.reset();
  putBack(left);
  restart();
  answerFileDialog(project());
  test::answerNextMessageBox(QMessageBox::Yes);
  f->Open1->trigger();
  test::expectAllModalsAnswered();
  EXPECT_EQ(text(0), typed + "base");
  EXPECT_TRUE(modified(0));
}

// A real IDE, started as a child on the offscreen platform, opens a project
// and a source through the desktop's hand-over and is killed once the
// source's unsaved text is journaled; the next start offers it back.
TEST_F(RecoveryTest, AKilledIdeLosesNoMoreThanTheLastSeconds) {
  QTemporaryDir bin, outside;
  const QString program = bin.path() + "/tesmoide";
  ASSERT_TRUE(QFile::copy(TESMOIDE_PROGRAM, program));
  writeFile(inProject("a.prg"), "project text");
  writeProject(project(), {"a"});
  writeFile(outside.path() + "/ext.prg", "outside text\r\n");

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProgram(program);
  child.start();
  ASSERT_TRUE(child.waitForStarted());
  auto send = [](const QString& macro) {
    return test::waitUntil([&] {
      return dde::execute("tesmoide", "TideDde", QFile::encodeName(macro).toStdString(), 2000).status ==
             dde::ClientStatus::Ok;
    }, 30000);  // the child's start, however slow the machine
  };
  ASSERT_TRUE(send("TPJ " + project()));
  ASSERT_TRUE(send("PRG " + outside.path() + "/ext.prg"));
  // Taken from outside the project, the page is unsaved work at once.
  ASSERT_TRUE(journalHolds("ext", "outside text\r\n"));
  ::kill(pid_t(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished());
  ASSERT_TRUE(exists(folder() + "/ext.prg"));

  QString question;
  restart([&] {
    test::onNextModal([&](QWidget* w) {
      EXPECT_EQ(w->objectName(), "AbandonedWorkBox");
      question = static_cast<QMessageBox*>(w)->text();
      static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
    });
  });
  ASSERT_TRUE(test::waitUntil([&] { return f->PageCount() == 2; }));
  EXPECT_EQ(question, "The IDE ended while changes to \"" + project() +
                          "\" had not been saved. They were kept.\nOpen the project and recover them? No discards "
                          "them.");
  EXPECT_EQ(f->workspace().projectFileName(), project());
  EXPECT_EQ(captions(), QStringList({"a", "ext"}));
  EXPECT_EQ(text(1), "outside text\n");
  EXPECT_TRUE(modified(1));
  EXPECT_FALSE(modified(0));
  EXPECT_FALSE(exists(inProject("ext.prg"))) << "nothing saved on its own";
}

}  // namespace
}  // namespace tesmo::ide
