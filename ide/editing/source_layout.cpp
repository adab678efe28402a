#include "ide/editing/source_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace tesmo::ide {

SourceLayout::SourceLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), blockCount_(document->blockCount()) {}

void SourceLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
  QTextDocument* doc = document();
  if (doc->blockCount() == blockCount_ && relayoutLine(from, charsRemoved, charsAdded)) return;
  QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
  blockCount_ = doc->blockCount();
}

bool SourceLayout::relayoutLine(int from, int charsRemoved, int charsAdded) {
  QTextDocument* doc = document();
  const int charsChanged = charsRemoved + charsAdded;
  const QTextBlock block = doc->findBlock(from);
  if (!block.isValid() || !block.isVisible() || block != doc->findBlock(std::max(0, from + charsChanged - 1)))
    return false;
  // Only a block laid out as exactly one line, which it stays: no wrapping,
  // no line separator inside, no extra space for separators.
  const QTextOption option = doc->defaultTextOption();
  QTextLayout* layout = block.layout();
  if (option.wrapMode() != QTextOption::NoWrap || (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) ||
      layout->lineCount() != 1 || block.text().contains(QChar::LineSeparator))
    return false;

  // The line keeps the width the plain layout gave it; a new width for the
  // whole document clears every block's layout and does not come here.
  const qreal oldHeight = layout->lineAt(0).height();
  const qreal available = layout->lineAt(0).width();
  const qreal margin = doc->documentMargin();
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(available);
    line.setPosition(QPointF(margin, 0));
  }
  while (layout->createLine().isValid()) {
  }
  layout->endLayout();
  if (layout->lineCount() != 1) {
    // Cannot happen with the checks above; the plain layout starts afresh.
    layout->clearLayout();
    return false;
  }
  const bool sameHeight = line.height() == oldHeight;
  if (line.naturalTextWidth() + 2 * margin > documentSize().width()) {
    // A new widest line: the plain layout takes its width (that needs no
    // look at the other lines) and asks for the line to be drawn.
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
  } else if (sameHeight) {
    emit updateBlock(block);
  }
  // A taller or lower line moves every line below it.
  if (!sameHeight) emit update(QRectF(0., -margin, 1000000000., 1000000000.));
  return true;
}

}  // namespace tesmo::ide
