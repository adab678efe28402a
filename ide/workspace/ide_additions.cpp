// What the IDE offers beyond its designed window: Go to Line, the recent
// projects, the line-number gutter, the watch over sources changed outside
// the IDE and the recovery of unsaved work. Each lives in a file of its
// own; this one joins them to the main window. Their settings are kept per
// user (user_settings.h), so the IDE's settings file keeps its record.

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "ide/settings/preferences.h"
#include "ide/settings/user_settings.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/recent_projects.h"
#include "ide/workspace/recovery.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/source_watch.h"
#include "platform/command_guard.h"

namespace tesmo::ide {

void TForm1::createAdditions() {
  GoToLine1 = new QAction("&Go to Line...", this);
  GoToLine1->setObjectName("GoToLine1");
  GoToLine1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  GoToLine1->setShortcutContext(Qt::WindowShortcut);
  search1->addAction(GoToLine1);
  addAction(GoToLine1);
  connect(GoToLine1, &QAction::triggered, this, [this] { runGuarded([this] { GoToLine1Click(); }); });

  UserSettings = new UserSettingsFile(QString(), workspace().files());
  connect(this, &QObject::destroyed, [settings = UserSettings] { delete settings; });
  RecentProjects = new RecentProjectsMenu(this, UserSettings);
  Watch = new SourceWatch(this);
  Journal = new RecoveryJournal(this);
}

void TForm1::startAdditions() {
  const QString problem = UserSettings->load();
  RecentProjects->rebuild();
  ApplyLineNumbers();
  Preferences->acceptUserSettings = [this] {
    const bool lineNumbers = Preferences->LineNumbersBox->isChecked();
    if (lineNumbers == UserSettings->values.LineNumbers) return;
    UserSettings->values.LineNumbers = lineNumbers;
    ApplyLineNumbers();
    const QString failure = UserSettings->save();
    if (!failure.isEmpty()) showApplicationError(failure);
  };
  // Work left behind by an IDE that ended without a word. The folders are
  // looked through now; the question comes once the window is up.
  const QString abandoned = Journal->findAbandonedProject();
  if (!problem.isEmpty() || !abandoned.isEmpty()) {
    QTimer::singleShot(0, this, [this, problem, abandoned] {
      if (!problem.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, applicationTitle(), problem, QMessageBox::Ok, this);
        box.setObjectName("UserSettingsBox");
        box.exec();
      }
      if (!abandoned.isEmpty()) runGuarded([this, abandoned] { Journal->offerAbandonedProject(abandoned); });
    });
  }
}

void TForm1::ApplyLineNumbers() {
  for (int i = 0; i < PageCount(); ++i) Sources[i].Editor->setLineNumbersVisible(UserSettings->values.LineNumbers);
}

namespace {
bool sameFile(const QString& a, const QString& b) { return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath(); }
}  // namespace

QString TForm1::OwnSourcePath(int i) const { return ProjectDirectory() + "/" + PageCaption(i) + ".prg"; }

void TForm1::PageAdded(int i) {
  TRichEdit* editor = Sources[i].Editor;
  if (UserSettings->values.LineNumbers) editor->setLineNumbersVisible(true);
  if (!workspace().projectFileName().isEmpty()) Watch->noteDisk(editor, OwnSourcePath(i));
  Journal->track(editor);
}

void TForm1::PageLoaded(int i, const QString& path, const QByteArray& bytes) {
  if (workspace().projectFileName().isEmpty()) return;
  const QString own = OwnSourcePath(i);
  if (sameFile(path, own)) Watch->noteDisk(Sources[i].Editor, own, &bytes);
  else Watch->noteDisk(Sources[i].Editor, own);
}

void TForm1::PageSaved(int i, const QString& path, const QByteArray& bytes) {
  if (!workspace().projectFileName().isEmpty() && sameFile(path, OwnSourcePath(i)))
    Watch->noteDisk(Sources[i].Editor, OwnSourcePath(i), &bytes);
}

bool TForm1::MaySaveSource(int i, const QString& path) { return Watch->maySaveOver(Sources[i].Editor, path); }

void TForm1::PageRenamed(int i) {
  Watch->noteRenamed(Sources[i].Editor, OwnSourcePath(i));
  Journal->renamed(Sources[i].Editor);
}

void TForm1::ProjectNamed() { RecentProjects->note(workspace().projectFileName()); }

void TForm1::ProjectOpened() { Journal->offerForOpenedProject(); }

}  // namespace tesmo::ide
