#include "ide/editing/text_search.h"

#include <QTextDocument>

namespace tesmo::ide {

qsizetype findText(QStringView text, QStringView what, qsizetype from) {
  if (what.isEmpty()) return -1;
  if (from < 0) from = 0;
  if (from > text.size() - what.size()) return -1;
  return text.indexOf(what, from, Qt::CaseInsensitive);
}

int findInDocument(const QTextDocument& document, QStringView what, int from) {
  // The raw text keeps the document's positions: one separator character
  // per line break, every other character as stored.
  const QString text = document.toRawText();
  return int(findText(text, what, from));
}

bool replaceWalk(QStringView text, QStringView what, QStringView with, qsizetype start,
                 const std::function<ReplaceAnswer(qsizetype position)>& ask,
                 const std::function<void(qsizetype position)>& replace) {
  // `from` counts in the original text; `shift` is how far the replacements
  // so far have moved everything after them.
  qsizetype from = start;
  qsizetype shift = 0;
  bool all = false;
  for (;;) {
    const qsizetype hit = findText(text, what, from);
    if (hit < 0) return true;
    const qsizetype position = hit + shift;
    const ReplaceAnswer answer = all ? raAll : ask(position);
    if (answer == raCancel) return false;
    if (answer == raAll) all = true;
    if (answer == raYes || answer == raAll) {
      replace(position);
      shift += with.size() - what.size();
      from = hit + what.size() + 1;
    } else {
      from = hit + 1;
    }
  }
}

}  // namespace tesmo::ide
