/*
 * Converts between bytes of the single-byte code page and UTF-16 text, one unit per byte, and
 * finds and names characters that have no byte. charFromAnsi and ansiFromChar convert one
 * character each, and the string functions loop over them. Only bytes 0x80..0x9F go through kHigh;
 * every other byte maps to the same number.
 */
#include "platform/code_page.h"

namespace tesmo::ide {

namespace {
// Bytes 0x80 to 0x9F; the unassigned ones stand for themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
}  // namespace

char16_t charFromAnsi(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b); }

int ansiFromChar(char16_t c) {
  // Characters in 0x80..0x9F and above 0xFF fall through to a linear scan of the 32 entries; the
  // index found plus 0x80 is the byte.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

QString textFromAnsi(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = QChar(charFromAnsi(uint8_t(bytes[i])));
  return text;
}

QByteArray ansiFromText(QStringView text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int b = ansiFromChar(text[i].unicode());
    // Each UTF-16 unit is mapped alone, so a surrogate pair becomes two '?' bytes.
    out[i] = b < 0 ? '?' : char(b);
  }
  return bytes;
}

qsizetype firstUnstorable(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (ansiFromChar(text[i].unicode()) < 0) return i;
  return -1;
}

QString characterAt(QStringView text, qsizetype index) {
  if (index < 0 || index >= text.size()) return {};
  // A high surrogate that is alone or last in the text is returned as one unit.
  const bool pair = text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate();
  return text.mid(index, pair ? 2 : 1).toString();
}

QString codePointName(QStringView text, qsizetype index) {
  const QString c = characterAt(text, index);
  if (c.isEmpty()) return {};
  const char32_t cp = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
  // The code point is padded to at least four hex digits: 0x80 gives "U+0080", while a pair for
  // 0x1F600 gives "U+1F600".
  return "U+" + QString::number(uint(cp), 16).toUpper().rightJustified(4, '0');
}

}  // namespace tesmo::ide
