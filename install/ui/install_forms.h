#pragma once
// The installer's three windows: the main window TForm1, the directory
// dialog TForm2 and the progress window TForm3, with the handlers of the
// main window. The install command (install_command.cpp) and the start
// modes (start_modes.cpp) are handlers of TForm1 too.

#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/progman.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace tesmo::install {

class GatheredMessages;
class TGradient;
class TForm2;
class TForm3;

// The application's title, used by its plain messages and error boxes.
inline constexpr const char* kApplicationTitle = "Install";

// What the running installer takes from its surroundings. The program uses
// processEnvironment(); tests lay out their own.
struct InstallerEnvironment {
  // The running installer's program file.
  QString programFile;
  // The command-line arguments after the program's name.
  QStringList arguments;
  // The user's home directory: the default destination lies in it, and the
  // erase mode never removes it or a directory holding it.
  QString homeDirectory;
  // The system's temporary directory, which takes the uninstaller's copy
  // when there is no runtime directory.
  QString tempDirectory;
  // $XDG_RUNTIME_DIR (empty when unset): the user's private directory for
  // the uninstaller's copy.
  QString runtimeDirectory;
  // Starts a program with an argument list, without a shell and without
  // waiting for it; true when it started.
  std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
  // Waits, blocking the caller (the uninstall's hand-over pauses).
  std::function<void(int milliseconds)> sleep;
  // Asks the application to end once the running handler has returned.
  std::function<void()> terminate;
  // Program Manager as the main window's DDE client conversation reaches it.
  std::function<std::unique_ptr<ProgramManager>()> programManager;
  // Publishes the file classes to the desktop for an installed directory;
  // returns a text for each part that could not be published.
  std::function<std::vector<std::string>(const std::string& destinationPath)> publishFileClasses;
  // Where the installer reads and writes every file of its own: the
  // copies, the volumes, the manifest, the private copy and the erase.
  FileSystem* fileSystem = &realFileSystem();

  static InstallerEnvironment processEnvironment(const QStringList& arguments);
};

// The directory list of the directory dialog: the current directory's
// ancestors from the root down, the current directory, and its
// subdirectories; directories only. Activating an entry makes it current.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  // The directories are looked at and listed in `fs`.
  explicit TDirectoryListBox(QWidget* parent, FileSystem& fs = realFileSystem());
  // The current directory, an absolute path without a trailing separator
  // (except the root "/").
  QString Directory() const { return directory_; }
  void setDirectory(const QString& dir);
  // Lists the current directory again.
  void Update();

 signals:
  void directoryChanged(const QString& dir);

 private:
  FileSystem& fs_;
  QString directory_;
};

// The directory chooser: a drive list, the directory tree and a field to
// create a directory in the current one.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // The directories are listed and made in `fs`.
  explicit TForm2(QWidget* parent = nullptr, FileSystem& fs = realFileSystem());

  TDirectoryListBox* DirectoryListBox1;
  QComboBox* DriveComboBox1;
  QGroupBox* GroupBox1;
  QLineEdit* Edit1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QPushButton* BitBtn1;

  // "Create!": creates the directory named by Edit1 inside the current one.
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void listDrives();
  void driveChosen(int index);
  void followDirectory(const QString& dir);
  // The last directory shown on each mounted file system.
  QMap<QString, QString> driveDirectory_;
  FileSystem& fs_;
};

// The progress window of the install command.
class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* parent = nullptr);
  QProgressBar* ProgressBar1;

 protected:
  void showEvent(QShowEvent* e) override;
};

// How the first command-line argument selects what the program does.
enum class StartMode { Install, Uninstall, Erase };
StartMode startModeFor(const QStringList& arguments);

// The installer's main window: source and destination directories, program
// group, readme, and the commands.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(InstallerEnvironment env);
  ~TForm1() override;

  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;

  TGradient* Gradient1;
  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* SouDir;
  QLineEdit* DestDir;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QGroupBox* GroupBox1;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QTextEdit* RichEdit1;
  QPushButton* BitBtn4;
  QPushButton* BitBtn1;
  QPushButton* Button1;
  QPushButton* Button2;
  QLineEdit* Edit2;
  TDdeClientConv DdeClient;
  // The hidden commands' file dialogs, made by openDialog() and
  // saveDialog() when first used; null until then.
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QFileDialog* openDialog();
  QFileDialog* saveDialog();

  void FormCreate();
  void FormShow();
  void BitBtn1Click();  // Install: the install command (install_command.cpp)
  void BitBtn2Click();  // chooses the source directory
  void BitBtn3Click();  // chooses the destination directory
  void BitBtn4Click();  // Exit
  void Button1Click();  // hidden command: packs a directory into volumes
  void Button2Click();  // hidden command: unpacks volumes into a directory

  // The single-file copy of the install command; shows its own error boxes.
  bool copyOneFile(const QString& sourceDirectory, const QString& destinationDirectory, const QString& fileName);

  const InstallerEnvironment& environment() const { return env_; }
  // True once the program has asked to end.
  bool TerminateRequested = false;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void buildWindow();
  void Terminate();
  // Shows Form2 modally; true when it closed with OK.
  bool runDirectoryDialog();
  void installMode();
  void uninstallMode();
  void eraseMode();
  void makeProgramsExecutable(const QString& destinationPath);
  // The group, registry and desktop steps of the install.
  void installGroup(const QString& destinationPath);
  void writeRegistryEntries(const QString& destinationPath);
  void publishFileClasses(const QString& destinationPath);
  // The install command's last step: thanks when nothing was gathered, else
  // the one failure's box or one summary of them all; then ends the program.
  void endInstall(GatheredMessages& gathered);
  // The uninstall's group and registry steps.
  void removeGroupForUninstall();
  void removeUninstallRegistryEntry();
  InstallerEnvironment env_;
  bool shown_ = false;
};

// The support address of the erase mode's closing message.
inline constexpr const char* kSupportAddress = "support@tesmo.example";

// The uninstall's copy of the program: kPrivateCopyName in a fresh
// directory kPrivateCopyDirectoryPrefix + six characters, made with mode
// 0700 in the runtime directory (else the temporary directory), so that the
// file started is the one this process has just written and nobody else
// could put or change there.
inline constexpr const char* kPrivateCopyName = "tuninst";
inline constexpr const char* kPrivateCopyDirectoryPrefix = "tesmo-uninstall-";

// Makes the copy; its path, or "" (and nothing left behind) when it could
// not be made whole.
QString makePrivateCopyOfSelf(const InstallerEnvironment& env);

// Run when the program ends: a private copy removes its own program file
// and its directory (only when that is then empty), which nothing needs any
// more. Any other program file is left alone.
void removeTemporaryCopyOfSelf(const InstallerEnvironment& env);

// The three windows, created in this order and kept for the whole run.
struct InstallerWindows {
  explicit InstallerWindows(InstallerEnvironment env);
  ~InstallerWindows();
  InstallerWindows(const InstallerWindows&) = delete;
  InstallerWindows& operator=(const InstallerWindows&) = delete;
  TForm1* Form1;
  TForm2* Form2;
  TForm3* Form3;
};

// Plain message (the application's title, OK), information box, error box
// and OK/Cancel confirmation (true for OK), as the installer shows them.
// While a GatheredMessages lives, the first three are gathered instead.
void showMessage(const QString& text);
void showInformation(const QString& text);
void showError(const QString& text);
bool confirm(const QString& text);

// Gathers what showMessage, showInformation and showError are asked to
// show while it lives, so that the install command can report the failures
// of all its steps at its end in one box instead of one box each.
class GatheredMessages {
 public:
  enum class Kind { Message, Information, Error };
  struct Shown {
    Kind kind;
    QString text;
  };
  GatheredMessages();
  ~GatheredMessages();
  GatheredMessages(const GatheredMessages&) = delete;
  GatheredMessages& operator=(const GatheredMessages&) = delete;
  // Stops gathering (boxes show again) and returns what was gathered.
  std::vector<Shown> take();
  // Used by the message functions: true when `text` was gathered.
  static bool gather(Kind kind, const QString& text);

 private:
  GatheredMessages* previous_;
  std::vector<Shown> shown_;
  bool active_ = true;
};

}  // namespace tesmo::install
