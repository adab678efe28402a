// The compile command: saves the project, runs TMC on every source in page
// order, shows its progress in the compile window and acts on its report.
//
// TMC runs while the main window stays usable: the waits below process
// window messages, and only the compile command itself is locked out (by
// CompileRunning) until the command has ended on whatever path.

#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <cerrno>

#include "ide/toolchain/command_lines.h"
#include "ide/toolchain/compile_form.h"
#include "ide/toolchain/report_record.h"
#include "platform/code_page.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/scope_exit.h"

namespace tesmo::ide {

namespace {

// TMC lets it grow by one byte per percent done.
constexpr char kProgressFileName[] = "progress.000";

// Length of the progress file in bytes, or -1 while it does not exist.
// Read by path on every pass: TMC may re-create the file at any time.
long long progressLength(FileSystem& files, const Path& path) {
  const FileStatus st = files.status(path);
  if (!st.exists()) return -1;
  return static_cast<long long>(st.size);
}

}  // namespace

bool TForm1::AskStopCompiler() {
  Form6->StopAsked = false;
  Form2->Label1->setText("Stop the compiler?");
  CentreOverMainWindow(Form2, this);
  return Form2->exec() == mrYes;
}

void TForm1::Compile1Click() {
  // Shell commands wait for the whole command, its waits included.
  CommandScope running(this);
  // The command is locked out until it has ended, on every path.
  CompileRunning = true;
  UpdateCommandStates();
  ScopeExit unlock([this] {
    CompileRunning = false;
    UpdateCommandStates();
  });

  // Save everything, or ask.
  if (SettingsInForce.autoSaveAll) {
    WriteProjectFile();
    for (int i = 0; i < PageCount(); ++i) SaveSource(i);
  } else if (QuerySaveChanges() == mrCancel) {
    return;
  }

  // TMC runs in the project directory, which must be one it can enter; the
  // IDE's own current directory stays as it is.
  FileSystem& files = workspace().files();
  const QString directory = ProjectDirectory();
  const Path dir = QFile::encodeName(directory).toStdString();
  if (const FileStatus st = files.status(dir); !st.exists()) {
    IoError::raiseFromErrno(st.error);
  } else if (!st.isDirectory()) {
    IoError::raiseFromErrno(ENOTDIR);
  }
  if (::access(dir.c_str(), X_OK) != 0) IoError::raiseFromErrno();

  // The command line: the compiler with its options and every source name.
  std::vector<std::string> names;
  CompiledSources.clear();
  for (int i = 0; i < PageCount(); ++i) {
    names.push_back(ansiString(PageCaption(i)));
    CompiledSources.append(directory + "/" + PageCaption(i));
  }
  const std::string ideDir = QFile::encodeName(IdeDirectory).toStdString();
  const std::string line = compilerCommandLine(ideDir, SettingsInForce.compileForDebugger, names);
  const ProgramCall call = splitCommandLine(line, ideDir, kCompilerProgramName);

  // What an earlier run left must never be taken for this run's: the
  // progress file and the report go before TMC starts (once it runs, TMC
  // owns them).
  const Path progressPath = dir / kProgressFileName;
  files.tryRemove(progressPath);
  files.tryRemove(dir / kCompilerReportName);

  std::unique_ptr<ProgramRunner> runner = MakeRunner();
  runner->start(call.programFile, call.arguments, dir.str());
  // The main window stays usable while TMC runs: the user may remove
  // sources or open another project meanwhile.
  const unsigned pages = workspace().pagesGeneration();

  // The compile window shows the progress, without being modal.
  Form6->showProgress(0);
  // The running notice wraps its line and hides the three below it; the
  // summary has four lines of one line each.
  for (QLabel* l : {Form6->Label1, Form6->Label2, Form6->Label3, Form6->Label4}) {
    l->clear();
    l->setVisible(true);
  }
  Form6->Label1->setWordWrap(false);
  Form6->BitBtn1->setEnabled(false);
  Form6->BitBtn2->setEnabled(false);
  Form6->Label5->setText("Compiling \"" + QFileInfo(workspace().projectFileName()).fileName() + "\", please wait...");
  CentreOverMainWindow(Form6, this);
  Form6->show();

  // Wait for the progress file; a TMC that ends without one goes
  // straight on to its report.
  bool ended = false;
  while (progressLength(files, progressPath) < 0) {
    if (runner->hasEnded()) {
      ended = true;
      break;
    }
    QThread::msleep(1);
  }

  // Follow the progress until TMC has ended. Closing the compile
  // window meanwhile asks whether to stop the compiler.
  Form6->Compiling = true;
  Form6->StopAsked = false;
  ScopeExit compiled([this] {
    Form6->Compiling = false;
    Form6->StopAsked = false;
  });
  while (!ended) {
    QCoreApplication::processEvents();
    if (Form6->StopAsked && AskStopCompiler()) {
      // Stopped: TMC and what it left go, and nothing else changes (the
      // error mark, the status bar and the pages stay as they are).
      runner->stop();
      files.tryRemove(progressPath);
      files.tryRemove(dir / kCompilerReportName);
      Form6->Compiling = false;
      Form6->hide();
      return;
    }
    const long long n = progressLength(files, progressPath);
    if (n >= 0) Form6->showProgress(int(std::min<long long>(n, 1000000)));
    QThread::msleep(10);
    ended = runner->hasEnded();
  }

  // TMC has ended: its progress file goes, and the compile window with it.
  Form6->Compiling = false;
  files.tryRemove(progressPath);
  Form6->hide();

  // Read the report. A later compile replaces the mark without restoring its colours;
  // its text leaves the status bar with it.
  workspace().dropErrorMark();
  setStatusText(2, QString());
  Report = readCompilerReport(dir, files);

  // The report is about the sources on TMC's command line. With pages gone
  // since, an error is shown as a report rather than marked in whatever page
  // now has that place, and nothing is run.
  const bool samePages = workspace().pagesGeneration() == pages;
  if (Report.Status != 1) {
    // A failed compile: the error is marked in its source, or shown as a report.
    if (samePages) HandleFailedCompile();
    else ShowReportText("COMPILER error report:");
    return;
  }
  if (!samePages) return;

  // A clean compile: the summary, then perhaps the executer.
  bool runTmx = false;
  if (!SettingsInForce.closeCompileWindow) {
    Form6->showProgress(100);
    Form6->Label5->setText("Compiled, no errors.");
    QLabel* lines[] = {Form6->Label1, Form6->Label2, Form6->Label3, Form6->Label4};
    for (size_t i = 0; i < kReportMessageCount; ++i) lines[i]->setText(textFromAnsi(Report.Messages[i]));
    Form6->BitBtn1->setEnabled(true);
    Form6->BitBtn2->setEnabled(true);
    Form6->RunTmxClicked = false;
    Form6->exec();
    runTmx = Form6->RunTmxClicked;
    if (workspace().pagesGeneration() != pages) return;
  }
  if (SettingsInForce.runExecuterAfterCompile || runTmx) RunExecuter();
}

}  // namespace tesmo::ide
