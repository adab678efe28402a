#pragma once
// The layout of a source editor's document. It lays lines out as the plain
// text layout does, with one difference: while a line is edited, the
// document's width never shrinks. When the widest line gets narrower, the
// plain layout looks through every line of the document for the new widest
// one, so a key in the widest line of a large source cost time in
// proportion to the source; here such a key costs the same in any source.
// The width follows a shrinking text again when the document is laid out
// anew (a new text, another font or editor width).

#include <QPlainTextDocumentLayout>

namespace tesmo::ide {

class SourceLayout : public QPlainTextDocumentLayout {
  Q_OBJECT
 public:
  explicit SourceLayout(QTextDocument* document);

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

 private:
  // Lays out again the one line that a change within it touched; false
  // when the change is not of that kind and the plain layout must do it.
  bool relayoutLine(int from, int charsRemoved, int charsAdded);
  int blockCount_;
};

}  // namespace tesmo::ide
