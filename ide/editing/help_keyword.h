#pragma once
// The word that context help looks up, without widgets.

#include <QString>

namespace tesmo::ide {

// The keyword at or left of the caret in `line`, lower-cased, or an empty
// string when there is none. `caretColumn` is the caret's 0-based column;
// it may lie beyond the end of the line.
//
// Word characters are "a".."z" and "#" once the letters A..Z have been
// lower-cased; nothing else is (digits, "_", blanks, other characters). The
// scan starts at the character right after the caret and goes left to the
// first word character; the keyword is the whole run of word characters
// that holds it.
QString helpKeyword(const QString& line, int caretColumn);

}  // namespace tesmo::ide
