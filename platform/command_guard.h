#pragma once
// The application's default error handler. Every command handler runs inside
// runGuarded(): an error it raises ends the handler, its text is shown in a
// message box titled with the application's title, and the program goes on.
// What the handler did before the error stays done.

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace tesmo {

// Raised when the user stops a command at a question of its own: it ends
// the command as an error would, without an error box.
class CommandCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// The application's title ("TesmoIDE" for the IDE), used by the error box.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// Runs `fn`; shows any exception's text in the error box (CommandCancelled
// ends it quietly). Returns false when `fn` ended with an error or was
// cancelled.
bool runGuarded(const std::function<void()>& fn);

// The error box itself: error icon, OK button, the application's title.
void showApplicationError(const QString& text);

}  // namespace tesmo
