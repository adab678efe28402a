/*
 * Answers the workspace's prompts with the IDE's windows: the request window for Yes/No/Cancel,
 * the shared input window for names and ticks, message boxes owned by the main window, and
 * ExecuteFileDialog for files. askYesNoCancel, askName and askWithTick use the windows given to
 * attach, so attach must be called before them.
 */
#include "ide/workspace/window_prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "ide/workspace/file_dialog.h"
#include "ide/editing/prompt_dialogs.h"
#include "platform/command_guard.h"

namespace tesmo::ide {

namespace {
// None maps to no icon, as does any value outside the enum.
QMessageBox::Icon boxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}


// A cancelled dialog gives nothing; otherwise the file name the dialog left in the settings.
std::optional<QString> askFile(const FileQuestion& question, FileDialogKind kind, QWidget* parent) {
  TFileDialogSettings settings{question.filter, QString(), question.mustExist};
  if (!ExecuteFileDialog(settings, kind, parent, question.dialog, question.directory)) return std::nullopt;
  return settings.FileName;
}
}  // namespace

int modalResult(Answer answer) {
  switch (answer) {
    case Answer::Yes: return mrYes;
    case Answer::No: return mrNo;
    case Answer::Cancel: return mrCancel;
    case Answer::None: break;
  }
  return mrNone;
}

Answer WindowPrompts::askYesNoCancel(const QString& question, Answer defaultAnswer) {
  CentreOverMainWindow(request_, main_);
  request_->Label1->setText(question);
  request_->FirstFocus = modalResult(defaultAnswer);
  const int result = request_->exec();
  // Any result other than Yes or Cancel, such as mrNo or mrNone, counts as No.
  if (result == mrYes) return Answer::Yes;
  if (result == mrCancel) return Answer::Cancel;
  return Answer::No;
}

bool WindowPrompts::askYesNo(const Message& question, Answer otherButton, Answer defaultAnswer) {
  // Only Cancel gives a Cancel button; any other otherButton gives No.
  const QMessageBox::StandardButton other = otherButton == Answer::Cancel ? QMessageBox::Cancel : QMessageBox::No;
  QMessageBox box(boxIcon(question.icon), question.title, question.text, QMessageBox::Yes | other, main_);
  box.setObjectName(question.box);
  box.setDefaultButton(defaultAnswer == Answer::Yes ? QMessageBox::Yes : other);
  // Whatever ends the box other than Yes, Escape included, gives false.
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WindowPrompts::askName(const QString& caption, const QString& question,
                                              const QString& initial) {
  input_->setWindowTitle(caption);
  input_->Label1->setText(question);
  input_->Edit1->setText(initial);
  CentreOverMainWindow(input_, main_);
  // The exec result is not used; InputAccepted tells whether the name was accepted, and the text
  // comes back as typed.
  input_->exec();
  if (!input_->InputAccepted) return std::nullopt;
  return input_->Edit1->text();
}

std::optional<bool> WindowPrompts::askWithTick(const QString& caption, const QString& question) {
  // The tick keeps what the previous question left.
  input_->setWindowTitle(caption);
  input_->Label1->setText(question);
  // The edit gives way to the tick box for this question and is shown again afterwards, so the
  // next askName finds the window with its edit.
  input_->Edit1->setVisible(false);
  input_->CheckBox1->setVisible(true);
  CentreOverMainWindow(input_, main_);
  input_->exec();
  input_->CheckBox1->setVisible(false);
  input_->Edit1->setVisible(true);
  if (!input_->InputAccepted) return std::nullopt;
  return input_->CheckBox1->isChecked();
}

std::optional<QString> WindowPrompts::askFileToOpen(const FileQuestion& question) {
  return askFile(question, FileDialogKind::Open, main_);
}

std::optional<QString> WindowPrompts::askFileToSave(const FileQuestion& question) {
  return askFile(question, FileDialogKind::Save, main_);
}

void WindowPrompts::inform(const Message& message) {
  QMessageBox box(boxIcon(message.icon), message.title, message.text, QMessageBox::Ok, main_);
  box.setObjectName(message.box);
  box.exec();
}

void WindowPrompts::showError(const QString& text) { showApplicationError(text); }

}  // namespace tesmo::ide
