// install: the Tesmo installer and uninstaller. The first argument chooses
// the mode: none installs, "/uninstall" uninstalls, "/f" and a directory
// erase that directory.
#include <QApplication>
#include <QDir>
#include <cstring>

#include "install/ui/erase_tree.h"
#include "install/ui/install_forms.h"
#include "platform/command_guard.h"

int main(int argc, char** argv) {
  // The erase mode's removal helper: no window, no question.
  if (argc == 3 && std::strcmp(argv[1], tesmo::install::kEraseTreeArgument) == 0)
    return tesmo::install::runEraseTreeHelper(argv[2], QDir::homePath().toStdString(),
                                              tesmo::install::kSupportAddress);

  QApplication app(argc, argv);
  QApplication::setApplicationName(tesmo::install::kApplicationTitle);
  tesmo::setApplicationTitle(tesmo::install::kApplicationTitle);
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  tesmo::install::InstallerEnvironment env = tesmo::install::InstallerEnvironment::processEnvironment(arguments);
  int status = 0;
  {
    tesmo::install::InstallerWindows windows(env);
    windows.Form1->show();
    status = windows.Form1->TerminateRequested ? 0 : app.exec();
  }
  tesmo::install::removeTemporaryCopyOfSelf(env);
  return status;
}
