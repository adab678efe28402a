#pragma once
// The workspace fixture with a home of the test's own, so that the per-user
// settings and the recovery journals start empty and go nowhere else.

#include <QMenu>

#include "ide/workspace/workspace_test_fixture.h"
#include "platform/scoped_xdg_home.h"

namespace tesmo::ide::test_support {

struct StateHome : ScopedXdgHome {
  StateHome() { set("XDG_STATE_HOME", root + "/home/.local/state"); }
  QString configFile() const { return QString::fromStdString(configHome()) + "/tesmo/tesmoide.conf"; }
  QString stateHome() const { return QString::fromStdString(root) + "/home/.local/state"; }
};

class AdditionsTest : public WorkspaceTest {
 protected:
  StateHome home;  // constructed before SetUp starts the IDE

  // Ends the IDE and starts it again; `beforeShow` queues answers for what
  // the start asks.
  void restart(const std::function<void()>& beforeShow = {}) {
    ide.reset();
    ide = std::make_unique<IdeWindows>(ideDir.path() + "/");
    f = ide->Form1;
    if (beforeShow) beforeShow();
    f->show();
  }
  QStringList fileMenuNames() const {
    QStringList out;
    for (QAction* a : f->File1->actions()) out << a->objectName();
    return out;
  }
};

}  // namespace tesmo::ide::test_support
