// Sources changed outside the IDE, through the real windows: the file is
// written, replaced or deleted beside the running IDE.
#include <QMessageBox>
#include <QTest>

#include "ide/workspace/additions_fixture.h"
#include "ide/workspace/source_watch.h"

namespace tesmo::ide {
namespace {

using test::SeenBox;
using test_support::AdditionsTest;
using test_support::readFile;
using test_support::writeFile;

class SourceWatchTest : public AdditionsTest {
 protected:
  // A saved project with one page "a" holding `text`.
  void startWith(const QByteArray& text) {
    writeFile(inProject("a.prg"), text);
    writeProject(inProject("p.tpj"), {"a"});
    openProject(inProject("p.tpj"));
    ASSERT_EQ(f->PageCount(), 1);
  }
  // Another program replaces the file, as editors and version control do.
  void replaceOutside(const QByteArray& bytes) {
    writeFile(inProject("a.prg.new"), bytes);
    ASSERT_TRUE(::rename(QFile::encodeName(inProject("a.prg.new")), QFile::encodeName(inProject("a.prg"))) == 0);
  }
  void type(const QString& s) {
    f->Sources[0].Editor->setFocus();
    QTest::keyClicks(f->Sources[0].Editor, s);
  }
};

TEST_F(SourceWatchTest, AnUnmodifiedPageTakesTheNewTextAndSaysSo) {
  startWith("one\r\ntwo");
  // Written in place as well as replaced.
  writeFile(inProject("a.prg"), "one\r\nTWO");
  ASSERT_TRUE(test::waitUntil([&] { return text(0) == "one\nTWO"; }));
  replaceOutside("three");
  ASSERT_TRUE(test::waitUntil([&] { return text(0) == "three"; }));
  EXPECT_FALSE(modified(0));
  EXPECT_EQ(f->statusText(2), "\"a.prg\" was changed on disk and has been reloaded");
  // A save writes what is there without a question.
  f->Save1->trigger();
  EXPECT_EQ(readFile(inProject("a.prg")), "three");
}

TEST_F(SourceWatchTest, ATouchWithTheSameBytesChangesNothing) {
  startWith("same");
  f->Sources[0].Editor->setSelection(2, 0);
  f->setStatusText(2, "");
  writeFile(inProject("a.prg"), "same");
  f->Watch->checkNow();
  EXPECT_EQ(f->statusText(2), "");
  EXPECT_EQ(f->Sources[0].Editor->SelStart(), 2);
}

TEST_F(SourceWatchTest, AModifiedPageAsksWhichTextToKeep) {
  for (const char* choice : {"KeepPage", "LoadFile"}) {
    SCOPED_TRACE(choice);
    startWith("disk 1");
    type("mine ");
    QString question;
    test::onNextModal([&](QWidget* w) {
      EXPECT_EQ(w->objectName(), "SourceChangedBox");
      question = static_cast<QMessageBox*>(w)->text();
      test::clickButton(w, choice);
    });
    replaceOutside("disk 2");
    ASSERT_TRUE(test::waitUntil([] { return test::pendingModals() == 0; }));
    EXPECT_EQ(question,
              "\"a.prg\" has been changed outside the IDE, and its page has changes that are not saved.\n"
              "Keep the page's text, or load the file's?");
    if (QString(choice) == "KeepPage") {
      EXPECT_EQ(text(0), "mine disk 1");
      EXPECT_TRUE(modified(0));
      // The user has seen the other text: the save does not ask again.
      f->Save1->trigger();
      EXPECT_EQ(readFile(inProject("a.prg")), "mine disk 1");
    } else {
      EXPECT_EQ(text(0), "disk 2");
      EXPECT_FALSE(modified(0));
    }
  }
}

TEST_F(SourceWatchTest, SavingOverAFileChangedSinceItWasLoadedAsksFirst) {
  startWith("loaded");
  type("edit ");
  // Changed and saved over before the watch has looked.
  writeFile(inProject("a.prg"), "theirs");
  QString question;
  test::onNextModal([&](QWidget* w) {
    EXPECT_EQ(w->objectName(), "SaveOverChangedBox");
    question = static_cast<QMessageBox*>(w)->text();
    static_cast<QMessageBox*>(w)->button(QMessageBox::No)->click();
  });
  f->Save1->trigger();
  EXPECT_EQ(question, "\"a.prg\" has been changed outside the IDE since it was loaded.\nSave the page over it?");
  EXPECT_EQ(readFile(inProject("a.prg")), "theirs") << "No leaves the file alone";
  EXPECT_TRUE(modified(0));

  test::answerNextMessageBox(QMessageBox::Yes);
  f->Save1->trigger();
  EXPECT_EQ(readFile(inProject("a.prg")), "edit loaded");
  EXPECT_FALSE(modified(0));
}

TEST_F(SourceWatchTest, ADeletedFileKeepsItsPageAndIsWrittenAgainAtTheNextSave) {
  startWith("keep me");
  ASSERT_TRUE(QFile::remove(inProject("a.prg")));
  ASSERT_TRUE(test::waitUntil([&] { return modified(0); }));
  EXPECT_EQ(text(0), "keep me");
  EXPECT_EQ(f->statusText(2), "\"a.prg\" was deleted on disk; saving writes it again");
  EXPECT_FALSE(exists(inProject("a.prg")));
  f->Save1->trigger();
  EXPECT_EQ(readFile(inProject("a.prg")), "keep me");
  EXPECT_FALSE(modified(0));
  // Watched again once it is back.
  replaceOutside("after");
  ASSERT_TRUE(test::waitUntil([&] { return text(0) == "after"; }));
}

}  // namespace
}  // namespace tesmo::ide
