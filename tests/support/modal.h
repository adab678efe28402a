#pragma once
// Answering modal windows from a test. A modal window runs its own event loop
// inside exec(), so the test arranges its answer before the command that
// opens it: onNextModal() queues a handler that runs as soon as a new modal
// window is active, from inside that window's event loop.
//
//   tesmo::test::onNextModal([](QWidget* w) { clickButton(w, "BitBtn1"); });
//   form.SpeedButton3->click();   // the modal window opens and is answered
//   tesmo::test::expectAllModalsAnswered();
//
// Handlers are taken in order, one per window. A window that is still open
// after a generous deadline is rejected, so a faulty test fails instead of
// hanging, and the failure is recorded.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

namespace tesmo::test {

using ModalHandler = std::function<void(QWidget*)>;

// Queues a handler for the next modal window that opens.
void onNextModal(ModalHandler handler);

// Queues a handler that answers a message box by its standard button, after
// recording its caption and text in `seen` when given.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};
void answerNextMessageBox(QMessageBox::StandardButton button, SeenBox* seen = nullptr);

// Fails the current test when queued handlers were never used, and clears them.
void expectAllModalsAnswered();

// Starts watching for modal windows, so that one nobody answers fails the
// test after a deadline instead of hanging it. The GUI test main calls it.
void armModalWatcher();

// Number of handlers still waiting.
int pendingModals();

// Finds a child by objectName and fails the test when it is missing.
template <typename T>
T* child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE_AT(__FILE__, __LINE__) << "no child " << name;
  return w;
}

// Clicks the button (any QAbstractButton) of that objectName in `window`.
void clickButton(QWidget* window, const char* name);

// Closes a window through its frame, as the close box does.
void closeByFrame(QWidget* window);

// Runs the event loop until `done` holds or `ms` milliseconds pass.
bool waitUntil(const std::function<bool()>& done, int ms = 10000);

}  // namespace tesmo::test
