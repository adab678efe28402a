/*
 * Holds the title for error boxes and runs commands under a catch-all that turns any exception
 * into a modal error box. CommandCancelled is caught before std::exception, so a cancellation
 * shows no box.
 */
#include "platform/command_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace tesmo {
namespace {
QString& title() {
  static QString t;
  return t;
}
}  // namespace

void setApplicationTitle(const QString& t) { title() = t; }

// An empty title, as before any setApplicationTitle call, falls back to the Qt application name.
QString applicationTitle() { return title().isEmpty() ? QCoreApplication::applicationName() : title(); }

void showApplicationError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName("ApplicationErrorBox");
  box.exec();
}

bool runGuarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const CommandCancelled&) {
  } catch (const std::exception& e) {
    showApplicationError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    showApplicationError(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace tesmo
