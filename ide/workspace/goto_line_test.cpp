// Search > Go to Line through the real window: Ctrl+G, the number typed in
// the dialog, the caret at the line's start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QSpinBox>
#include <QTest>

#include "ide/workspace/editing_fixture.h"

namespace tesmo::ide {
namespace {

// Drives Go to Line the way a user does, through the Ctrl+G shortcut and the dialog's spin box, so
// the action's wiring is tested as well as GoToLine1Click.
class GoToLine : public EditingFixture {
 protected:
  // Presses Ctrl+G in `e` and answers the dialog with `line` (or cancels),
  // recording the dialog's range.
  void goTo(TRichEdit* e, int line, bool accept = true, int* maximum = nullptr, int* shown = nullptr) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    e->setFocus();
    // The answer is set up before the key press, so it is ready when the dialog opens.
    test::onNextModal([=](QWidget* w) {
      auto* d = qobject_cast<QInputDialog*>(w);
      ASSERT_NE(d, nullptr) << w->objectName().toStdString();
      EXPECT_EQ(d->objectName(), "GoToLineDialog");
      EXPECT_EQ(d->windowTitle(), "Go to Line");
      if (maximum) *maximum = d->intMaximum();
      if (shown) *shown = d->intValue();
      auto* spin = w->findChild<QSpinBox*>();
      ASSERT_NE(spin, nullptr);
      // Selecting first makes the typed digits replace the preset caret line instead of joining
      // it.
      spin->selectAll();
      QTest::keyClicks(spin, QString::number(line));
      if (accept) QTest::keyClick(spin, Qt::Key_Return);
      else QTest::keyClick(spin, Qt::Key_Escape);
    });
    QTest::keyClick(e, Qt::Key_G, Qt::ControlModifier);
    test::expectAllModalsAnswered();
    settle();
  }
};

TEST_F(GoToLine, PutsTheCaretAtTheStartOfTheLineTheCompilerCounts) {
  struct Case {
    const char* what;
    QByteArray bytes;  // as loaded from a file
    int line;
    int position;  // expected caret
    QString status;
  };
  const Case cases[] = {
      {"first line", "one\r\ntwo\r\nthree", 1, 0, "1 : 1"},
      {"middle line of CR LF lines", "one\r\ntwo\r\nthree", 2, 4, "2 : 1"},
      {"last line", "one\r\ntwo\r\nthree", 3, 8, "3 : 1"},
      {"LF alone ends a line too", "a\nbb\nccc", 3, 5, "3 : 1"},
      {"an empty last line", "x\r\n", 2, 2, "2 : 1"},
  };
  TRichEdit* e = addPage("a", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->setPlainTextBytes(c.bytes);
    e->setSelection(1, 0);
    goTo(e, c.line);
    EXPECT_EQ(e->SelStart(), c.position);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(form->statusText(0), c.status);
    EXPECT_EQ(form->focusWidget(), e) << "the editor takes the keys again";
  }
}

TEST_F(GoToLine, OffersTheLinesOfTheCurrentPageAndCancelLeavesTheCaret) {
  addPage("a", "1\n2\n3\n4\n5");
  TRichEdit* b = addPage("b", "x\ny\nz");
  form->ActivatePage(1);
  b->setSelection(3, 0);  // line 2
  int maximum = 0, shown = 0;
  goTo(b, 3, false, &maximum, &shown);
  EXPECT_EQ(maximum, 3);
  EXPECT_EQ(shown, 2) << "the dialog starts at the caret's line";
  EXPECT_EQ(b->SelStart(), 3);
  EXPECT_FALSE(b->document()->isModified());
}

TEST_F(GoToLine, IsInTheSearchMenuAndNeedsAPage) {
  EXPECT_EQ(form->GoToLine1->text(), "&Go to Line...");
  EXPECT_EQ(form->GoToLine1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_TRUE(form->search1->actions().contains(form->GoToLine1));
  // Go to Line must be the Search menu's last entry.
  EXPECT_EQ(form->search1->actions().indexOf(form->GoToLine1), form->search1->actions().size() - 1)
      << "after Replace";
  // With no page open the action is disabled, and adding a page enables it.
  EXPECT_FALSE(form->GoToLine1->isEnabled());
  addPage("a", "text");
  EXPECT_TRUE(form->GoToLine1->isEnabled());
}

}  // namespace
}  // namespace tesmo::ide
