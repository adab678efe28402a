/*
 * Keeps the File menu's recent-project entries in step with the RecentProjects list in the user
 * settings. rebuild removes the actions it added before and inserts one numbered action per path,
 * followed by a separator, ahead of Exit1. note and choose change the list, save it through store,
 * then rebuild. Choosing an entry opens the project while its path is a regular file; otherwise
 * the entry is dropped and the user is told.
 */
#include "ide/workspace/recent_projects.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include "ide/settings/user_settings.h"
#include "ide/workspace/main_form.h"
#include "platform/command_guard.h"
#include "platform/qt_path.h"

namespace tesmo::ide {

RecentProjectsMenu::RecentProjectsMenu(TForm1* form, UserSettingsFile* settings)
    : QObject(form), form_(form), settings_(settings) {
  setObjectName("RecentProjects");
  // With tooltips shown, hovering an entry shows its full path.
  form_->File1->setToolTipsVisible(true);
}

void RecentProjectsMenu::rebuild() {
  // An item may be rebuilt away while its own signal runs.
  if (separator_) items_ << separator_;
  for (QAction* a : items_) {
    form_->File1->removeAction(a);
    // The action lives on until deleteLater runs, so its name is cleared now and RecentProjectN
    // finds only the new item.
    a->setObjectName(QString());
    a->deleteLater();
  }
  items_.clear();
  separator_ = nullptr;
  const QStringList& list = settings_->values.RecentProjects;
  if (list.isEmpty()) return;  // the menu as designed
  int n = 0;
  for (const QString& path : list) {
    auto* a = new QAction(form_);
    QString name = QFileInfo(path).fileName();
    // '&' before the number makes it the shortcut; an '&' in a file name is doubled to show
    // literally, e.g. "a&b.tpj" becomes "&1 a&&b.tpj".
    a->setText(QString("&%1 %2").arg(++n).arg(name.replace('&', "&&")));
    a->setToolTip(path);
    a->setObjectName(QString("RecentProject%1").arg(n));
    // path is captured by value, so the handler opens this item's path even after the list
    // changes.
    connect(a, &QAction::triggered, this, [this, path] { runGuarded([this, path] { choose(path); }); });
    form_->File1->insertAction(form_->Exit1, a);
    items_ << a;
  }
  separator_ = new QAction(form_);
  separator_->setSeparator(true);
  separator_->setObjectName("RecentProjectsEnd");
  form_->File1->insertAction(form_->Exit1, separator_);
}

void RecentProjectsMenu::note(const QString& path) {
  if (path.isEmpty()) return;
  const QStringList list = withRecentProject(settings_->values.RecentProjects, path);
  // When the list comes back unchanged, nothing is saved and the menu is not rebuilt.
  if (list == settings_->values.RecentProjects) return;
  settings_->values.RecentProjects = list;
  store();
  rebuild();
}

void RecentProjectsMenu::store() {
  // An empty string from save means it succeeded.
  const QString failure = settings_->save();
  // Said once a session; the list still works until the IDE ends.
  if (failure.isEmpty() || writeFailureShown_) return;
  writeFailureShown_ = true;
  QMessageBox box(QMessageBox::Warning, applicationTitle(), failure, QMessageBox::Ok, form_);
  box.setObjectName("UserSettingsBox");
  box.exec();
}

void RecentProjectsMenu::choose(const QString& path) {
  if (!form_->workspace().files().status(toPath(path)).isRegular()) {
    // Every copy of the path is removed, and the menu is rebuilt before the box shows, so the
    // entry is already gone while the message is up.
    settings_->values.RecentProjects.removeAll(path);
    store();
    rebuild();
    QMessageBox box(QMessageBox::Information, applicationTitle(),
                    "The project \"" + path + "\" no longer exists; it is taken off the recent projects.",
                    QMessageBox::Ok, form_);
    box.setObjectName("RecentProjectMissingBox");
    box.exec();
    return;
  }
  form_->OpenProjectDirect(path);
}

}  // namespace tesmo::ide
