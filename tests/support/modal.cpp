#include "tests/support/modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>

namespace tesmo::test {
namespace {

struct Pending {
  ModalHandler handler;
};

std::deque<Pending>& queue() {
  static std::deque<Pending> q;
  return q;
}

// The watcher checks the active modal window from the event loop, which runs
// also while a modal window is inside exec().
class Watcher : public QObject {
 public:
  Watcher() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
  }
  void arm() {
    if (!timer_.isActive()) timer_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Hide && watched == answered_) {
      watched->removeEventFilter(this);
      answered_ = nullptr;
    }
    return false;
  }

 private:
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) {
      answered_ = nullptr;
      return;
    }
    if (w == answered_) {
      // The window we answered is still open: a handler that did not close
      // it, or a faulty test. Give up after a deadline so nothing hangs.
      if (since_.elapsed() > 15000) {
        ADD_FAILURE() << "modal window '" << w->windowTitle().toStdString() << "' ("
                      << w->objectName().toStdString() << ") was not closed by its handler";
        reject(w);
      }
      return;
    }
    if (queue().empty()) {
      if (!unexpected_ || unexpected_ != w) {
        unexpected_ = w;
        since_.restart();
      } else if (since_.elapsed() > 15000) {
        ADD_FAILURE() << "unexpected modal window '" << w->windowTitle().toStdString() << "' ("
                      << w->objectName().toStdString() << ")";
        reject(w);
      }
      return;
    }
    unexpected_ = nullptr;
    Pending p = std::move(queue().front());
    queue().pop_front();
    answered_ = w;
    // The IDE reuses its dialogs: the same window may open again right
    // after it closed, before a poll sees it gone. Its hiding ends the
    // answer, so the next showing takes the next handler.
    w->installEventFilter(this);
    since_.restart();
    p.handler(w);
  }
  static void reject(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }
  QTimer timer_;
  QPointer<QWidget> answered_;
  QPointer<QWidget> unexpected_;
  QElapsedTimer since_;
};

Watcher& watcher() {
  static Watcher* w = new Watcher;
  return *w;
}

}  // namespace

void onNextModal(ModalHandler handler) {
  queue().push_back({std::move(handler)});
  watcher().arm();
}

void answerNextMessageBox(QMessageBox::StandardButton button, SeenBox* seen) {
  onNextModal([button, seen](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
      ADD_FAILURE() << "expected a message box, got " << w->metaObject()->className() << " '"
                    << w->windowTitle().toStdString() << "'";
      closeByFrame(w);
      return;
    }
    if (seen) *seen = {box->windowTitle(), box->text(), box->icon()};
    QAbstractButton* b = box->button(button);
    if (!b) {
      ADD_FAILURE() << "message box '" << box->text().toStdString() << "' has no such button";
      closeByFrame(w);
      return;
    }
    b->click();
  });
}

void expectAllModalsAnswered() {
  EXPECT_EQ(queue().size(), 0u) << "modal windows that never opened";
  queue().clear();
}

void armModalWatcher() { watcher().arm(); }

int pendingModals() { return int(queue().size()); }

void clickButton(QWidget* window, const char* name) {
  auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
  if (!b) {
    ADD_FAILURE() << "no button " << name << " in " << window->objectName().toStdString();
    closeByFrame(window);
    return;
  }
  b->click();
}

void closeByFrame(QWidget* window) { window->close(); }

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(1);
  }
  return true;
}

}  // namespace tesmo::test
