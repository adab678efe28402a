#include "ide/editing/source_text.h"

#include "platform/code_page.h"

namespace tesmo::ide {

QString textFromBytes(const QByteArray& bytes) {
  // CR LF and LF end a line. A CR that ends no line stays in its line as
  // the carriage-return symbol, which the editor holds as one character and
  // the save writes back as the CR it was.
  QString text;
  text.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      text.append(QChar(kLoneCarriageReturn));
      continue;
    }
    text.append(QChar(charFromAnsi(uint8_t(b))));
  }
  return text;
}

QByteArray bytesFromText(const QString& text) {
  QByteArray out;
  out.reserve(text.size() + text.size() / 16);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\n' || u == QChar::ParagraphSeparator || u == QChar::LineSeparator) {
      out.append("\r\n", 2);
    } else if (u == kLoneCarriageReturn) {
      out.append('\r');
    } else {
      // The save asks before a character outside the code page is written
      // as "?" (see unstorableCharacter).
      const int b = ansiFromChar(u);
      out.append(b < 0 ? '?' : char(b));
    }
  }
  return out;
}

qsizetype unstorableCharacter(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == kLoneCarriageReturn) continue;
    if (ansiFromChar(u) < 0) return i;
  }
  return -1;
}

}  // namespace tesmo::ide
