#pragma once
// The workspace's questions and messages as the IDE's windows show them:
// the Yes/No/Cancel window, the input window, message boxes and file
// dialogs, each centred over or owned by the main window.

#include <QWidget>

#include "ide/workspace/prompts.h"

namespace tesmo::ide {

class TForm2;
class TInputForm;

// The prompt windows' modal result (mrYes, mrNo, mrCancel, mrNone) for an answer.
int modalResult(Answer answer);

class WindowPrompts : public Prompts {
 public:
  explicit WindowPrompts(QWidget* main) : main_(main) {}
  // The prompt windows, created after the main window.
  void attach(TForm2* request, TInputForm* input) {
    request_ = request;
    input_ = input;
  }

  Answer askYesNoCancel(const QString& question, Answer defaultAnswer) override;
  bool askYesNo(const Message& question, Answer otherButton, Answer defaultAnswer) override;
  std::optional<QString> askName(const QString& caption, const QString& question, const QString& initial) override;
  std::optional<bool> askWithTick(const QString& caption, const QString& question) override;
  std::optional<QString> askFileToOpen(const FileQuestion& question) override;
  std::optional<QString> askFileToSave(const FileQuestion& question) override;
  void inform(const Message& message) override;
  void showError(const QString& text) override;

 private:
  QWidget* main_;
  TForm2* request_ = nullptr;
  TInputForm* input_ = nullptr;
};

}  // namespace tesmo::ide
