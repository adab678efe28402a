#pragma once
// The replace walk carried out on one source editor.

#include <QString>
#include <functional>

#include "ide/editing/text_search.h"

namespace tesmo::ide {

class TRichEdit;

// Runs replaceWalk over `editor`'s text from `start`. Before each question
// the occurrence is selected in the editor, so that `ask` sees it; after a
// replacement the caret stands right after the inserted text. The
// replacements made between two questions are one edit of the document,
// and all replacements of one call undo as one step. Returns false when
// `ask` answered Cancel; the replacements made before stay.
bool replaceInEditor(TRichEdit* editor, const QString& what, const QString& with, int start,
                     const std::function<ReplaceAnswer()>& ask);

}  // namespace tesmo::ide
