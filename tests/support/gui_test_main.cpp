// GoogleTest main for tests that drive real windows. The platform is forced to
// offscreen so that a test never opens a window on someone's desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/support/modal.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Main windows offer their DDE service when shown: in a directory of
  // this run's own, never beside the user's running IDE.
  QTemporaryDir ddeDir;
  ::setenv("TESMO_DDE_DIR", QFile::encodeName(ddeDir.path()).constData(), 1);
  // The IDE's per-user settings and recovery journals go to this run's own
  // directories, never to the user's.
  QTemporaryDir userDir;
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(userDir.path() + "/config").constData(), 1);
  ::setenv("XDG_STATE_HOME", QFile::encodeName(userDir.path() + "/state").constData(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  tesmo::test::armModalWatcher();
  return RUN_ALL_TESTS();
}
