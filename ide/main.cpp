// tesmoide: the Tesmo IDE. It reads no command-line arguments; files reach
// it through the desktop's hand-over and by drag and drop.

#include <QApplication>
#include <QIcon>

#include "artwork/icons.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "platform/command_guard.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tesmo::ide::kApplicationTitle);
  tesmo::setApplicationTitle(tesmo::ide::kApplicationTitle);
  QApplication::setWindowIcon(tesmo::icon(tesmo::IconId::MAINICON));
  tesmo::ide::IdeWindows windows;
  windows.Form1->show();
  return app.exec();
}
