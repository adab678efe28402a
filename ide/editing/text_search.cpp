#include "ide/editing/text_search.h"

#include <QTextDocument>

namespace tesmo::ide {

namespace {

// The raw text of the document that owns it, dropped by the first change of
// the document's contents.
class TextSnapshot : public QObject {
 public:
  explicit TextSnapshot(QTextDocument* document) : QObject(document) {
    setObjectName(kName);
    connect(document, &QTextDocument::contentsChanged, this, [this] {
      valid_ = false;
      text_ = QString();
    });
  }
  const QString& text() {
    if (!valid_) {
      // The raw text keeps the document's positions: one separator
      // character per line break, every other character as stored.
      text_ = static_cast<const QTextDocument*>(parent())->toRawText();
      valid_ = true;
    }
    return text_;
  }
  static constexpr const char* kName = "tesmoTextSnapshot";

 private:
  QString text_;
  bool valid_ = false;
};

}  // namespace

TextFinder::TextFinder(QStringView what) : what_(what.toString()), matcher_(what_, Qt::CaseInsensitive) {}

qsizetype TextFinder::find(QStringView text, qsizetype from) const {
  if (what_.isEmpty()) return -1;
  if (from < 0) from = 0;
  if (from > text.size() - what_.size()) return -1;
  return matcher_.indexIn(text, from);
}

qsizetype findText(QStringView text, QStringView what, qsizetype from) { return TextFinder(what).find(text, from); }

const QString& documentText(const QTextDocument& document) {
  // The snapshot is bookkeeping beside the text; the document's contents
  // are not touched.
  auto* doc = const_cast<QTextDocument*>(&document);
  // Only this file makes children of that name.
  auto* snapshot = static_cast<TextSnapshot*>(doc->findChild<QObject*>(TextSnapshot::kName, Qt::FindDirectChildrenOnly));
  if (!snapshot) snapshot = new TextSnapshot(doc);
  return snapshot->text();
}

int findInDocument(const QTextDocument& document, const TextFinder& finder, int from) {
  return int(finder.find(documentText(document), from));
}

int findInDocument(const QTextDocument& document, QStringView what, int from) {
  return findInDocument(document, TextFinder(what), from);
}

bool replaceWalk(QStringView text, QStringView what, QStringView with, qsizetype start,
                 const std::function<ReplaceAnswer(qsizetype position)>& ask,
                 const std::function<void(qsizetype position)>& replace) {
  // `from` counts in the original text; `shift` is how far the replacements
  // so far have moved everything after them.
  const TextFinder finder(what);
  qsizetype from = start;
  qsizetype shift = 0;
  bool all = false;
  for (;;) {
    const qsizetype hit = finder.find(text, from);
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
