// The behaviour the IDE adds around its editors: the caret status, the
// shared insert/overwrite mode, tab expansion, the clipboard commands and
// the removal of the error mark by the first key or click.

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTextBlock>

#include "ide/editing/editor_text.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/rich_edit.h"

namespace tesmo::ide {

void TForm1::RichEditKeyDown(TRichEdit* /*sender*/, int key, Qt::KeyboardModifiers shift) {
  // 1. The status refresh and the tab expansion run after the editor has
  // processed this key.
  requestRepaint();
  // 2.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) TabPending = true;
  // 3.
  if (ErrorMark.Present) ClearErrorMark();
  // 4. Insert switches every editor's mode once, and the panel with them.
  if (key == Qt::Key_Insert && (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
      !OverwriteSyncing) {
    OverwriteSyncing = true;
    const int current = CurrentPage();
    for (int i = 0; i < PageCount; ++i) {
      if (i == current) continue;
      QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
      QCoreApplication::sendEvent(Sources[i].Editor, &insert);
    }
    setStatusText(1, statusText(1) == "Overwrite" ? "Insert" : "Overwrite");
    OverwriteSyncing = false;
  }
}

void TForm1::RichEditMouseDown(TRichEdit*, Qt::MouseButton, Qt::KeyboardModifiers) {
  UpdateCaretStatus();
  if (ErrorMark.Present) ClearErrorMark();
}

void TForm1::richselectchange(TRichEdit* /*sender*/) {
  TRichEdit* ed = CurrentEditor();
  bool selection = ed && ed->SelLength() > 0;
  Cut1->setEnabled(selection);
  Copy1->setEnabled(selection);
}

void TForm1::UpdateCaretStatus() {
  if (!PageControl1->isVisible() && !PageControl1->isVisibleTo(this)) return;
  if (!CurrentEditor()) return;
  ComputeCaretPosition();
  setStatusText(0, caretStatusText(CaretLine, CaretColumn));
}

void TForm1::ComputeCaretPosition() {
  TRichEdit* ed = CurrentEditor();
  const int s = ed->SelStart();
  QTextBlock line = ed->document()->findBlock(s);
  CaretLine = line.blockNumber();
  CaretColumn = s - line.position();
}

void TForm1::ExpandTab() {
  TRichEdit* ed = CurrentEditor();
  TabPending = false;
  if (!ed) return;
  QTextCursor c = ed->textCursor();
  const int caret = c.position();
  // The tab just typed lies right before the caret; anything else there (a
  // shifted Tab that the editor did not insert) is left alone.
  if (caret == 0 || ed->document()->characterAt(caret - 1) != QChar('\t')) return;
  c.setPosition(caret - 1);
  c.setPosition(caret, QTextCursor::KeepAnchor);
  c.insertText(QString(tabExpansionWidth(CaretColumn - 1), QChar(' ')));
  ed->setTextCursor(c);
  UpdateCaretStatus();
}

void TForm1::Cut1Click() {
  PasteUnlocked = true;
  UpdateCommandStates();
  if (TRichEdit* ed = CurrentEditor()) ed->cut();
}

void TForm1::Copy1Click() {
  PasteUnlocked = true;
  UpdateCommandStates();
  if (TRichEdit* ed = CurrentEditor()) ed->copy();
}

void TForm1::Paste1Click() {
  if (TRichEdit* ed = CurrentEditor()) ed->paste();
}

}  // namespace tesmo::ide
