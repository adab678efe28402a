#pragma once
// Recovery of unsaved work. While a page has unsaved changes its text is
// journaled about two seconds after the last change (one single-shot timer
// per page, restarted by every change) into a folder of the project's own:
//
//   $XDG_STATE_HOME/tesmo/recovery/<SHA-1 of the project's path>/
//       project      the project file's path
//       owner        the process id of the IDE writing here
//       <NAME>.prg   a page's text, bytes as a save would write them
//
// The folders are made for this user only (0700); every file is replaced
// atomically. Saving a page, or closing it without saving, removes its
// journal; the folder goes with its last journal. So a folder outlives its
// IDE only when that IDE ended without a word: a crash, a power cut, a
// killed session.
//
// Opening a project whose folder holds journals newer than the files they
// stand for asks once whether to recover them; so does starting the IDE
// while such a folder is left behind. Recovered pages come back modified
// and are saved only when the user saves.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace tesmo {
class FileSystem;
}

namespace tesmo::ide {

class TForm1;
class TRichEdit;

class RecoveryJournal : public QObject {
  Q_OBJECT
 public:
  explicit RecoveryJournal(TForm1* form);

  // $XDG_STATE_HOME/tesmo/recovery ($HOME/.local/state/... when unset).
  static QString rootDirectory();
  // The folder for a project file's path.
  static QString folderFor(const QString& projectPath);

  // Journals the editor's page from now on.
  void track(TRichEdit* editor);
  // The page's journal goes (saved, closed without saving, renamed).
  void discard(TRichEdit* editor);
  // The page's journal is written now, if it has unsaved changes.
  void writeNow(TRichEdit* editor);
  // The page got a new name: its journal follows.
  void renamed(TRichEdit* editor);

  // After Open Project has loaded the pages: offers the project's journals.
  void offerForOpenedProject();
  // At start-up: the project of the newest folder its IDE left behind, or
  // empty. Reads no journal's text.
  QString findAbandonedProject() const;
  // Asks whether to open `project` and recover its work; opens it if so.
  void offerAbandonedProject(const QString& project);

  // Time from the last change to the write.
  int delayMs = 2000;

 private:
  struct Journal {
    QTimer* timer = nullptr;
    QString file;  // written journal, empty when none
  };
  void changed(TRichEdit* editor);
  int pageOf(TRichEdit* editor) const;
  void removeFolderIfEmpty(const QString& folder);
  // The workspace's file system, through which the journals are kept.
  FileSystem& files() const;
  void claim(const QString& folder, const QString& project);

  TForm1* form_;
  QHash<TRichEdit*, Journal> journals_;
  // A project whose recovery was agreed to at start-up: not asked again.
  QString agreedFolder_;
};

// Whether process `pid` is alive and runs the same program as this one.
bool isLiveSibling(qint64 pid);

}  // namespace tesmo::ide
