#include "ide/editing/help_keyword.h"

#include <algorithm>

#include "platform/ascii.h"

namespace tesmo::ide {

namespace {

// Only A..Z change: the line is single-byte text, and letters outside that
// range are no word characters in either case.
char16_t lowerAscii(QChar c) { return asciiLower(c.unicode()); }

bool isWordChar(QChar c) {
  const char16_t u = lowerAscii(c);
  return (u >= u'a' && u <= u'z') || u == u'#';
}

}  // namespace

QString helpKeyword(const QString& line, int caretColumn) {
  // Position k = caretColumn + 1 counted from 1 is index caretColumn; the
  // scan starts there, or at the last character when k lies beyond the line.
  if (caretColumn < 0) return QString();
  qsizetype j = std::min<qsizetype>(caretColumn, line.size() - 1);
  while (j >= 0 && !isWordChar(line[j])) --j;
  if (j < 0) return QString();
  qsizetype begin = j;
  while (begin > 0 && isWordChar(line[begin - 1])) --begin;
  qsizetype end = j + 1;
  while (end < line.size() && isWordChar(line[end])) ++end;
  QString word;
  word.reserve(end - begin);
  for (qsizetype i = begin; i < end; ++i) word.append(QChar(lowerAscii(line[i])));
  return word;
}

}  // namespace tesmo::ide
