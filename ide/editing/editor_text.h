#pragma once
// Text rules of the editing tools, without widgets.

#include <QString>

namespace tesmo::ide {

// "line : column", both counted from 1, from 0-based values.
QString caretStatusText(int line, int column);

// Blanks that replace a tab typed at 0-based column c: 6 - (c mod 6), so the
// caret lands on the next multiple of six.
int tabExpansionWidth(int column);

}  // namespace tesmo::ide
