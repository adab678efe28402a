// Leading the user to TMC's error: the page, the red mark over the failing
// line, the caret at its start and the message on the status bar; and the
// report window for errors that name no line.
//
// The mark is a colour over the text and not an edit: it is drawn as the
// editor's extra selection, so neither setting nor clearing it changes the
// text, the editor's modified flag or its undo history. An unsaved change
// made before the compile is still reported as unsaved afterwards, and Undo
// never brings the red back.

#include <QLabel>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "platform/code_page.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"

namespace tesmo::ide {

namespace {

// Colours `length` characters from `start` red, or with `red` false gives
// them back their own colour, and leaves the caret at `start` with nothing
// selected. The range is cut to the text as it is now.
void colourRange(TRichEdit* editor, int start, int length, bool red) {
  QTextDocument* doc = editor->document();
  const int end = doc->characterCount() - 1;  // the last position before the document's end
  start = std::clamp(start, 0, end);
  const int stop = std::clamp(start + length, start, end);
  QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
  if (red) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(doc);
    mark.cursor.setPosition(start);
    mark.cursor.setPosition(stop, QTextCursor::KeepAnchor);
    mark.format.setForeground(QColor(255, 0, 0));
    marks.append(mark);
  } else {
    marks.removeIf([start, stop](const QTextEdit::ExtraSelection& m) {
      const int from = m.cursor.selectionStart(), to = m.cursor.selectionEnd();
      return from == to ? from == start : from < std::max(stop, start + 1) && to > start;
    });
  }
  editor->setExtraSelections(marks);
  QTextCursor c(doc);
  c.setPosition(start);
  editor->setTextCursor(c);
}

// A report's message as one line of text: a control character (a line
// break, a tab, one of the code page's unassigned bytes) is shown as a blank.
QString reportMessage(const std::string& message) {
  QString text = textFromAnsi(message);
  for (QChar& c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = QChar(' ');
  return text;
}

}  // namespace

void TForm1::ShowReportText(const QString& caption) {
  Form7->setWindowTitle(caption);
  // A message is up to 79 characters: wider than the window's line, it
  // wraps at its blanks, and the window grows to hold it (see
  // CentreOverMainWindow).
  Form7->Label1->setText(textFromAnsi(Report.Messages[0]));
  Form7->Label1->setWordWrap(true);
  CentreOverMainWindow(Form7, this);
  Form7->exec();
}

void TForm1::HandleFailedCompile() {
  // Unless the page at the report's position still holds the source TMC
  // compiled there, and the line exists, the error is shown as a report
  // rather than marking some other text.
  if (!workspace_->markError(Report, CompiledSources)) {
    ShowReportText("COMPILER error report:");
    return;
  }
  const Workspace::ErrorMark& mark = workspace_->errorMark();
  ActivatePage(mark.Source);
  setStatusText(2, "LINE " + QString::number(Report.LineNumber) + ": " + reportMessage(Report.Messages[0]));
  TRichEdit* editor = Sources[mark.Source].Editor;
  colourRange(editor, mark.Start, mark.Length, true);
  editor->ensureCursorVisible();
  editor->setFocus();
}

void TForm1::ClearErrorMark() { workspace_->clearErrorMark(); }

void TForm1::errorMarkCleared(int source, int start, int length) {
  colourRange(Sources[source].Editor, start, length, false);
}

void TForm1::errorMarkDropped() { setStatusText(2, QString()); }

}  // namespace tesmo::ide
