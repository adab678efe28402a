// The Help menu: the reference's contents, and context help on the word at
// the caret (F1).

#include <QTabWidget>
#include <QTextBlock>

#include "ide/editing/help_keyword.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "platform/help_viewer.h"

namespace tesmo::ide {

void TForm1::HelpSummary1Click() { showHelp(this, HelpFile, HELP_CONTENTS, QString(), workspace().files()); }

void TForm1::HelpTopics1Click() {
  // No source open: the topics window.
  TRichEdit* ed = PageCount() > 0 && PageControl1->isVisibleTo(this) ? CurrentEditor() : nullptr;
  if (!ed) {
    showHelp(this, HelpFile, HELP_FINDER, QString(), workspace().files());
    return;
  }
  // The caret as the status computes it, without touching the panel.
  ComputeCaretPosition();
  // The keyword under or before the caret; without one, the topics window.
  const QString word = helpKeyword(ed->document()->findBlockByNumber(CaretLine).text(), CaretColumn);
  if (word.isEmpty()) {
    showHelp(this, HelpFile, HELP_FINDER, QString(), workspace().files());
    return;
  }
  // The keyword stays in HelpKeyword until the next Help Topics.
  HelpKeyword = word;
  showHelp(this, HelpFile, HELP_PARTIALKEY, HelpKeyword, workspace().files());
}

}  // namespace tesmo::ide
