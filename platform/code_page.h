#pragma once
// The single-byte ANSI code page in which the IDE's files hold their text
// (Windows-1252). Every byte stands for one character and back, the five
// bytes that the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// for the control characters of the same value, so any file round-trips.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>

namespace tesmo::ide {

// The character that byte `b` stands for.
char16_t charFromAnsi(uint8_t b);
// The byte that stands for `c`, or -1 when the code page has none.
int ansiFromChar(char16_t c);

// Bytes to text, one character for each byte.
QString textFromAnsi(QByteArrayView bytes);
// Text to bytes; a character the code page cannot store becomes "?". Callers
// that must not lose a character look for one first (firstUnstorable).
QByteArray ansiFromText(QStringView text);
inline std::string ansiString(QStringView text) { return ansiFromText(text).toStdString(); }

// The index of the first character of `text` that the code page cannot
// store, or -1.
qsizetype firstUnstorable(QStringView text);

// The character at `index` as the user sees it (a surrogate pair whole),
// and its code point written as U+XXXX.
QString characterAt(QStringView text, qsizetype index);
QString codePointName(QStringView text, qsizetype index);

}  // namespace tesmo::ide
