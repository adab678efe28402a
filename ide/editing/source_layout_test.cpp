// The source editor's layout against Qt's plain one: the same keys leave
// every line and the caret where the plain layout puts them; only the
// document's width is kept while the widest line gets narrower.
#include "ide/editing/source_layout.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <vector>

#include "ide/editing/rich_edit.h"

namespace tesmo::ide {
namespace {

// Both layouts derive from QPlainTextDocumentLayout, so this one cast gives either editor's block
// rectangles and document size.
QPlainTextDocumentLayout* layoutOf(QPlainTextEdit* e) {
  return qobject_cast<QPlainTextDocumentLayout*>(e->document()->documentLayout());
}

TEST(SourceLayout, KeysLeaveLinesAndCaretWhereThePlainLayoutPutsThem) {
  TRichEdit source;
  QPlainTextEdit plain;
  // Unless the editor really installs a SourceLayout, comparing it with the plain one proves
  // nothing, so the test stops.
  ASSERT_NE(qobject_cast<SourceLayout*>(source.document()->documentLayout()), nullptr);
  // The second line is the widest and wider than the 200-pixel editor, so it sets the document
  // width and leaves the view room to scroll.
  const QString text = "short\nthe widest line of them all, longer than the editor is wide\nmiddle line\n\nlast";
  // Both editors get the same wrap mode, fixed font, size and text, with scroll bars always on so
  // both viewports stay equally wide; any difference then comes from the layout.
  for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(&source), &plain}) {
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    e->resize(200, 200);
    e->setPlainText(text);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
  }
  const qreal initialWidth = layoutOf(&source)->documentSize().width();

  struct Step {
    const char* what;
    std::function<void(QPlainTextEdit*)> act;
  };
  auto key = [](Qt::Key k, int times = 1, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](QPlainTextEdit* e) {
      for (int i = 0; i < times; ++i) QTest::keyClick(e, k, m);
    };
  };
  // On one caret, in order: three backspaces leave the widest line three characters shorter, eight
  // letters make it five longer than at first, the three code-page letters eight longer, and
  // Return four characters from its end keeps a first part four longer.
  const std::vector<Step> steps = {
      {"caret to the end of the widest line",
       [](QPlainTextEdit* e) {
         QTextCursor c = e->textCursor();
         c.setPosition(e->document()->findBlockByNumber(1).position());
         c.movePosition(QTextCursor::EndOfBlock);
         e->setTextCursor(c);
       }},
      {"backspace in the widest line", key(Qt::Key_Backspace, 3)},
      {"typing past the old width", [](QPlainTextEdit* e) { QTest::keyClicks(e, "abcdefgh"); }},
      {"letters of the code page",
       [](QPlainTextEdit* e) {
         // A key event with Qt::Key_unknown and a text inserts that text whatever keyboard layout
         // the machine has.
         for (QChar c : QString::fromUtf8("äéß")) {
           QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
           QCoreApplication::sendEvent(e, &press);
         }
       }},
      {"line break in the widest line", key(Qt::Key_Left, 4)},
      {"return", key(Qt::Key_Return)},
      {"backspace joins the lines", key(Qt::Key_Backspace)},
      {"undo", key(Qt::Key_Z, 2, Qt::ControlModifier)},
      {"delete in the short line",
       [](QPlainTextEdit* e) {
         e->moveCursor(QTextCursor::Start);
         QTest::keyClick(e, Qt::Key_Delete);
       }},
      {"into the empty line", [](QPlainTextEdit* e) {
         QTextCursor c = e->textCursor();
         c.setPosition(e->document()->findBlockByNumber(3).position());
         e->setTextCursor(c);
         QTest::keyClicks(e, "now filled");
       }}};
  for (const Step& s : steps) {
    s.act(&source);
    s.act(&plain);
    // Lets pending layout updates and scrolling of both editors run before they are compared.
    QCoreApplication::processEvents();
    ASSERT_EQ(source.toPlainText(), plain.toPlainText()) << s.what;
    // Where the caret stands in the text; the kept width may leave the
    // view scrolled differently.
    auto caret = [](QPlainTextEdit* e) { return e->cursorRect().translated(e->horizontalScrollBar()->value(), 0); };
    EXPECT_EQ(caret(&source), caret(&plain)) << s.what;
    // The texts are equal here, so both documents have the same blocks; every line must have the
    // same rectangle, that is, the same place and height.
    for (QTextBlock a = source.document()->firstBlock(), b = plain.document()->firstBlock(); a.isValid();
         a = a.next(), b = b.next()) {
      EXPECT_EQ(layoutOf(&source)->blockBoundingRect(a), layoutOf(&plain)->blockBoundingRect(b))
          << s.what << ", line " << a.blockNumber();
    }
    // Only the width may differ, and only upward: at least the plain layout's width and at least
    // the width before the first step.
    EXPECT_GE(layoutOf(&source)->documentSize().width(), layoutOf(&plain)->documentSize().width()) << s.what;
    EXPECT_GE(layoutOf(&source)->documentSize().width(), initialWidth) << s.what;
  }
  // Typing past the widest line widened the document as it does the plain one.
  EXPECT_GT(layoutOf(&source)->documentSize().width(), initialWidth);
}

}  // namespace
}  // namespace tesmo::ide
