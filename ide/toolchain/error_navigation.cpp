// Leading the user to TMC's error: the page, the red mark over the failing
// line, the caret at its start and the message on the status bar; and the
// report window for errors that name no line.
//
// The mark is a colour change and not an edit: neither setting nor clearing
// it changes the editor's modified flag, so an unsaved change made before
// the compile is still reported as unsaved afterwards.

#include <QLabel>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "ide/workspace/code_page.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/prompt_dialogs.h"
#include "ide/workspace/rich_edit.h"

namespace tesmo::ide {

namespace {

// Colours `length` characters from `start` and leaves the caret at `start`
// with nothing selected. The range is cut to the text as it is now.
void colourRange(TRichEdit* editor, int start, int length, const QColor& colour) {
  QTextDocument* doc = editor->document();
  const bool modified = doc->isModified();
  const int end = doc->characterCount() - 1;  // the last position before the document's end
  start = std::clamp(start, 0, end);
  const int stop = std::clamp(start + length, start, end);
  QTextCursor c(doc);
  c.setPosition(start);
  c.setPosition(stop, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(colour);
  c.mergeCharFormat(format);
  c.setPosition(start);
  editor->setTextCursor(c);
  doc->setModified(modified);
}

}  // namespace

void TForm1::ShowReportText(const QString& caption) {
  Form7->setWindowTitle(caption);
  Form7->Label1->setText(textFromAnsi(Report.Messages[0]));
  CentreOverMainWindow(Form7, this);
  Form7->exec();
}

void TForm1::HandleFailedCompile() {
  if (Report.LineNumber == 0) {
    ShowReportText("COMPILER error report:");
    return;
  }
  // The report is about the sources on TMC's command line; the project may
  // have changed while TMC ran. A position that no longer exists is shown
  // as a report rather than marking some other text.
  const int source = Report.SourceIndex;
  const int line = Report.LineNumber;
  if (source >= PageCount || line < 1 || line > Sources[source].Editor->document()->blockCount()) {
    ShowReportText("COMPILER error report:");
    return;
  }

  ActivatePage(source);
  setStatusText(2, "LINE " + QString::number(line) + ": " + textFromAnsi(Report.Messages[0]));

  TRichEdit* editor = Sources[source].Editor;
  const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
  const int start = block.position();
  const QTextBlock next = block.next();
  const int end = next.isValid() ? next.position() : editor->document()->characterCount() - 1;

  colourRange(editor, start, end - start, QColor(255, 0, 0));
  ErrorMark = {true, source, start, end - start};
  editor->ensureCursorVisible();
  editor->setFocus();
}

void TForm1::ClearErrorMark() {
  if (!ErrorMark.Present) return;
  // The marked page is gone when its source was removed meanwhile.
  if (ErrorMark.Source < PageCount)
    colourRange(Sources[ErrorMark.Source].Editor, ErrorMark.Start, ErrorMark.Length, QColor(0, 0, 0));
  ErrorMark.Present = false;
  setStatusText(2, QString());
}

}  // namespace tesmo::ide
