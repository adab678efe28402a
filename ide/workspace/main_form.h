#pragma once
// The IDE's main window: menu, tool bar, source pages and status bar, and
// the handlers of every command. The open project and its sources are the
// workspace's (workspace.h); the window shows them. The handlers are grouped
// by the file that implements them.

#include <QList>
#include <QStringList>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "ide/settings/settings.h"
#include "ide/toolchain/program_runner.h"
#include "ide/toolchain/report_record.h"
#include "ide/workspace/project_record.h"
#include "ide/workspace/workspace.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QFrame;
class QFileDialog;
class QTimer;

namespace tesmo {
class DdeServerConv;
class DdeServerItem;
}  // namespace tesmo

namespace tesmo::ide {

class TRichEdit;
class TForm6;
class TForm2;
class TPreferences;
class TInputForm;
class TForm7;
class TSearch;
class TReplace;
class TAboutBox;
class UserSettingsFile;
class RecentProjectsMenu;
class SourceWatch;
class RecoveryJournal;
class WindowPrompts;

// One open source's page: its tab sheet and its editor, which shows the
// source's document.
struct TSourcePage {
  QWidget* Sheet = nullptr;
  TRichEdit* Editor = nullptr;
};

// The IDE's main window: menus, tool bar, source pages and status bar, with
// the handlers of every command. It shows the workspace.
class TForm1 : public QMainWindow, private WorkspaceView {
  Q_OBJECT
 public:
  // `ideDirectory` overrides the directory of the program file (tests lay
  // out an IDE directory of their own); it must end with a separator. Every
  // file the window and its commands read or write goes through `files`.
  explicit TForm1(const QString& ideDirectory = QString(), FileSystem& files = realFileSystem());
  ~TForm1() override;

  // The other windows, created after this one in the start-up order.
  void attachWindows(TForm6* f6, TForm2* f2, TPreferences* prefs, TInputForm* input, TForm7* f7,
                     TSearch* search, TReplace* replace, TAboutBox* about);

  // ---- Components ----
  // The window's parts, each named as its objectName. They stay public as a
  // form's parts are: the other windows and the tests reach them as a
  // person does, by their names. The window's state is private below.
  QFrame* Panel1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton4;
  QToolButton* SpeedButton5;
  QToolButton* SpeedButton6;
  QToolButton* SpeedButton7;
  QToolButton* SpeedButton8;
  QTabWidget* PageControl1;
  QStatusBar* StatusBar1;
  std::array<QLabel*, 3> StatusPanels{};

  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* New1;
  QAction* N3;
  QAction* Open1;
  QAction* Save1;
  QAction* SaveAs1;
  QAction* N1;
  QAction* Compile1;
  QAction* N4;
  QAction* Exit1;
  QMenu* Edit1;
  QAction* Cut1;
  QAction* Copy1;
  QAction* Paste1;
  QMenu* search1;
  QAction* Find1;
  QAction* FindNext1;
  QAction* N5;
  QAction* Replace1;
  QMenu* Source1;
  QAction* NewSource1;
  QAction* AddSource1;
  QAction* RemoveSource1;
  QAction* RenameSource1;
  QAction* RenameSource2;
  QMenu* Help1;
  QAction* Preferences1;
  QMenu* Help2;
  QAction* HelpSummary1;
  QAction* HelpTopics1;
  QAction* N2;
  QAction* About2;

  // The shell's DDE conversation (its name is the topic "TideDde") and its
  // item, whose text is "TesmoIDE".
  DdeServerConv* TideDde;
  DdeServerItem* DdeServerItem1;
  // The DDE service: the program file's name without directory and
  // extension ("tesmoide").
  QString DdeServiceName;

  // ---- The other windows ----
  TForm6* Form6 = nullptr;
  TForm2* Form2 = nullptr;
  TPreferences* Preferences = nullptr;
  TInputForm* InputForm = nullptr;
  TForm7* Form7 = nullptr;
  TSearch* Search = nullptr;
  TReplace* Replace = nullptr;
  TAboutBox* AboutBox = nullptr;

  // ---- The open project and its sources ----
  Workspace& workspace() const { return *workspace_; }

  // ---- Pages: one for each of the workspace's sources, in its order ----
  std::array<TSourcePage, MaxSources> Sources{};

  // ---- What the commands go by ----
  // The directory of TMC, TMX and the help files, with a final separator.
  const QString& ideDirectory() const { return IdeDirectory; }
  const QString& helpFile() const { return HelpFile; }
  // The settings the commands go by. The Preferences dialog edits them in
  // place; a new value takes effect with the next command.
  const Settings& settings() const { return SettingsInForce; }
  void setSettings(const Settings& settings) { SettingsInForce = settings; }
  // Where TMC and TMX are started from; a test hands in a scripted runner.
  using RunnerFactory = std::function<std::unique_ptr<ProgramRunner>()>;
  void setRunnerFactory(RunnerFactory make) { MakeRunner = std::move(make); }
  // The last report read from TMC or TMX.
  const TReportRecord& lastReport() const { return Report; }
  // The editing state the status bar and the commands show.
  bool tabPending() const { return TabPending; }
  int caretLine() const { return CaretLine; }
  int caretColumn() const { return CaretColumn; }
  const QString& contextHelpKeyword() const { return HelpKeyword; }
  bool compileRunning() const { return CompileRunning; }


  // ---- Status bar ----
  QString statusText(int panel) const;
  void setStatusText(int panel, const QString& text);

  // Sets every command's enabled state from the workspace's state. Every
  // command calls it after it changed that state.
  void UpdateCommandStates();

  // Runs a command of the menu, a button or the window inside the error
  // handler (runGuarded). While any command runs, or a modal window is up,
  // shell commands (DDE macros, dropped files) that arrive wait, and run in
  // their order once nothing runs any more.
  void runCommand(const std::function<void()>& fn);
  // Holds a command as running for its lifetime; for the commands that wait
  // in a loop of their own (compile), whoever starts them.
  class CommandScope {
   public:
    explicit CommandScope(TForm1* form) : form_(form) { ++form_->commandDepth_; }
    ~CommandScope() { --form_->commandDepth_; }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    TForm1* form_;
  };

  // Caption "Tesmo 1.17" or "Tesmo 1.17 - <project file name>".
  void updateCaption();

  // ---- Start-up and main window (main_form.cpp) ----
  void FormShow();
  void FormPaint();
  void PageControl1Change();
  bool FormCloseQuery();
  void Exit1Click();
  void About2Click();  // Help > About: the About box
  // Asks for FormPaint after the current event has been processed.
  void requestRepaint() override;

  // ---- Source pages (source_pages.cpp) ----
  // The workspace's source table, as the pages show it.
  int PageCount() const { return workspace_->sourceCount(); }
  void AddSourcePage(const QString& name);
  void RemoveAllPages();
  void RemoveLastPage();
  int CurrentPage() const;
  TRichEdit* CurrentEditor() const;
  void ActivatePage(int i);
  // Loads a page's text from `path`; raises OpenFileError.
  void LoadPageText(int i, const QString& path);
  // Writes a page's text to `path`; raises CreateFileError.
  void SavePageText(int i, const QString& path);
  QString PageCaption(int i) const;
  QString ProjectDirectory() const;

  // ---- Project commands (project_commands.cpp) ----
  void New1Click();  // New Project
  void NewProject();
  void SpeedButton1Click();  // Open Project (the menu item and the tool button)
  void Save1Click();
  void SaveAs1Click();
  // The save-changes questions; the answer as a ModalResult (mrNone when
  // nothing was asked).
  int QuerySaveChanges();
  int AskSaveChanges(const QString& name);
  void SaveSource(int i);
  void WriteProjectFile();

  // ---- Source commands (source_commands.cpp) ----
  void NewSource1Click();
  void SpeedButton4Click();   // Load Source: an existing file becomes a page
  void RemoveSource1Click();
  void RenameSource2Click();  // Rename Source

  // ---- Editor keys, caret status and clipboard (ide/editing/editor_keys.cpp) ----
  void RichEditKeyDown(TRichEdit* sender, int key, Qt::KeyboardModifiers shift);
  void RichEditMouseDown(TRichEdit* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift);
  void richselectchange(TRichEdit* sender);
  void UpdateCaretStatus();
  // Sets CaretLine and CaretColumn from the current editor's selection
  // start, as UpdateCaretStatus does, without touching the status bar.
  // REQUIRES: a current editor.
  void ComputeCaretPosition();
  void ExpandTab();
  // Lets the Tab key of `editor` type the blanks of its expansion in place
  // of a tab character (one step of undo, nothing left to expand).
  void AttachTabKey(TRichEdit* editor);
  // The Tab key typed its expansion itself: no Tab is left to expand.
  void ForgetPendingTab();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();

  // ---- Search and replace (ide/editing/search_commands.cpp) ----
  void Find1Click();
  void FindNext1Click();
  void Replace1Click();

  // ---- Help (ide/editing/help_commands.cpp) ----
  void HelpSummary1Click();
  void HelpTopics1Click();

  // ---- Compile and run (ide/toolchain) ----
  void Compile1Click();            // compile_command.cpp
  void RunExecuter();              // executer_run.cpp
  void HandleFailedCompile();      // error_navigation.cpp
  // Asks whether to stop TMC, after the compile window was closed while it
  // ran; true for Yes.
  bool AskStopCompiler();          // compile_command.cpp
  void ClearErrorMark();           // error_navigation.cpp
  // Shows Messages[0] of the last report in the report window TForm7.
  void ShowReportText(const QString& caption);  // error_navigation.cpp

  // ---- Preferences (ide/settings) ----
  void Preferences1Click();

  // ---- Additions: go to line, recent projects, line numbers, sources
  // changed outside the IDE, recovery of unsaved work (ide_additions.cpp) ----
  QAction* GoToLine1 = nullptr;
  void GoToLine1Click();                 // ide/editing/goto_line.cpp
  UserSettingsFile* UserSettings = nullptr;
  RecentProjectsMenu* RecentProjects = nullptr;
  SourceWatch* Watch = nullptr;
  RecoveryJournal* Journal = nullptr;
  // Builds the additions' menu items and helpers (constructor).
  void createAdditions();
  // Reads the per-user settings and applies them (first show).
  void startAdditions();
  // A project was opened, created or saved under a new name.
  void ProjectNamed();
  // Open Project has loaded the project's pages.
  void ProjectOpened();
  // Shows or hides the line-number gutter of every editor.
  void ApplyLineNumbers();
  // AddSourcePage has made page i.
  void PageAdded(int i);
  // Page i's text was loaded from, or saved to, `path`, which held `bytes`.
  void PageLoaded(int i, const QString& path, const QByteArray& bytes);
  void PageSaved(int i, const QString& path, const QByteArray& bytes);
  // Before page i is saved to `path`: false to leave the file alone.
  bool MaySaveSource(int i, const QString& path);
  // Page i and its file got a new name.
  void PageRenamed(int i);
  // The project directory, the page's caption and ".prg".
  QString OwnSourcePath(int i) const;

  // ---- Shell commands by DDE and dropped files (ide/settings/shell_commands.cpp) ----
  void TideDdeExecuteMacro(const QString& macro);
  void OpenProjectDirect(const QString& path);
  void OpenSourceDirect(const QString& path);
  // The files of one drop, in the platform's order.
  void DropFiles(const QStringList& paths);
  // Offers TideDde under DdeServiceName; start-up calls it.
  void RegisterDdeService();
  // Accepts dropped local files on this window and all its children, as
  // the start-up asks once the settings are in place.
  void AcceptDroppedFiles();

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // ---- What the workspace tells its view (source_pages.cpp,
  // project_commands.cpp, error_navigation.cpp) ----
  void pageAdded(int i) override;
  void pageRemoving(int i) override;
  void allPagesRemoved() override;
  void activatePage(int i, bool focus) override;
  void pageRenamed(int i) override;
  void pageLoaded(int i, const QString& path, const QByteArray& bytes) override;
  void pageSaved(int i, const QString& path, const QByteArray& bytes) override;
  bool maySaveSource(int i, const QString& path) override;
  void placeCaret(int i, int crLfOffset) override;
  void storeLayout(TProjectRecord& record) override;
  void restoreLayout(const TProjectRecord& record) override;
  void stateChanged() override;
  void projectNamed() override;
  void projectOpened() override;
  void errorMarkDropped() override;
  void errorMarkCleared(int source, int start, int length) override;

  std::unique_ptr<WindowPrompts> prompts_;
  Workspace* workspace_ = nullptr;

  // The settings in force (settings()).
  Settings SettingsInForce;

  // ---- State shared by the commands ----
  QString IdeDirectory;
  QString HelpFile;
  bool TabPending = false;
  // Where the pending Tab was typed: its editor, the position its character
  // goes to, and the document's revision before the key.
  TRichEdit* TabEditor = nullptr;
  int TabPosition = 0;
  int TabRevision = 0;
  bool OverwriteSyncing = false;
  int CaretLine = 0;
  int CaretColumn = 0;
  // The word context help last looked up; kept until the next Help Topics.
  QString HelpKeyword;
  bool CompileRunning = false;
  bool PasteUnlocked = false;     // from the first Cut or Copy on
  bool FindNextUnlocked = false;  // from the first Find with a text on

  // The last report read from TMC or TMX.
  TReportRecord Report;
  // The sources on the command line of the last TMC run, each as its
  // project directory, a separator and its name: what the report's source
  // positions refer to.
  QStringList CompiledSources;
  // Makes the runner that starts TMC and TMX; tests put a fake in its place.
  RunnerFactory MakeRunner = makeProcessRunner;
  void buildMenu();
  void buildToolBar();
  void connectCommands();
  void createDdeComponents();
  // A shell command that comes while a command runs or a modal window is up
  // waits until neither is the case (see shell_commands.cpp).
  bool shellCommandMustWait() const;
  bool deferShellCommand(std::function<void()> command);
  void runDeferredShellCommand();
  void runMacro(const QString& macro);
  void runDrop(const QStringList& paths);
  int commandDepth_ = 0;
  QList<std::function<void()>> deferredShellCommands_;
  QTimer* deferredShellTimer_ = nullptr;
  bool dropsAccepted_ = false;
  bool shownOnce_ = false;
  bool repaintQueued_ = false;
  bool terminating_ = false;
};

}  // namespace tesmo::ide
