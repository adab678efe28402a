// Find, Find Next and Replace: they search the current source, or the
// current and the following sources, from a starting position on and never
// wrap around to earlier sources or earlier text.

#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

#include "ide/editing/editor_replace.h"
#include "ide/editing/search_dialog.h"
#include "ide/editing/text_search.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

namespace {

void collapseToStart(TRichEdit* editor) { editor->setSelection(editor->SelStart(), 0); }

void showReport(TForm1& form, const QString& caption, const QString& text) {
  CentreOverMainWindow(form.Form7, &form);
  form.Form7->setWindowTitle(caption);
  form.Form7->Label1->setText(text);
  form.Form7->exec();
}

// Finds `what` in pages `first` to `last`, from `from` in the first page and
// from the start in the others, and selects the first hit in its page.
void searchPages(TForm1& form, int first, int last, int from, const QString& what) {
  const TextFinder finder(what);
  for (int p = first; p <= last; ++p) {
    TRichEdit* editor = form.Sources[p].Editor;
    const int hit = findInDocument(*editor->document(), finder, from);
    if (hit >= 0) {
      form.ActivatePage(p);
      editor->setSelection(hit, int(what.size()));
      editor->setFocus();
      return;
    }
    from = 0;
  }
  showReport(form, "Search", "Search string not found");
}

int lastPage(const TForm1& form, const TRadioGroup* where, int current) {
  return where->ItemIndex() == 1 ? form.PageCount() - 1 : current;
}

// The confirmation box: "Ok to replace?" with Yes (the default), No, Cancel
// and All, in that order; Escape and the close box answer Cancel. The
// buttons share one role, so that no desktop's button order reorders them.
ReplaceAnswer askReplace(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, "Confirm", "Ok to replace?", QMessageBox::NoButton, parent);
  box.setObjectName("ConfirmReplace");
  QPushButton* yes = box.addButton("&Yes", QMessageBox::ActionRole);
  QPushButton* no = box.addButton("&No", QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::ActionRole);
  QPushButton* all = box.addButton("&All", QMessageBox::ActionRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return raYes;
  if (clicked == no) return raNo;
  if (clicked == all) return raAll;
  return raCancel;
}

}  // namespace

void TForm1::Find1Click() {
  CentreOverMainWindow(Search, this);
  const int result = Search->exec();
  const int i = CurrentPage();
  if (i < 0) return;
  TRichEdit* editor = Sources[i].Editor;
  collapseToStart(editor);
  if (result != mrOk) return;
  const QString what = Search->ComboBox1->currentText();
  if (what.isEmpty()) return;
  Search->addToHistory(what);
  FindNextUnlocked = true;
  UpdateCommandStates();
  const int from = Search->RadioGroup2->ItemIndex() == 0 ? 0 : editor->SelStart();
  searchPages(*this, i, lastPage(*this, Search->RadioGroup1, i), from, what);
}

void TForm1::FindNext1Click() {
  if (PageCount() == 0) return;
  const int i = CurrentPage();
  TRichEdit* editor = Sources[i].Editor;
  const int from = editor->SelStart() + editor->SelLength();
  collapseToStart(editor);
  const QString what = Search->ComboBox1->currentText();
  // Nothing to look for: the command does nothing.
  if (what.isEmpty()) return;
  searchPages(*this, i, lastPage(*this, Search->RadioGroup1, i), from, what);
}

void TForm1::Replace1Click() {
  CentreOverMainWindow(Replace, this);
  const int result = Replace->exec();
  const int i = CurrentPage();
  if (i < 0) return;
  collapseToStart(Sources[i].Editor);
  if (result != mrOk) return;
  const QString what = Replace->ComboBox1->currentText();
  const QString with = Replace->ComboBox2->currentText();
  // Nothing to look for, or nothing to put in its place.
  if (what.isEmpty() || with.isEmpty()) return;
  TReplace::appendToHistory(Replace->ComboBox1, what);
  TReplace::appendToHistory(Replace->ComboBox2, with);
  const int last = lastPage(*this, Replace->RadioGroup1, i);
  int from = Replace->RadioGroup2->ItemIndex() == 0 ? 0 : Sources[i].Editor->SelStart();
  // The confirmation box runs an event loop; should the pages go meanwhile,
  // the walk ends there as at Cancel, touching none of them again.
  const unsigned pages = workspace().pagesGeneration();
  for (int p = i; p <= last; ++p) {
    TRichEdit* editor = Sources[p].Editor;
    // The occurrence stays visible while the confirmation box has the focus.
    editor->setHideSelection(false);
    const bool finished = replaceInEditor(editor, what, with, from, [&] {
      ActivatePage(p);
      const ReplaceAnswer answer = askReplace(this);
      return workspace().pagesGeneration() == pages ? answer : raCancel;
    });
    if (workspace().pagesGeneration() != pages) return;
    collapseToStart(editor);
    editor->setHideSelection(true);
    if (!finished) return;
    from = 0;
  }
  showReport(*this, "replace", "Replace completed.");
}

}  // namespace tesmo::ide
