// The line-number gutter of a source editor: a strip left of the text that
// shows the number of each visible line, counted from 1 as the compiler
// counts lines. It scrolls with the text and widens with the line count.

#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>

#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

namespace {
class LineNumberGutter : public QWidget {
 public:
  explicit LineNumberGutter(TRichEdit* editor) : QWidget(editor), editor_(editor) {
    setObjectName("LineNumbers");
  }
  QSize sizeHint() const override { return {editor_->lineNumberWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* e) override { editor_->paintLineNumbers(e); }

 private:
  TRichEdit* editor_;
};
}  // namespace

int TRichEdit::lineNumberWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QChar('9')) * std::max(digits, 3);
}

void TRichEdit::setLineNumbersVisible(bool visible) {
  if (visible == (gutter_ != nullptr)) return;
  if (!visible) {
    delete gutter_;
    gutter_ = nullptr;
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  gutter_ = new LineNumberGutter(this);
  // Connected with the gutter as context: they end with it.
  connect(this, &QPlainTextEdit::blockCountChanged, gutter_, [this] { placeLineNumbers(); });
  connect(this, &QPlainTextEdit::updateRequest, gutter_, [this](const QRect& rect, int dy) {
    if (dy != 0) gutter_->scroll(0, dy);
    else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  placeLineNumbers();
  gutter_->show();
}

void TRichEdit::placeLineNumbers() {
  if (!gutter_) return;
  const int width = lineNumberWidth();
  if (viewportMargins().left() != width) setViewportMargins(width, 0, 0, 0);
  const QRect r = contentsRect();
  gutter_->setGeometry(r.left(), r.top(), width, viewport()->height());
  gutter_->update();
}

void TRichEdit::resizeEvent(QResizeEvent* e) {
  QPlainTextEdit::resizeEvent(e);
  placeLineNumbers();
}

void TRichEdit::paintLineNumbers(QPaintEvent* e) {
  QPainter p(gutter_);
  p.fillRect(e->rect(), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  p.setFont(font());
  const int width = gutter_->width() - 4;
  const int lineHeight = fontMetrics().height();
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= e->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= e->rect().top())
      p.drawText(0, top, width, lineHeight, Qt::AlignRight, QString::number(block.blockNumber() + 1));
    top += height;
    block = block.next();
  }
}

}  // namespace tesmo::ide
