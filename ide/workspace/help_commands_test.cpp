// The Help menu and F1 on real editors, checked in the help viewer they
// open; and the sample reference that ships beside the IDE.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "ide/workspace/editing_fixture.h"
#include "platform/file_io.h"
#include "platform/help_index.h"
#include "platform/help_viewer.h"

namespace tesmo::ide {
namespace {

const QString kSample = QStringLiteral(TESMO_SAMPLE_HELP_DIR);

QString readText(const QString& path) {
  const std::vector<uint8_t> b = readWholeFile(path.toStdString());
  return QString::fromUtf8(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

class HelpCommands : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    helpDir = QFileInfo(form->helpFile()).path();
    ASSERT_EQ(QFileInfo(form->helpFile()).fileName(), "TMREF.HLP");
    for (const char* f : {"TMREF.html", "TMREF.idx"})
      ASSERT_TRUE(QFile::copy(kSample + "/" + f, helpDir + "/" + f)) << f;
  }

  // F1 as the user presses it, with the caret at `position` of editor `e`.
  void pressF1(TRichEdit* e, int position) {
    e->setSelection(position, 0);
    activate();
    QTest::keyClick(e, Qt::Key_F1);
  }

  void activate() {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  QWidget* viewer() const { return form->findChild<QWidget*>("HelpViewer"); }
  QTextBrowser* topic() const { return viewer()->findChild<QTextBrowser*>("HelpTopic"); }
  QWidget* indexPane() const { return viewer()->findChild<QWidget*>("HelpIndexPane"); }
  QLineEdit* indexKey() const { return viewer()->findChild<QLineEdit*>("HelpIndexKey"); }
  QListWidget* indexList() const { return viewer()->findChild<QListWidget*>("HelpIndex"); }
  QString currentKeyword() const {
    QListWidgetItem* i = indexList()->currentItem();
    return i ? i->text() : QString();
  }

  // The viewer shows the topic at `anchor` ("" for the contents) of the
  // IDE's reference, with the index pane open or closed.
  void expectShown(const QString& anchor, bool indexOpen) {
    ASSERT_NE(viewer(), nullptr);
    EXPECT_TRUE(viewer()->isVisible());
    EXPECT_FALSE(viewer()->isModal());
    EXPECT_EQ(topic()->source().toLocalFile(), helpDir + "/TMREF.html");
    EXPECT_EQ(topic()->source().fragment(), anchor);
    EXPECT_EQ(indexPane()->isVisible(), indexOpen);
  }

  QString helpDir;
};

TEST_F(HelpCommands, F1OpensTheTopicOfTheWordAtTheCaret) {
  TRichEdit* e = addPage("main", "; entry\n      play \"welcome\"\n  GetKey k\n      call menu\n");
  form->ActivatePage(0);
  settle();
  struct Case {
    int position;
    const char* keyword;
  } cases[] = {
      {8 + 6, "play"},        // before the p
      {8 + 10, "play"},       // right after it
      {29 + 4, "getkey"},     // inside GetKey, lower-cased
      {40 + 6, "call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    form->setStatusText(0, "unchanged");
    pressF1(e, c.position);
    EXPECT_EQ(form->contextHelpKeyword(), c.keyword);
    expectShown(c.keyword, false);
    // The caret is computed, the status panel is left alone.
    EXPECT_EQ(form->statusText(0), "unchanged");
  }
  EXPECT_EQ(form->findChildren<QWidget*>("HelpViewer").size(), 1);
}

TEST_F(HelpCommands, F1OnAWordTheIndexLacksOpensTheIndexAtTheNearestKeyword) {
  TRichEdit* e = addPage("menu", "#menu2 play \"more\"\nplayback\n");
  form->ActivatePage(0);
  pressF1(e, 3);
  EXPECT_EQ(form->contextHelpKeyword(), "#menu");
  expectShown("", true);
  EXPECT_EQ(indexKey()->text(), "#menu");
  EXPECT_EQ(currentKeyword(), "#");

  pressF1(e, 19 + 8);
  EXPECT_EQ(form->contextHelpKeyword(), "playback");
  expectShown("", true);
  EXPECT_EQ(indexKey()->text(), "playback");
  EXPECT_EQ(currentKeyword(), "play");

  // The user picks the keyword: its topic is shown.
  QTest::mouseClick(viewer()->findChild<QPushButton*>("HelpDisplay"), Qt::LeftButton);
  EXPECT_EQ(topic()->source().fragment(), "play");

  // Typing into the key field follows the index; Return shows the topic.
  indexKey()->clear();
  QTest::keyClicks(indexKey(), "ha");
  EXPECT_EQ(currentKeyword(), "hangup");
  QTest::keyClick(indexKey(), Qt::Key_Return);
  EXPECT_EQ(topic()->source().fragment(), "hangup");
}

TEST_F(HelpCommands, F1WithoutAWordOrWithoutAPageOpensTheTopicsWindow) {
  // No page open.
  form->HelpTopics1->trigger();
  expectShown("", true);
  EXPECT_EQ(indexKey()->text(), "");
  EXPECT_EQ(currentKeyword(), "#");
  EXPECT_EQ(indexList()->count(), 10);

  TRichEdit* e = addPage("main", "\n  12 34\n play\n");
  form->ActivatePage(0);
  for (int position : {0, 1 + 5, 9}) {
    SCOPED_TRACE(position);
    pressF1(e, 12);  // the keyword that the lookups below keep
    const QString before = form->contextHelpKeyword();
    ASSERT_FALSE(before.isEmpty());
    // A keyword lookup first, so that the topics window has to replace it.
    form->HelpSummary1->trigger();
    pressF1(e, position);
    expectShown("", true);
    EXPECT_EQ(indexKey()->text(), "");
    // The keyword of the last lookup is kept.
    EXPECT_EQ(form->contextHelpKeyword(), before);
  }
}

TEST_F(HelpCommands, F1LooksInTheCurrentPage) {
  addPage("one", "play");
  TRichEdit* two = addPage("two", "hangup");
  form->ActivatePage(1);
  pressF1(two, 0);
  expectShown("hangup", false);
}

TEST_F(HelpCommands, TesmoReferenceShowsTheContents) {
  TRichEdit* e = addPage("main", "record \"message\"");
  form->ActivatePage(0);
  pressF1(e, 0);
  expectShown("record", false);
  form->HelpSummary1->trigger();
  expectShown("", false);
  EXPECT_EQ(topic()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(viewer()->windowTitle(), "Tesmo Reference (sample)");
  // The IDE stays usable beside the viewer.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HelpCommands, AMissingHelpFileIsReportedByName) {
  for (const char* missing : {"TMREF.html", "TMREF.idx"}) {
    SCOPED_TRACE(missing);
    const QString path = helpDir + "/" + missing;
    const QString kept = path + ".kept";
    ASSERT_TRUE(QFile::rename(path, kept));
    test::SeenBox seen;
    test::answerNextMessageBox(QMessageBox::Ok, &seen);
    form->HelpSummary1->trigger();
    test::expectAllModalsAnswered();
    EXPECT_EQ(seen.text, "Cannot find the help file " + path);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(viewer(), nullptr);
    ASSERT_TRUE(QFile::rename(kept, path));
  }
  // With the files back, the same command works.
  form->HelpSummary1->trigger();
  expectShown("", false);
}

// Every keyword of the shipped index leads to a topic of the shipped
// reference, and every statement of the demo sources has one.
TEST(SampleReference, EveryIndexEntryNamesAnAnchorOfTheReference) {
  QTextDocument doc;
  doc.setHtml(readText(kSample + "/TMREF.html"));
  QSet<QString> anchors;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      for (const QString& a : it.fragment().charFormat().anchorNames()) anchors.insert(a);
  const HelpIndex index = HelpIndex::parse(readText(kSample + "/TMREF.idx"));
  ASSERT_FALSE(index.entries().empty());
  for (const HelpIndexEntry& e : index.entries()) EXPECT_TRUE(anchors.contains(e.anchor)) << e.keyword.toStdString();
  for (const char* statement : {"play", "record", "call", "getkey", "hangup", "return", "if", "#"})
    EXPECT_GE(index.find(QString(statement)), 0) << statement;
}

}  // namespace
}  // namespace tesmo::ide
