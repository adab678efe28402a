// Find, Find Next and Replace driven through the real dialogs, the report
// window and the confirmation box.

#include <QAbstractButton>
#include <algorithm>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "ide/workspace/editing_fixture.h"
#include "ide/editing/search_dialog.h"
#include "ide/editing/prompt_dialogs.h"

namespace tesmo::ide {
namespace {

using test::onNextModal;

// The values are the radio groups' item indices: the commands search every following page only
// when the scope group's index is 1, and from offset 0 only when the origin group's index is 0.
enum Where { ThisSource = 0, AllSources = 1 };
enum From { Begin = 0, CursorPosition = 1 };

// What the report window said, captured by expectReport; `shown` tells a report with empty texts
// apart from no report at all.
struct Report {
  QString caption;
  QString text;
  bool shown = false;
};

class SearchCommands : public EditingFixture {
 protected:
  // Answers the next Search dialog with OK (or Cancel) after filling it.
  void answerSearch(const QString& text, Where where, From from, bool ok = true) {
    // The handler runs once the dialog is modal, so the fields are filled before the button click
    // ends its exec().
    onNextModal([=](QWidget* w) {
      auto* d = qobject_cast<TSearch*>(w);
      ASSERT_NE(d, nullptr) << w->objectName().toStdString();
      d->ComboBox1->setEditText(text);
      d->RadioGroup1->setItemIndex(where);
      d->RadioGroup2->setItemIndex(from);
      // BitBtn1 accepts and BitBtn3 cancels; Find treats anything but OK as cancel, though the
      // selection still collapses.
      test::clickButton(w, ok ? "BitBtn1" : "BitBtn3");
    });
  }
  void answerReplace(const QString& what, const QString& with, Where where, From from) {
    onNextModal([=](QWidget* w) {
      auto* d = qobject_cast<TReplace*>(w);
      ASSERT_NE(d, nullptr) << w->objectName().toStdString();
      d->ComboBox1->setEditText(what);
      d->ComboBox2->setEditText(with);
      d->RadioGroup1->setItemIndex(where);
      d->RadioGroup2->setItemIndex(from);
      test::clickButton(w, "BitBtn1");
    });
  }
  // Answers the next report window (TForm7) and records what it said.
  void expectReport(Report* seen) {
    onNextModal([seen](QWidget* w) {
      auto* f = qobject_cast<TForm7*>(w);
      ASSERT_NE(f, nullptr) << w->objectName().toStdString();
      *seen = {f->windowTitle(), f->Label1->text(), true};
      test::clickButton(w, "BitBtn1");
    });
  }
  // Answers the next confirmation box with one of its buttons, by caption.
  void answerConfirm(const char* caption, int* asked = nullptr) {
    // `asked`, when given, counts how many confirmation boxes came, so a test can check that All
    // did not carry over to the next page.
    onNextModal([=, this](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr) << w->objectName().toStdString();
      EXPECT_EQ(box->objectName(), "ConfirmReplace");
      if (asked) ++*asked;
      // The buttons stand in the order Yes, No, Cancel, All.
      std::vector<std::pair<int, QString>> order;
      // Buttons are ordered by their horizontal position inside the box rather than by buttons(),
      // so the check sees what the user sees whatever the desktop's layout.
      for (QAbstractButton* b : box->buttons()) order.emplace_back(b->mapTo(box, QPoint(0, 0)).x(), b->text());
      std::sort(order.begin(), order.end());
      QStringList captions;
      for (const auto& o : order) captions << o.second;
      EXPECT_EQ(captions, QStringList({"&Yes", "&No", "Cancel", "&All"}));
      // The occurrence is visible while the box has the focus.
      EXPECT_FALSE(form->CurrentEditor()->hideSelection());
      // click() returns void, so returning it ends the handler after the matching button is
      // pressed.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == caption) return b->click();
      ADD_FAILURE() << "no button " << caption;
      // With no matching caption the box is still closed, which answers Cancel and keeps the test
      // from hanging in the loop.
      test::closeByFrame(w);
    });
  }
  // Five pages, with the third (index 2) as the one tests make current; "zeta" exists only before
  // it and "last" only on the fifth. Matches differ in case, and the case expectations show the
  // search ignores it.
  void fivePages() {
    addPage("p1", "zeta only here\nplay");
    addPage("p2", "nothing");
    addPage("p3", "PLAY one, play two");
    addPage("p4", "more Play");
    addPage("p5", "last play");
  }
};

TEST_F(SearchCommands, FindSearchesItsScopeFromItsStartAndNeverWraps) {
  struct Case {
    const char* name;
    const char* text;
    Where where;
    From from;
    // Third page is "PLAY one, play two": "play" matches at offsets 0 and 10, and "LAY" at 1.
    int caret, selection;  // on the third page, the current one
    // From caret 11 the third page has no hit, since its second match starts at 10; the fourth
    // page "more Play" then gives offset 5.
    int page, at;          // the hit, or page -1 for "not found"
  } cases[] = {
      {"begin, all", "play", AllSources, Begin, 12, 0, 2, 0},
      {"inside a word", "LAY", AllSources, Begin, 12, 0, 2, 1},
      {"cursor, this source", "play", ThisSource, CursorPosition, 1, 0, 2, 10},
      {"nothing after the cursor here", "play", ThisSource, CursorPosition, 11, 0, -1, 0},
      {"on to the following pages", "play", AllSources, CursorPosition, 11, 0, 3, 5},
      {"a selected hit is found again", "play", ThisSource, CursorPosition, 10, 4, 2, 10},
      {"earlier pages never", "zeta", AllSources, Begin, 0, 0, -1, 0},
      {"last page", "last", AllSources, Begin, 0, 0, 4, 0},
  };
  fivePages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case resets the current page and all other selections, so a hit selected by an earlier
    // case cannot shift where this one starts.
    form->ActivatePage(2);
    editor(2)->setSelection(c.caret, c.selection);
    for (int p = 0; p < form->PageCount(); ++p)
      if (p != 2) editor(p)->setSelection(0, 0);
    Report report;
    answerSearch(c.text, c.where, c.from);
    // The report window is scripted only for the not-found cases; an unexpected report would be
    // left unanswered and fail expectAllModalsAnswered.
    if (c.page < 0) expectReport(&report);
    form->Find1->trigger();
    test::expectAllModalsAnswered();
    if (c.page < 0) {
      EXPECT_EQ(report.caption, "Search");
      EXPECT_EQ(report.text, "Search string not found");
      EXPECT_EQ(form->CurrentPage(), 2);
      // Find collapses the selection to its start before searching, so a failed search leaves only
      // the caret.
      EXPECT_EQ(editor(2)->SelStart(), c.caret) << "the selection collapses to its start";
      EXPECT_EQ(editor(2)->SelLength(), 0);
    } else {
      EXPECT_EQ(form->CurrentPage(), c.page);
      EXPECT_EQ(editor(c.page)->SelStart(), c.at);
      EXPECT_EQ(editor(c.page)->SelLength(), int(qstrlen(c.text)));
    }
  }
}

// Find Next starts after the current selection: SelStart plus SelLength, then from 0 on each
// following page.
TEST_F(SearchCommands, FindNextWalksThroughTheHitsAndStopsAfterTheLast) {
  fivePages();
  form->ActivatePage(2);
  EXPECT_FALSE(form->FindNext1->isEnabled());
  answerSearch("Play", AllSources, Begin);
  form->Find1->trigger();
  EXPECT_TRUE(form->FindNext1->isEnabled());
  // After Find's hit at (2, 0) the walk continues from 4 to (2, 10), from 14 to (3, 5), then past
  // the rest of page 3 to "last play" at (4, 5).
  const std::pair<int, int> hits[] = {{2, 10}, {3, 5}, {4, 5}};
  for (auto [page, at] : hits) {
    form->FindNext1->trigger();
    EXPECT_EQ(form->CurrentPage(), page);
    EXPECT_EQ(editor(page)->SelStart(), at);
    EXPECT_EQ(editor(page)->SelLength(), 4);
  }
  Report report;
  expectReport(&report);
  // From offset 9 on the last page nothing is left, and no earlier page is searched again.
  form->FindNext1->trigger();
  EXPECT_EQ(report.text, "Search string not found");
  EXPECT_EQ(form->CurrentPage(), 4);
  EXPECT_EQ(editor(4)->SelStart(), 5) << "the caret stays at the start of the last hit";
  EXPECT_EQ(editor(4)->SelLength(), 0);

  // Removing every page turns Find Next off with the others.
  while (form->PageCount() > 0) form->RemoveLastPage();
  EXPECT_FALSE(form->FindNext1->isEnabled());
}

TEST_F(SearchCommands, DialogKeepsItsStateAndASortedHistoryWithoutCaseTwins) {
  TRichEdit* e = addPage("main", "play Stop record");
  form->ActivatePage(0);
  auto* combo = windows().Search->ComboBox1;
  // Five searches on one page; the history is checked afterwards, not the hits.
  for (const char* t : {"record", "play", "Play", "Stop", "PLAY"}) {
    answerSearch(t, ThisSource, Begin);
    form->Find1->trigger();
  }
  QStringList history;
  for (int i = 0; i < combo->count(); ++i) history << combo->itemText(i);
  // The expected history is alphabetical ignoring case and keeps one spelling per word, while the
  // combo box still shows the last text typed.
  EXPECT_EQ(history, QStringList({"play", "record", "Stop"}));
  EXPECT_EQ(combo->currentText(), "PLAY");

  // Cancel still collapses the selection; the text and choices stay for
  // the next use, and OK at once searches for them again.
  e->setSelection(5, 4);
  // Cancel on Find still collapses the selection at 5 to a bare caret.
  onNextModal([](QWidget* w) { test::clickButton(w, "BitBtn3"); });
  form->Find1->trigger();
  EXPECT_EQ(e->SelStart(), 5);
  EXPECT_EQ(e->SelLength(), 0);
  // The dialog reopens with its last text and origin, and OK is its default button.
  onNextModal([&](QWidget* w) {
    auto* d = static_cast<TSearch*>(w);
    EXPECT_EQ(d->ComboBox1->currentText(), "PLAY");
    EXPECT_EQ(d->RadioGroup2->ItemIndex(), int(Begin));
    EXPECT_TRUE(d->BitBtn1->isDefault());
    test::clickButton(w, "BitBtn1");
  });
  form->Find1->trigger();
  // Begin as origin finds "PLAY" at 0 even though the caret is at 5.
  EXPECT_EQ(e->SelStart(), 0);
  EXPECT_EQ(e->SelLength(), 4);
}

TEST_F(SearchCommands, ReplaceAllSkipsAnAdjacentOccurrenceAndUndoesAsOneStep) {
  TRichEdit* e = addPage("main", "aaa");
  form->ActivatePage(0);
  answerReplace("a", "b", ThisSource, Begin);
  // All answers this question and every remaining one on the page without further boxes.
  answerConfirm("&All");
  Report report;
  expectReport(&report);
  form->Replace1->trigger();
  test::expectAllModalsAnswered();
  // In "aaa" the expected result is "bab": the occurrence right after a replacement is skipped,
  // and the three changes undo as one step.
  EXPECT_EQ(e->toPlainText(), "bab");
  EXPECT_EQ(report.caption, "replace");
  EXPECT_EQ(report.text, "Replace completed.");
  EXPECT_TRUE(e->document()->isModified());
  // Replace sets hideSelection back once a page is done.
  EXPECT_TRUE(e->hideSelection());
  e->undo();
  EXPECT_EQ(e->toPlainText(), "aaa");
}

TEST_F(SearchCommands, ReplacementContainingTheTextEnds) {
  TRichEdit* e = addPage("main", "a");
  form->ActivatePage(0);
  answerReplace("a", "aa", ThisSource, Begin);
  answerConfirm("&All");
  Report report;
  expectReport(&report);
  form->Replace1->trigger();
  // Replacing "a" with "aa" still stops after one replacement and reports completion rather than
  // looping.
  EXPECT_EQ(e->toPlainText(), "aa");
  EXPECT_TRUE(report.shown);
}

// Page two is "x, X and x" with the caret at 0; page one comes before the current page and is
// never searched.
TEST_F(SearchCommands, AllLastsForOnePageAndEachPageUndoesOnItsOwn) {
  addPage("one", "x here");
  TRichEdit* two = addPage("two", "x, X and x");
  TRichEdit* three = addPage("three", "x and x");
  form->ActivatePage(1);
  two->setSelection(0, 0);
  int asked = 0;
  answerReplace("x", "Yes", AllSources, CursorPosition);
  // No at offset 0, then All replaces "X" and the last "x" of page two without asking again.
  answerConfirm("&No", &asked);   // two: first x
  answerConfirm("&All", &asked);  // two: X, then the rest of the page
  answerConfirm("&Yes", &asked);  // three: asked again
  answerConfirm("&No", &asked);
  Report report;
  expectReport(&report);
  form->Replace1->trigger();
  test::expectAllModalsAnswered();
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(editor(0)->toPlainText(), "x here") << "earlier pages are not touched";
  EXPECT_EQ(two->toPlainText(), "x, Yes and Yes");
  EXPECT_EQ(three->toPlainText(), "Yes and x");
  EXPECT_EQ(report.text, "Replace completed.");
  EXPECT_EQ(form->CurrentPage(), 2);
  EXPECT_EQ(three->SelLength(), 0);
  // After Yes on page three the text is "Yes and x", so the declined "x" starts at 8 and the
  // selection collapses there.
  EXPECT_EQ(three->SelStart(), 8) << "collapsed to the start of the declined occurrence";
  two->undo();
  EXPECT_EQ(two->toPlainText(), "x, X and x");
  EXPECT_EQ(three->toPlainText(), "Yes and x");
}

TEST_F(SearchCommands, CancelKeepsEarlierReplacementsWithoutTheCompletionMessage) {
  TRichEdit* e = addPage("main", "Play PLAY play");
  form->ActivatePage(0);
  // Cleared first, so an empty label afterwards proves no completion report was shown.
  windows().Form7->Label1->clear();
  answerReplace("play", "Stop", ThisSource, Begin);
  answerConfirm("&Yes");
  onNextModal([this](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->text(), "Ok to replace?");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    QStringList captions;
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    captions.sort();
    EXPECT_EQ(captions, QStringList({"&All", "&No", "&Yes", "Cancel"}));
    EXPECT_EQ(box->defaultButton()->text(), "&Yes");
    EXPECT_EQ(form->CurrentEditor()->SelStart(), 5);
    EXPECT_EQ(form->CurrentEditor()->SelLength(), 4);
    // The second box selects "PLAY" at 5 after "Play" became "Stop"; closing it answers Cancel, so
    // the first replacement stays.
    test::closeByFrame(w);  // the close box answers Cancel
  });
  form->Replace1->trigger();
  test::expectAllModalsAnswered();
  EXPECT_EQ(e->toPlainText(), "Stop PLAY play");
  EXPECT_TRUE(windows().Form7->Label1->text().isEmpty()) << "no completion message after Cancel";
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_TRUE(e->hideSelection());
}

TEST_F(SearchCommands, EmptyReplacementEndsSilentlyAndNoHitStillCompletes) {
  TRichEdit* e = addPage("main", "abc abc");
  form->ActivatePage(0);
  // The selection collapses before the empty replacement is noticed, so 4 with length 3 becomes a
  // caret at 4.
  e->setSelection(4, 3);
  windows().Form7->Label1->clear();
  answerReplace("abc", "", ThisSource, Begin);
  form->Replace1->trigger();
  test::expectAllModalsAnswered();
  // An empty replacement returns before the histories are touched and before any report.
  EXPECT_EQ(e->toPlainText(), "abc abc");
  EXPECT_EQ(e->SelStart(), 4);
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_TRUE(windows().Form7->Label1->text().isEmpty());

  Report report;
  answerReplace("zzz", "y", ThisSource, Begin);
  expectReport(&report);
  form->Replace1->trigger();
  EXPECT_EQ(report.text, "Replace completed.");
  EXPECT_FALSE(e->document()->isModified());

  // "ZZZ" differs from the stored "zzz" only in case, so the search history gets no new entry; the
  // replacement history takes "v".
  for (auto [what, with] : {std::pair{"qqq", "w"}, std::pair{"ZZZ", "v"}}) {
    answerReplace(what, with, ThisSource, Begin);
    expectReport(&report);
    form->Replace1->trigger();
  }
  // Histories in the order of entry, without a second entry that differs
  // only in case; the run with an empty replacement added nothing.
  auto items = [](QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  };
  // Entries keep the order they were first given, unlike the sorted Find history.
  EXPECT_EQ(items(windows().Replace->ComboBox1), QStringList({"zzz", "qqq"}));
  EXPECT_EQ(items(windows().Replace->ComboBox2), QStringList({"y", "w", "v"}));
}

// Neither button is default or auto-default, so Enter and Escape in the combo box leave the dialog
// open.
TEST_F(SearchCommands, ReplaceDialogIgnoresEnterAndEscapeOutsideItsButtons) {
  addPage("main", "text");
  form->ActivatePage(0);
  TReplace* d = windows().Replace;
  EXPECT_FALSE(d->BitBtn1->isDefault());
  EXPECT_FALSE(d->BitBtn1->autoDefault());
  EXPECT_FALSE(d->BitBtn3->autoDefault());
  onNextModal([d](QWidget*) {
    d->ComboBox1->setFocus();
    QTest::keyClick(d->ComboBox1, Qt::Key_Return);
    QTest::keyClick(d->ComboBox1, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    test::closeByFrame(d);
  });
  form->Replace1->trigger();
  // Closing by the frame gives mrCancel, so Replace1Click returns without searching.
  EXPECT_EQ(d->result(), int(mrCancel));
}

}  // namespace
}  // namespace tesmo::ide
