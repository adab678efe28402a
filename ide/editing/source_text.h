#pragma once
// A source's text as its file holds it: bytes of the single-byte code page
// (code_page.h), lines ended by CR LF.

#include <QByteArray>
#include <QString>

namespace tesmo::ide {

// How a source's text holds a CR that ends no line (one not followed by
// LF): as the carriage-return symbol, since a CR in the text would end the
// line.
inline constexpr char16_t kLoneCarriageReturn = 0x240D;

// Bytes of the single-byte code page to text and back (code_page.h), lines
// ended by CR LF or LF on reading and by CR LF on writing; a lone CR stays
// in its line (kLoneCarriageReturn). A character outside the code page is
// written as "?": a caller that must not lose one looks first with
// unstorableCharacter.
QString textFromBytes(const QByteArray& bytes);
QByteArray bytesFromText(const QString& text);
// The index in `text` (as plainTextBytes reads it, line breaks included) of
// the first character that the file cannot store, or -1.
qsizetype unstorableCharacter(const QString& text);

}  // namespace tesmo::ide
