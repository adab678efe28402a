#pragma once
// The recent projects at the foot of the File menu, above Exit: the last
// four projects opened, created or saved under a new name, newest first,
// each named by its file and carrying its path as tool tip. Choosing one
// opens it as Open Project does; one that no longer exists is taken off the
// list with a message.

#include <QList>
#include <QObject>
#include <QString>

class QAction;

namespace tesmo::ide {

class TForm1;
class UserSettingsFile;

class RecentProjectsMenu : public QObject {
  Q_OBJECT
 public:
  RecentProjectsMenu(TForm1* form, UserSettingsFile* settings);

  // Puts `path` first and stores the list.
  void note(const QString& path);
  // Makes the menu items match the list.
  void rebuild();
  // The items, newest first (objectNames "RecentProject1" ...), and the
  // separator between them and Exit ("RecentProjectsEnd").
  QList<QAction*> items() const { return items_; }

 private:
  void choose(const QString& path);
  void store();

  TForm1* form_;
  UserSettingsFile* settings_;
  QList<QAction*> items_;
  QAction* separator_ = nullptr;
  bool writeFailureShown_ = false;
};

}  // namespace tesmo::ide
