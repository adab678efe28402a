/*
 * Turns 0-based caret positions into status text and tab widths for the editor.
 */
#include "ide/editing/editor_text.h"

namespace tesmo::ide {

QString caretStatusText(int line, int column) {
  return QString::number(line + 1) + " : " + QString::number(column + 1);
}

int tabExpansionWidth(int column) {
  int r = column % 6;
  // A negative column leaves a negative remainder: -1 gives 5, so width 1.
  if (r < 0) r += 6;
  return 6 - r;
}

}  // namespace tesmo::ide
