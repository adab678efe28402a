/*
 * Tests drive each prompt window through its modal loop: onNextModal queues an answer that acts on
 * the window once exec opens it, and the test then checks exec's result and what the dialog holds
 * afterwards. The fixture's shown main window parents one instance of each dialog, and a test
 * reuses that instance across several exec calls. This lets it see what one use leaves for the
 * next: the edit's text, InputAccepted, and where the focus starts. The centring rule is checked
 * on plain numbers and on real frame geometry.
 */
#include "ide/editing/prompt_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/modal.h"

namespace tesmo::ide {
namespace {

using test::onNextModal;

class PromptDialogsTest : public ::testing::Test {
 protected:
  QWidget main;
  // The dialogs are children of main, which is declared first, so each pointer is valid for the
  // whole test and main's destruction deletes them.
  TInputForm* input = new TInputForm(&main);
  TForm2* request = new TForm2(&main);
  TForm7* message = new TForm7(&main);
  void SetUp() override {
    // This fixed geometry gives the later centring checks a known main window to centre over.
    main.setGeometry(100, 100, 640, 440);
    main.show();
  }
  void TearDown() override { test::expectAllModalsAnswered(); }
};

TEST_F(PromptDialogsTest, EnterInTheEditAcceptsLikeOkAndTheTextStaysForTheNextUse) {
  input->Edit1->setText("old");
  onNextModal([](QWidget* w) {
    auto* edit = test::child<QLineEdit>(w, "Edit1");
    EXPECT_EQ(w->focusWidget(), edit);
    edit->setText("typed");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  input->exec();
  EXPECT_TRUE(input->InputAccepted);
  EXPECT_FALSE(input->isVisible());
  EXPECT_EQ(input->Edit1->text(), "typed");

  // The second use answers Cancel without touching the edit. InputAccepted returns to false while
  // the text typed in the first use remains.
  onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn3"); });
  input->exec();
  EXPECT_FALSE(input->InputAccepted);
  EXPECT_EQ(input->Edit1->text(), "typed");
}

TEST_F(PromptDialogsTest, EscapeDoesNothingAndTheCloseBoxCancelsEvenAfterAnEarlierOk) {
  // Ending this use with Ok leaves InputAccepted true, so the close-box use below shows that
  // closing clears it rather than keeping the earlier answer.
  onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn1"); });
  input->exec();
  ASSERT_TRUE(input->InputAccepted);

  bool stillOpenAfterEscape = false;
  onNextModal([&](QWidget* w) {
    // Escape is sent both to the focused edit and to the window itself, so neither route may close
    // the dialog.
    QTest::keyClick(test::child<QLineEdit>(w, "Edit1"), Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Escape);
    stillOpenAfterEscape = w->isVisible();
    test::closeByFrame(w);
  });
  input->exec();
  EXPECT_TRUE(stillOpenAfterEscape);
  EXPECT_FALSE(input->InputAccepted);
}

TEST_F(PromptDialogsTest, WithTheEditHiddenOkHasTheFocusAndEnterAccepts) {
  input->Edit1->setVisible(false);
  input->CheckBox1->setVisible(true);
  onNextModal([](QWidget* w) {
    auto* ok = test::child<QPushButton>(w, "BitBtn1");
    EXPECT_EQ(w->focusWidget(), ok);
    test::child<QCheckBox>(w, "CheckBox1")->setChecked(true);
    QTest::keyClick(ok, Qt::Key_Return);
  });
  input->exec();
  EXPECT_TRUE(input->InputAccepted);
  EXPECT_TRUE(input->CheckBox1->isChecked());
  EXPECT_EQ(input->CheckBox1->text(), "Delete from disk too");
}

// Moves the focus on with Tab `times` times, then presses Enter where it is.
void tabThenEnter(QWidget* w, int times) {
  // Before any widget holds focus, focusWidget is null, so the key goes to the dialog instead.
  for (int i = 0; i < times; ++i) QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Tab);
  QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
}

TEST_F(PromptDialogsTest, RequestAnswersByButtonKeyAndFrame) {
  struct Case {
    const char* how;
    std::function<void(QWidget*)> answer;
    int result;
  };
  // Focus order is Yes, No, Cancel and then wraps. For example, three Tabs land back on Yes.
  const Case cases[] = {
      {"Yes", [](QWidget* w) { test::clickButton(w, "BitBtn1"); }, mrYes},
      {"No", [](QWidget* w) { test::clickButton(w, "BitBtn2"); }, mrNo},
      {"Cancel", [](QWidget* w) { test::clickButton(w, "BitBtn3"); }, mrCancel},
      {"Enter", [](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return); },
       mrYes},
      {"Escape", [](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape); },
       mrNo},
      {"close box", [](QWidget* w) { test::closeByFrame(w); }, mrCancel},
      // Yes is only where the focus starts: Enter presses the focused button.
      {"Tab, Enter", [](QWidget* w) { tabThenEnter(w, 1); }, mrNo},
      {"Tab, Tab, Enter", [](QWidget* w) { tabThenEnter(w, 2); }, mrCancel},
      {"Tab three times, Enter", [](QWidget* w) { tabThenEnter(w, 3); }, mrYes},
  };
  // The same request is reused for every case. Each case therefore also shows that focus restarts
  // on Yes no matter which button answered before.
  for (const Case& c : cases) {
    onNextModal(c.answer);
    EXPECT_EQ(request->exec(), c.result) << c.how;
  }
  EXPECT_EQ(request->windowTitle(), "Request");
}

// Enter answers with the button the request starts on, whichever answered
// the question before.
TEST_F(PromptDialogsTest, RequestStartsOnItsFirstFocusButton) {
  // Each start differs from the answer before it, so a focus left over from the previous use would
  // fail the check.
  const int starts[] = {mrCancel, mrNo, mrYes};
  for (int start : starts) {
    request->FirstFocus = start;
    onNextModal([](QWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return); });
    EXPECT_EQ(request->exec(), start);
  }
}

TEST_F(PromptDialogsTest, MessageWindowIsOnTopClosesWithEnterAndIgnoresEscape) {
  EXPECT_TRUE(message->windowFlags() & Qt::WindowStaysOnTopHint);
  bool openAfterEscape = false;
  onNextModal([&](QWidget* w) {
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
    openAfterEscape = w->isVisible();
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
  });
  EXPECT_EQ(message->exec(), mrOk);
  EXPECT_TRUE(openAfterEscape);
}

TEST(CentreOverMainWindowTest, DivisionTruncatesTowardZero) {
  struct Case {
    int origin, extent, own, expected;
  };
  // Worked through: -101 + 301/2 - 101/2 = -101 + 150 - 50 = -1. In {0, -3, 0}, -3/2 truncates to
  // -1, where flooring would give -2. In {0, 0, -5}, -(-5/2) = 2, not 3.
  const Case cases[] = {
      {100, 640, 200, 320}, {100, 641, 201, 320}, {-101, 301, 101, -1}, {0, -3, 0, -1}, {0, 0, -5, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(centredOrigin(c.origin, c.extent, c.own), c.expected) << c.origin << " " << c.extent << " " << c.own;
}

TEST_F(PromptDialogsTest, CentresTheFrameOverTheMainWindowsFrame) {
  // A negative left edge and odd sizes make the halving truncate on real frame coordinates.
  main.move(-37, 51);
  input->resize(301, 151);
  CentreOverMainWindow(input, &main);
  const QRect m = main.frameGeometry();
  const QRect w = input->frameGeometry();
  EXPECT_EQ(w.left(), m.left() + m.width() / 2 - w.width() / 2);
  EXPECT_EQ(w.top(), m.top() + m.height() / 2 - w.height() / 2);
}

// A question holding a long name (a 63-character file name is one word) or
// a long message is shown whole: the window grows for what its label must
// show, and is centred for the size it shows with.
TEST_F(PromptDialogsTest, LongNamesAndMessagesAreShownWhole) {
  // With no spaces, the name is a single word that word wrap cannot break, so only a wider label
  // can show it.
  const QString name(63, 'n');
  struct Case {
    const char* name;
    QDialog* window;
    QLabel* label;
    QString text;
  };
  const Case cases[] = {
      {"request", request, request->Label1, "Save changes to \"" + name + ".tpj\" ?"},
      {"input", input, input->Label1, "Sure to remove \"" + name + ".prg\" from project ?"},
      {"message, one long name", message, message->Label1, "Cannot open " + QString(63, 'm')},
      {"message, words", message, message->Label1,
       "Undefined label start_of_the_menu in the third branch of the main menu loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.label->setText(c.text);
    c.label->setWordWrap(true);
    CentreOverMainWindow(c.window, &main);
    onNextModal([&c, this](QWidget* w) {
      const QFontMetrics fm(c.label->font());
      int longest = 0;
      // The widest single word is the least content width at which a wrapping label still shows
      // every word unclipped.
      for (const QString& word : c.text.split(' ')) longest = std::max(longest, fm.horizontalAdvance(word));
      EXPECT_GE(c.label->contentsRect().width(), longest);
      EXPECT_GE(c.label->height(), c.label->heightForWidth(c.label->width()));
      // A tolerance of two pixels allows for each halved extent being truncated.
      EXPECT_LE((w->geometry().center() - main.geometry().center()).manhattanLength(), 2);
      test::closeByFrame(w);
    });
    c.window->exec();
  }
}

}  // namespace
}  // namespace tesmo::ide
