// Search > Go to Line: asks for a line number and puts the caret at the
// start of that line of the current page. Lines are counted from 1 as the
// compiler counts them in its reports, the same lines a compile error marks.

#include <QInputDialog>
#include <QTextBlock>
#include <QTextDocument>

#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

void TForm1::GoToLine1Click() {
  TRichEdit* editor = CurrentEditor();
  if (!editor) return;
  QTextDocument* doc = editor->document();
  const int lines = doc->blockCount();
  const int current = doc->findBlock(editor->SelStart()).blockNumber() + 1;

  QInputDialog dialog(this);
  dialog.setObjectName("GoToLineDialog");
  dialog.setWindowTitle("Go to Line");
  dialog.setInputMode(QInputDialog::IntInput);
  dialog.setLabelText(QString("Line number (1 - %1):").arg(lines));
  dialog.setIntRange(1, lines);
  dialog.setIntValue(current);
  CentreOverMainWindow(&dialog, this);
  if (dialog.exec() != QDialog::Accepted) return;

  const int line = std::clamp(dialog.intValue(), 1, lines);
  editor->setSelection(doc->findBlockByNumber(line - 1).position(), 0);
  editor->centerCursor();
  editor->setFocus();
  UpdateCaretStatus();
}

}  // namespace tesmo::ide
