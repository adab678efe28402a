// The behaviour the IDE adds around its editors: the caret status, the
// shared insert/overwrite mode, tab expansion, the clipboard commands and
// the removal of the error mark by the first key or click.

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "ide/editing/editor_text.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

namespace {

// Serves a plain Tab of one editor: the key handler runs as for any key,
// then the blanks up to the next tab stop are typed where the tab would
// have gone, so the text never holds the tab and one undo takes the whole
// Tab back.
class TabKey : public QObject {
 public:
  TabKey(TForm1* form, TRichEdit* editor) : QObject(editor), form_(form), editor_(editor) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != editor_ || e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Tab || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
        editor_->isReadOnly())
      return false;
    form_->RichEditKeyDown(editor_, Qt::Key_Tab, k->modifiers());
    form_->ForgetPendingTab();
    QTextCursor c = editor_->textCursor();
    const int start = c.selectionStart();
    const int blanks = tabExpansionWidth(start - editor_->document()->findBlock(start).position());
    const QString text(blanks, QChar(' '));
    if (editor_->overwriteMode() && !c.hasSelection() && !c.atBlockEnd()) {
      // Overwriting, the Tab takes the place of the character it stands on.
      c.beginEditBlock();
      c.deleteChar();
      c.insertText(text);
      c.endEditBlock();
    } else {
      c.insertText(text);
    }
    editor_->setTextCursor(c);
    editor_->ensureCursorVisible();
    return true;
  }

 private:
  TForm1* form_;
  TRichEdit* editor_;
};

}  // namespace

void TForm1::AttachTabKey(TRichEdit* editor) { editor->installEventFilter(new TabKey(this, editor)); }

void TForm1::ForgetPendingTab() {
  TabPending = false;
  TabEditor = nullptr;
}

void TForm1::RichEditKeyDown(TRichEdit* sender, int key, Qt::KeyboardModifiers shift) {
  // A Tab whose expansion typing has outrun is expanded before the next key
  // takes effect, so no tab character is ever left in the text.
  if (TabPending) ExpandTab();
  // The status refresh and the tab expansion run after the editor has
  // processed this key.
  requestRepaint();
  // Any key removes the error mark; first, since the removal moves the
  // caret to where a Tab goes.
  if (workspace().errorMark().Present) ClearErrorMark();
  // A Tab is expanded once the editor has inserted it.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    TabPending = true;
    TabEditor = sender;
    TabPosition = sender->SelStart();
    TabRevision = sender->document()->revision();
  }
  // Insert switches every editor's mode once, and the panel with them.
  if (key == Qt::Key_Insert && (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
      !OverwriteSyncing) {
    OverwriteSyncing = true;
    const int current = CurrentPage();
    for (int i = 0; i < PageCount(); ++i) {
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
  if (workspace().errorMark().Present) ClearErrorMark();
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
  TabPending = false;
  TRichEdit* ed = TabEditor;
  TabEditor = nullptr;
  // The editor may have gone with its page meanwhile.
  if (!ed || std::none_of(Sources.begin(), Sources.begin() + PageCount(),
                          [ed](const TSourcePage& p) { return p.Editor == ed; }))
    return;
  QTextDocument* doc = ed->document();
  // The Tab's character stands where the caret was when the key went down,
  // if the key changed the text at all; anything else there (a shifted Tab
  // that the editor did not insert) is left alone.
  const int pos = TabPosition;
  if (doc->revision() == TabRevision || doc->characterAt(pos) != QChar('\t')) return;
  const QTextBlock line = doc->findBlock(pos);
  const int blanks = tabExpansionWidth(pos - line.position());
  const QTextCursor caret = ed->textCursor();
  const bool caretAfterTab = !caret.hasSelection() && caret.position() == pos + 1;
  // Only a tab that the editor typed itself comes here (a plain Tab is
  // served by TabKey without one); its replacement is an undo step of its
  // own.
  QTextCursor c(doc);
  c.setPosition(pos);
  c.setPosition(pos + 1, QTextCursor::KeepAnchor);
  c.insertText(QString(blanks, QChar(' ')));
  if (caretAfterTab) {
    QTextCursor after = ed->textCursor();
    after.setPosition(pos + blanks);
    ed->setTextCursor(after);
  }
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
