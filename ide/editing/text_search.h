#pragma once
// Finding and replacing text the way the search and replace commands do it,
// without widgets: letters match without regard to case, anywhere in a word,
// and a search never goes back before its starting position.

#include <QString>
#include <QStringMatcher>
#include <QStringView>
#include <functional>

class QTextDocument;

namespace tesmo::ide {

// Looks for one string without regard to case. A walk over many hits or
// many pages builds one and asks it again and again: the case folding of
// the needle and its skip table are prepared once.
class TextFinder {
 public:
  explicit TextFinder(QStringView what);
  // The first position at or after `from` where the string occurs in
  // `text`; -1 when there is none. A negative `from` counts as 0; an empty
  // string is never found.
  qsizetype find(QStringView text, qsizetype from) const;

 private:
  QString what_;
  QStringMatcher matcher_;
};

// The first position at or after `from` where `what` occurs in `text`,
// comparing without regard to case; -1 when there is none. A negative
// `from` counts as 0; an empty `what` is never found.
qsizetype findText(QStringView text, QStringView what, qsizetype from);

// The document's text with its positions (each line break one character).
// The copy is kept with the document until its contents change, so that
// searching the same unchanged pages again does not copy them again.
const QString& documentText(const QTextDocument& document);

// The same on a document, positions counted as the document counts them
// (each line break one character).
int findInDocument(const QTextDocument& document, const TextFinder& finder, int from);
int findInDocument(const QTextDocument& document, QStringView what, int from);

// Answers of the replace confirmation, with the values the message box
// gives.
enum ReplaceAnswer : int { raCancel = 2, raYes = 6, raNo = 7, raAll = 8 };

// One page's replace walk over `text` from `start`.
//
// Each occurrence of `what` (found as findText finds it) is offered to
// `ask(position)` unless All was answered before on this walk; Yes and All
// replace it, reported to `replace(position)` (the occurrence of
// what.size() characters at `position` becomes `with`). Positions are those
// of the text as it stands after the replacements reported so far.
// The next search starts one character beyond the replaced text (Yes, All)
// or beyond the start of the declined occurrence (No), so an occurrence
// that begins right after a replaced one is skipped and a replacement that
// contains `what` is never offered again.
//
// Returns false when `ask` answered Cancel; the replacements made before
// stay. Linear in the length of the text whatever the number of hits:
// searching always goes on in the part of `text` that no replacement has
// touched, so the text is never rebuilt.
bool replaceWalk(QStringView text, QStringView what, QStringView with, qsizetype start,
                 const std::function<ReplaceAnswer(qsizetype position)>& ask,
                 const std::function<void(qsizetype position)>& replace);

}  // namespace tesmo::ide
