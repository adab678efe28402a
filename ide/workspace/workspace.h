#pragma once
// The open project and its sources, free of windows: the project record and
// file name, the modified flags, the shell's direct-open request, one text
// document for each source with its name, and the mark of a compile error.
// Its operations are the project and source commands. It asks its questions
// through Prompts, reaches files through a FileSystem, and tells its view (the main window, or nothing in
// tests) which pages to add, remove and show.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

#include "ide/toolchain/report_record.h"
#include "ide/workspace/project_record.h"
#include "ide/workspace/prompts.h"
#include "platform/file_system.h"

class QTextDocument;

namespace tesmo::ide {

// What the workspace tells the window that shows it, and the little it asks
// of it. Every member has a default that does nothing, as a workspace
// without a window needs.
class WorkspaceView {
 public:
  virtual ~WorkspaceView() = default;
  // Source i was appended; its document is in place.
  virtual void pageAdded(int /*i*/) {}
  // Source i is about to go (its document goes after this returns); the
  // later sources move down one place.
  virtual void pageRemoving(int /*i*/) {}
  // Every source went at once (a project was left).
  virtual void allPagesRemoved() {}
  // Source i is to be shown, and with `focus` its editor takes the focus.
  virtual void activatePage(int /*i*/, bool /*focus*/) {}
  // Source i got a new name.
  virtual void pageRenamed(int /*i*/) {}
  // Source i's text was read from, or written to, `path`, which held `bytes`.
  virtual void pageLoaded(int /*i*/, const QString& /*path*/, const QByteArray& /*bytes*/) {}
  virtual void pageSaved(int /*i*/, const QString& /*path*/, const QByteArray& /*bytes*/) {}
  // Before source i is written to `path`: false leaves the file alone.
  virtual bool maySaveSource(int /*i*/, const QString& /*path*/) { return true; }
  // Source i of an opened project: its caret goes to `crLfOffset`.
  virtual void placeCaret(int /*i*/, int /*crLfOffset*/) {}
  // Fills the carets and the window's bounds of the record to be written.
  virtual void storeLayout(TProjectRecord& /*record*/) {}
  // An opened project's record gives the window its bounds.
  virtual void restoreLayout(const TProjectRecord& /*record*/) {}
  // The project's name, existence or pages changed: caption and commands.
  virtual void stateChanged() {}
  // A project was created, opened or saved under a new name.
  virtual void projectNamed() {}
  // Open Project has loaded the project's pages.
  virtual void projectOpened() {}
  // The mark of a compile error went with the text it marked (its source or
  // every source was removed).
  virtual void errorMarkDropped() {}
  // The mark is to be taken off `length` characters of source `source` from
  // `start`.
  virtual void errorMarkCleared(int /*source*/, int /*start*/, int /*length*/) {}
  // A repaint of the window after the event in hand.
  virtual void requestRepaint() {}
};

class Workspace : public QObject {
  Q_OBJECT
 public:
  // The red mark of a compile error: present or not, the source's index,
  // and the marked range's start and length in document positions.
  struct ErrorMark {
    bool Present = false;
    int Source = 0;
    int Start = 0;
    int Length = 0;
  };

  explicit Workspace(Prompts& prompts, FileSystem& files = realFileSystem(), QObject* parent = nullptr);
  ~Workspace() override;

  void setView(WorkspaceView* view) { view_ = view ? view : &noView_; }
  Prompts& prompts() const { return prompts_; }
  // The file system the workspace and the commands of its window reach files through.
  FileSystem& files() const { return files_; }

  // ---- The project ----
  TProjectRecord& record() { return record_; }
  const TProjectRecord& record() const { return record_; }
  const QString& projectFileName() const { return projectFileName_; }
  void setProjectFileName(const QString& path) { projectFileName_ = path; }
  // The absolute directory of the project file.
  QString projectDirectory() const;
  // True from the first New Project or Open Project on.
  bool projectExists() const { return projectExists_; }
  void setProjectExists(bool exists) { projectExists_ = exists; }
  bool projectModified() const { return projectModified_; }
  void setProjectModified(bool modified) { projectModified_ = modified; }
  // A command of the shell names the file a command takes in place of
  // asking for it.
  bool directOpen() const { return directOpen_; }
  const QString& directOpenPath() const { return directOpenPath_; }
  void beginDirectOpen(const QString& path) {
    directOpen_ = true;
    directOpenPath_ = path;
  }
  void endDirectOpen() { directOpen_ = false; }
  // The directory the file dialogs open in: the project's, from the first
  // command that named or opened one on; empty before.
  const QString& dialogDirectory() const { return dialogDirectory_; }
  void setDialogDirectory(const QString& directory) { dialogDirectory_ = directory; }

  // ---- Sources, in page order ----
  int sourceCount() const { return count_; }
  const QString& sourceName(int i) const { return sources_[size_t(i)].name; }
  QTextDocument* document(int i) const { return sources_[size_t(i)].document; }
  bool sourceModified(int i) const;
  // The project directory, the source's name and ".prg".
  QString sourcePath(int i) const;
  // The index of a source named like `name` (A to Z without regard to
  // case), other than `except`, or -1.
  int findSource(const QString& name, int except = -1) const;
  // Counts the removals of sources. A command that waits in a nested event
  // loop compares it before and after, and stops where its pages may be gone.
  unsigned pagesGeneration() const { return pagesGeneration_; }

  // ---- Project commands ----
  void newProject();
  // Asks for the project file, unless the shell named it.
  void openProject();
  void save();
  void saveAs();
  // Asks about each unsaved change: the project first, then each modified
  // source; Yes saves it. Cancel stops at once. Returns the last answer.
  Answer querySaveChanges();
  Answer askSaveChanges(const QString& name);
  // Writes source i to its file in the project directory, asking first when
  // its text holds a character the file cannot store.
  void saveSource(int i);
  void writeProjectFile();

  // ---- Source commands ----
  void newSource();
  // Asks for the source file, unless the shell named it.
  void loadSource();
  // Removes source `i` (the current page) after asking.
  void removeSource(int i);
  void renameSource(int i);

  // ---- The source table ----
  // Appends an empty, unmodified source named `name`.
  void addSource(const QString& name);
  void removeAllSources();
  void removeLastSource();
  // Reads source i's text from `path`; raises OpenFileError (or a refusal
  // that names the file's kind or size). The modified flag stays.
  void loadSourceText(int i, const QString& path);
  // Writes source i's text to `path`; raises CreateFileError.
  void saveSourceText(int i, const QString& path);
  void setSourceName(int i, const QString& name);

  // ---- The compile error's mark ----
  const ErrorMark& errorMark() const { return errorMark_; }
  void setErrorMark(const ErrorMark& mark) { errorMark_ = mark; }
  // Forgets the mark without taking it off its text: the text went or is
  // read anew.
  void dropErrorMark() { errorMark_.Present = false; }
  // Marks the line that `report` names, when the source at its index is
  // still the one compiled there (`compiledSources`, each as its project
  // directory, a separator and its name) and has that line. False when it is
  // not, and nothing is marked.
  bool markError(const TReportRecord& report, const QStringList& compiledSources);
  void clearErrorMark();

 private:
  struct Source {
    QString name;
    QTextDocument* document = nullptr;
  };
  void leaveWithoutProject();
  void dropErrorMarkOf(int removed);
  // Asks for a source name until the answer, cut before its first ".", has
  // at most 8 characters and fits the compiler's command line; false when
  // the question was not accepted.
  bool askSourceName(const QString& caption, const QString& question, QString initial, QString& name);
  bool mayAddSource();

  Prompts& prompts_;
  FileSystem& files_;
  WorkspaceView noView_;
  WorkspaceView* view_ = &noView_;
  TProjectRecord record_;
  QString projectFileName_;
  bool projectModified_ = false;
  bool projectExists_ = false;
  bool directOpen_ = false;
  QString directOpenPath_;
  QString dialogDirectory_;
  std::array<Source, MaxSources> sources_{};
  int count_ = 0;
  unsigned pagesGeneration_ = 0;
  ErrorMark errorMark_;
};

}  // namespace tesmo::ide
