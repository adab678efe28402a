// The editors' keys, caret status and clipboard commands, driven through
// the real editors of a shown main window.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <functional>

#include "ide/workspace/editing_fixture.h"

namespace tesmo::ide {
namespace {

using EditorKeys = EditingFixture;

TEST_F(EditorKeys, TabBecomesBlanksToTheNextSixColumnStop) {
  struct Case {
    const char* line;  // the caret stands at its end
    int columnBefore;  // as panel 0 counts
    int columnAfter;
    int blanks;
  } cases[] = {
      {"", 1, 7, 6},
      {"abc", 4, 7, 3},
      {"abcdef", 7, 13, 6},
      {"abcdefghijk", 12, 13, 1},
  };
  TRichEdit* e = addPage("main", "");
  form->ActivatePage(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    e->setPlainText(QString("first line\n") + c.line + "\nlast");
    e->setSelection(11 + int(qstrlen(c.line)), 0);
    QTest::keyClick(e, Qt::Key_A);
    QTest::keyClick(e, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(form->statusText(0), QString("2 : %1").arg(c.columnBefore));
    QTest::keyClick(e, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(form->tabPending());
    const QString line = e->document()->findBlockByNumber(1).text();
    EXPECT_EQ(line, QString(c.line) + QString(c.blanks, ' '));
    EXPECT_FALSE(e->toPlainText().contains('\t'));
    EXPECT_EQ(form->statusText(0), QString("2 : %1").arg(c.columnAfter));
    EXPECT_EQ(e->SelStart(), 11 + line.size());
  }
}

// A Tab and its blanks are one undo step; typing faster than the deferred
// expansion runs (several keys before events are processed) still leaves
// no tab, also when the next key lands in another editor or moves the caret.
TEST_F(EditorKeys, TabIsOneUndoStepAndNeverLeftUnexpanded) {
  TRichEdit* e = addPage("main", "");
  TRichEdit* other = addPage("menu", "menu");
  form->ActivatePage(0);
  struct Case {
    const char* name;
    std::function<void()> type;  // keys sent without processing events in between
    QString text;                // the text of `e` after them
  };
  const Case cases[] = {
      {"Tab then a letter", [&] {
         QTest::keyClick(e, Qt::Key_Tab);
         QTest::keyClick(e, Qt::Key_X);
       }, "ab    x"},
      {"two Tabs", [&] {
         QTest::keyClick(e, Qt::Key_Tab);
         QTest::keyClick(e, Qt::Key_Tab);
       }, "ab          "},
      {"Tab then Home and a letter", [&] {
         QTest::keyClick(e, Qt::Key_Tab);
         QTest::keyClick(e, Qt::Key_Home);
         QTest::keyClick(e, Qt::Key_Y);
       }, "yab    "},
      {"Tab, then a key in another editor", [&] {
         QTest::keyClick(e, Qt::Key_Tab);
         QTest::keyClick(other, Qt::Key_End);
       }, "ab    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e->setPlainText("ab");
    e->setSelection(2, 0);
    c.type();
    settle();
    EXPECT_EQ(e->toPlainText(), c.text);
    EXPECT_EQ(other->toPlainText(), "menu");
    EXPECT_FALSE(form->tabPending());
  }

  // One Ctrl+Z takes the Tab back whole: no blanks, no tab.
  e->setPlainText("ab");
  e->setSelection(2, 0);
  QTest::keyClick(e, Qt::Key_Tab);
  settle();
  ASSERT_EQ(e->toPlainText(), "ab    ");
  QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(e->toPlainText(), "ab");
  EXPECT_EQ(e->SelStart(), 2);
}

TEST_F(EditorKeys, InsertSwitchesEveryEditorAndThePanelOnce) {
  addPage("one", "abc");
  addPage("two", "abc");
  addPage("three", "abc");
  form->ActivatePage(1);
  QTest::keyClick(editor(1), Qt::Key_Insert);
  settle();
  EXPECT_EQ(form->statusText(1), "Overwrite");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor(i)->overwriteMode()) << i;

  // The shifted forms are the editor's clipboard keys: mode and panel stay.
  QTest::keyClick(editor(1), Qt::Key_Insert, Qt::ShiftModifier);
  QTest::keyClick(editor(1), Qt::Key_Insert, Qt::ControlModifier);
  settle();
  EXPECT_EQ(form->statusText(1), "Overwrite");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor(i)->overwriteMode()) << i;

  // A page added now joins the mode; Insert again switches all four back.
  addPage("four", "");
  EXPECT_TRUE(editor(3)->overwriteMode());
  form->ActivatePage(3);
  QTest::keyClick(editor(3), Qt::Key_Insert);
  settle();
  EXPECT_EQ(form->statusText(1), "Insert");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(editor(i)->overwriteMode()) << i;
}

TEST_F(EditorKeys, CutAndCopyFollowTheSelectionAndPasteWaitsForTheFirstOfThem) {
  QApplication::clipboard()->setText("from another program");
  TRichEdit* e = addPage("main", "hello world");
  form->ActivatePage(0);
  e->setFocus();
  EXPECT_FALSE(form->Cut1->isEnabled());
  EXPECT_FALSE(form->Paste1->isEnabled()) << "the clipboard's content alone does not enable Paste";

  QTest::keyClick(e, Qt::Key_Home);
  QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(form->Cut1->isEnabled());
  EXPECT_TRUE(form->Copy1->isEnabled());
  EXPECT_FALSE(form->Paste1->isEnabled());

  // A click elsewhere ends the selection.
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->cursorRect(e->textCursor()).center() + QPoint(30, 0));
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_FALSE(form->Cut1->isEnabled());
  EXPECT_FALSE(form->Copy1->isEnabled());

  e->setSelection(0, 5);
  form->Copy1->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "hello");
  EXPECT_TRUE(form->Paste1->isEnabled());

  e->setSelection(5, 6);
  form->Cut1->trigger();
  EXPECT_EQ(e->toPlainText(), "hello");
  EXPECT_EQ(QApplication::clipboard()->text(), " world");
  EXPECT_FALSE(form->Cut1->isEnabled());
  EXPECT_TRUE(form->Paste1->isEnabled()) << "Paste stays on after the first Cut or Copy";

  e->setSelection(0, 5);
  form->Paste1->trigger();
  EXPECT_EQ(e->toPlainText(), " world");
  EXPECT_TRUE(e->document()->isModified());

  // The menu's keys reach the enabled menu commands.
  e->setSelection(0, 6);
  QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(e->toPlainText(), "");
  QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(e->toPlainText(), " world");
}

// A clipboard that no program owns holds data without any format; no paste
// key may take the program down with it, and only plain text is ever pasted.
TEST_F(EditorKeys, PasteTakesOnlyPlainTextAndSurvivesAClipboardWithoutData) {
  TRichEdit* e = addPage("main", "keep");
  form->ActivatePage(0);
  e->setFocus();
  // The first Copy unlocks Paste; the caret goes back where it was.
  const int caret = e->SelStart();
  e->setSelection(0, 4);
  form->Copy1->trigger();
  e->setSelection(caret, 0);
  ASSERT_TRUE(form->Paste1->isEnabled());
  struct Clip {
    const char* what;
    std::function<void(QMimeData&)> fill;
    QString pasted;
  };
  const Clip clips[] = {
      {"no format at all", [](QMimeData&) {}, ""},
      {"no text", [](QMimeData& m) { m.setData("application/octet-stream", "\x01\x02"); }, ""},
      {"an empty text", [](QMimeData& m) { m.setText(""); }, ""},
      {"rich text", [](QMimeData& m) { m.setHtml("<b>bold</b>"); m.setText("bold"); }, "bold"},
  };
  struct Way {
    const char* what;
    std::function<void()> paste;
  };
  const Way ways[] = {
      {"Ctrl+V", [&] { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [&] { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"middle click", [&] { QTest::mouseClick(e->viewport(), Qt::MiddleButton, {}, e->cursorRect().center()); }},
      {"Paste menu item", [&] { form->Paste1->trigger(); }},
  };
  for (const Clip& c : clips) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      auto* data = new QMimeData;
      c.fill(*data);
      QApplication::clipboard()->setMimeData(data);
      e->setPlainText("keep");
      e->setSelection(2, 0);
      w.paste();
      // The middle button pastes the selection, where the platform keeps one.
      if (std::string(w.what) == "middle click") {
        if (!QApplication::clipboard()->supportsSelection()) {
          EXPECT_EQ(e->toPlainText(), "keep");
        }
        continue;
      }
      EXPECT_EQ(e->toPlainText(), "ke" + c.pasted + "ep");
    }
  }
}

TEST_F(EditorKeys, StatusFollowsClicksAndPageChangesAndStaysWithoutPages) {
  TRichEdit* a = addPage("a", "one\ntwo\nthree");
  TRichEdit* b = addPage("b", "x\ny");
  a->setSelection(9, 0);  // line 3, column 2
  b->setSelection(3, 0);  // line 2, column 2
  form->ActivatePage(1);
  EXPECT_EQ(form->statusText(0), "2 : 2");
  form->ActivatePage(0);
  EXPECT_EQ(form->statusText(0), "3 : 2");
  EXPECT_EQ(form->caretLine(), 2);
  EXPECT_EQ(form->caretColumn(), 1);

  // A selection reports its lower end.
  a->setSelection(6, -3);
  QTest::keyClick(a, Qt::Key_Shift);
  settle();
  EXPECT_EQ(form->statusText(0), "1 : 4");

  // A click outside the selection (inside it the editor waits for a drag).
  a->setSelection(13, 0);
  QTest::mouseClick(a->viewport(), Qt::LeftButton, {},
                    a->cursorRect(QTextCursor(a->document()->findBlockByNumber(1))).center());
  EXPECT_EQ(form->statusText(0), "2 : 1");

  form->RemoveLastPage();
  form->RemoveLastPage();
  form->PageControl1->setVisible(false);
  form->UpdateCaretStatus();
  EXPECT_EQ(form->statusText(0), "2 : 1");
}

TEST_F(EditorKeys, FirstKeyOrClickAfterAFailedCompileClearsTheMark) {
  TRichEdit* e = addPage("main", "abc\ndef");
  form->ActivatePage(0);
  form->workspace().setErrorMark({true, 0, 4, 3});
  QTest::keyClick(e, Qt::Key_Right);
  EXPECT_FALSE(form->workspace().errorMark().Present);

  form->workspace().setErrorMark({true, 0, 4, 3});
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(form->workspace().errorMark().Present);
}

}  // namespace
}  // namespace tesmo::ide
