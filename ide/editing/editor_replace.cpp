#include "ide/editing/editor_replace.h"

#include <QTextCursor>
#include <QTextDocument>

#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

bool replaceInEditor(TRichEdit* editor, const QString& what, const QString& with, int start,
                     const std::function<ReplaceAnswer()>& ask) {
  QTextDocument* doc = editor->document();
  // The walk reads this copy only; the document changes behind it in step.
  const QString text = documentText(*doc);
  QTextCursor edit(doc);
  // An edit block is open while replacements follow each other without a
  // question between them: the editor lays the text out once at its end.
  // Every block after the first joins the first in the undo history.
  bool blockOpen = false;
  bool anyEdit = false;
  int caret = -1;
  auto closeBlock = [&] {
    if (!blockOpen) return;
    edit.endEditBlock();
    blockOpen = false;
    QTextCursor c(doc);
    c.setPosition(caret);
    editor->setTextCursor(c);
  };
  const bool finished = replaceWalk(
      text, what, with, start,
      [&](qsizetype position) {
        closeBlock();
        editor->setSelection(int(position), int(what.size()));
        return ask();
      },
      [&](qsizetype position) {
        if (!blockOpen) {
          if (anyEdit) edit.joinPreviousEditBlock();
          else edit.beginEditBlock();
          blockOpen = anyEdit = true;
        }
        edit.setPosition(int(position));
        edit.setPosition(int(position + what.size()), QTextCursor::KeepAnchor);
        edit.insertText(with);
        caret = edit.position();
      });
  closeBlock();
  return finished;
}

}  // namespace tesmo::ide
