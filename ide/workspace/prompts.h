#pragma once
// The questions and messages of the workspace's commands, free of windows.
// The IDE answers them with its dialogs (window_prompts.h); tests answer
// them from a script.

#include <QString>
#include <optional>

namespace tesmo::ide {

// The answer to a question. None stands for "nothing was asked".
enum class Answer { None, Yes, No, Cancel };

enum class MessageIcon { None, Information, Warning, Critical };

// A message box: the name of its window, its title, its text and its icon.
struct Message {
  QString box;
  QString title;
  QString text;
  MessageIcon icon = MessageIcon::None;
};

// A file dialog as the commands set it up: the name of its window, the
// filter in the runtime's "Text|pattern|Text|pattern" form, whether only
// an existing file is accepted, and the directory it opens in (empty: the
// process's current directory).
struct FileQuestion {
  QString dialog;
  QString filter;
  bool mustExist = false;
  QString directory;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  // The Yes/No/Cancel question of a pending change: Yes, No or Cancel.
  // `defaultAnswer` is the button that has the focus first.
  virtual Answer askYesNoCancel(const QString& question, Answer defaultAnswer) = 0;
  // A message box with a Yes button and a second button, `otherButton`
  // (No or Cancel); true for Yes. `defaultAnswer` is the default button.
  virtual bool askYesNo(const Message& question, Answer otherButton, Answer defaultAnswer) = 0;
  // The one-line input window: its caption, its question and the text it
  // starts with. The text typed, or nothing when the question was not
  // accepted.
  virtual std::optional<QString> askName(const QString& caption, const QString& question,
                                         const QString& initial) = 0;
  // The input window with a tick in place of the text: nothing when the
  // question was not accepted, else whether the tick was set.
  virtual std::optional<bool> askWithTick(const QString& caption, const QString& question) = 0;
  // A file dialog that opens, or saves, a file: the chosen absolute path,
  // or nothing when it was cancelled.
  virtual std::optional<QString> askFileToOpen(const FileQuestion& question) = 0;
  virtual std::optional<QString> askFileToSave(const FileQuestion& question) = 0;
  // A message with an OK button.
  virtual void inform(const Message& message) = 0;
  // The application's error box.
  virtual void showError(const QString& text) = 0;
};

}  // namespace tesmo::ide
