#pragma once
// The source editor: a plain-text editor whose document may carry character
// formats (the red error mark). It reports key-down before it processes a
// key, mouse-down after a click has placed the caret, and selection changes.

#include <QPlainTextEdit>
#include <functional>

#include "ide/editing/source_text.h"

namespace tesmo::ide {

class TRichEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  // Shows `document` (a source's, owned elsewhere) in place of the editor's
  // own, laid out as the editor lays out its text.
  void showDocument(QTextDocument* document);

  // OnKeyDown(editor, key, modifiers): runs before the editor processes the
  // key; it never consumes it.
  std::function<void(TRichEdit*, int, Qt::KeyboardModifiers)> OnKeyDown;
  // OnMouseDown: runs after a click has moved the caret.
  std::function<void(TRichEdit*, Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseDown;
  // OnSelectionChange: the caret or the selection moved.
  std::function<void(TRichEdit*)> OnSelectionChange;
  // Decides whether a key sequence belongs to a menu command that is enabled
  // now; such keys go to the menu, the others to the editor.
  std::function<bool(const QKeyEvent*)> IsMenuShortcut;

  // Selection as the IDE counts it: characters from the start of the text,
  // each line break one character.
  int SelStart() const;
  int SelLength() const;
  void setSelection(int start, int length);

  // The whole text as bytes of the single-byte code page, lines joined by
  // CR LF; and the reverse (LF and CR LF both end a line). Every byte of a
  // line round-trips unchanged.
  QByteArray plainTextBytes() const;
  void setPlainTextBytes(const QByteArray& bytes);

  // Offsets that count each line break as two characters (CR LF), as the
  // project file stores carets, converted from and to editor positions. An
  // offset beyond the text gives the end of the text.
  int toCrLfOffset(int position) const;
  int fromCrLfOffset(int offset) const;

  // Whether the selection stays visible while the editor has no focus.
  void setHideSelection(bool hide);
  bool hideSelection() const { return hideSelection_; }

  // The optional gutter left of the text with each line's number, counted
  // from 1 (ide/editing/line_numbers.cpp). Off unless switched on.
  void setLineNumbersVisible(bool visible);
  bool lineNumbersVisible() const { return gutter_ != nullptr; }
  QWidget* lineNumberGutter() const { return gutter_; }
  int lineNumberWidth() const;
  void paintLineNumbers(QPaintEvent* e);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Paste and drop take plain text only, and only when there is some: a
  // clipboard that no program owns gives data without any format, which
  // the stock paste path does not survive.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void updateSelectionVisibility();
  void updateTabStops();
  bool hideSelection_ = true;
  void placeLineNumbers();
  QWidget* gutter_ = nullptr;
};

}  // namespace tesmo::ide
