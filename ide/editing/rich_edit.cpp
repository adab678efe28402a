#include "ide/editing/rich_edit.h"

#include "platform/code_page.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

#include "ide/editing/source_layout.h"

namespace tesmo::ide {

TRichEdit::TRichEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // A document of its own, laid out so that a key costs the same in a
  // source of any size (see SourceLayout).
  auto* doc = new QTextDocument(this);
  doc->setDocumentLayout(new SourceLayout(doc));
  setDocument(doc);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (OnSelectionChange) OnSelectionChange(this);
  });
  connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
    if (OnSelectionChange) OnSelectionChange(this);
  });
  updateSelectionVisibility();
  updateTabStops();
}

void TRichEdit::showDocument(QTextDocument* shown) {
  QTextDocument* own = document();
  shown->setDocumentLayout(new SourceLayout(shown));
  shown->setDefaultFont(font());
  setDocument(shown);
  if (own != shown && own->parent() == this) delete own;
  updateTabStops();
}

void TRichEdit::updateTabStops() {
  // A typed tab is drawn as wide as the blanks that replace it: stops every
  // six blanks. The line then keeps its width when the tab is expanded, and
  // the layout need not look through every line for the widest one.
  setTabStopDistance(6 * fontMetrics().horizontalAdvance(QChar(' ')));
}

void TRichEdit::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    updateTabStops();
    placeLineNumbers();
  }
}

int TRichEdit::SelStart() const { return textCursor().selectionStart(); }

int TRichEdit::SelLength() const {
  QTextCursor c = textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::setSelection(int start, int length) {
  QTextCursor c(document());
  int end = document()->characterCount() - 1;
  start = std::clamp(start, 0, end);
  c.setPosition(start);
  c.setPosition(std::clamp(start + length, 0, end), QTextCursor::KeepAnchor);
  setTextCursor(c);
}

QByteArray TRichEdit::plainTextBytes() const {
  // toRawText keeps every character as typed (no-break spaces included);
  // blocks are separated by U+2029.
  return bytesFromText(document()->toRawText());
}

void TRichEdit::setPlainTextBytes(const QByteArray& bytes) { setPlainText(textFromBytes(bytes)); }

int TRichEdit::toCrLfOffset(int position) const {
  QTextBlock b = document()->findBlock(position);
  return position + (b.isValid() ? b.blockNumber() : 0);
}

int TRichEdit::fromCrLfOffset(int offset) const {
  QTextDocument* d = document();
  if (offset <= 0) return 0;
  // The block whose start, counted in CR LF units, is the last one at or
  // before the offset: block n starts at position(n) + n.
  int lo = 0, hi = d->blockCount() - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (d->findBlockByNumber(mid).position() + mid <= offset) lo = mid;
    else hi = mid - 1;
  }
  QTextBlock b = d->findBlockByNumber(lo);
  int inBlock = offset - (b.position() + lo);
  // An offset that points into a line break, or beyond the text, ends there.
  return b.position() + std::min(inBlock, b.length() - 1);
}

void TRichEdit::setHideSelection(bool hide) {
  hideSelection_ = hide;
  updateSelectionVisibility();
}

void TRichEdit::updateSelectionVisibility() {
  // An unfocused editor that hides its selection draws it in the base colour.
  QPalette p = palette();
  QPalette def = style()->standardPalette();
  if (hideSelection_ && !hasFocus()) {
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
  } else {
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
  }
  setPalette(p);
}

void TRichEdit::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  updateSelectionVisibility();
}

void TRichEdit::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  updateSelectionVisibility();
}

bool TRichEdit::event(QEvent* e) {
  // A key that an enabled menu command binds goes to the menu first.
  if (e->type() == QEvent::ShortcutOverride && IsMenuShortcut &&
      IsMenuShortcut(static_cast<QKeyEvent*>(e))) {
    e->ignore();
    return false;
  }
  return QPlainTextEdit::event(e);
}

void TRichEdit::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown) OnKeyDown(this, e->key(), e->modifiers());
  // The Insert key switches between inserting and overwriting; its shifted
  // forms are the editor's clipboard keys.
  if (e->key() == Qt::Key_Insert && (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                        Qt::AltModifier)) == 0) {
    setOverwriteMode(!overwriteMode());
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source && source->hasText();
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  const QString text = source->text();
  if (text.isEmpty()) return;
  insertPlainText(text);
}

void TRichEdit::mousePressEvent(QMouseEvent* e) {
  QPlainTextEdit::mousePressEvent(e);
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers());
}

}  // namespace tesmo::ide
