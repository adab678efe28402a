// Running the voice system with TMX after a clean compile. While TMX runs the
// main window takes no input and is either minimized or covered by the
// running notice; both end, on every path, when TMX has ended or could not
// be started.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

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

void TForm1::RunExecuter() {
  // The command line. The interrupt number is the stored one, not the
  // spin edit's.
  ExecuterOptions options;
  options.setCardInterrupt = SettingsInForce.useCardInterrupt;
  options.cardInterrupt = SettingsInForce.cardInterrupt;
  options.silenceCompression = SettingsInForce.silenceCompression;
  options.soundblasterSimulation = SettingsInForce.soundblasterSimulation;
  options.debugInfo = SettingsInForce.compileForDebugger;
  const std::string ideDir = QFile::encodeName(IdeDirectory).toStdString();
  const std::string line = executerCommandLine(ideDir, options, ansiString(PageCaption(0)));
  const ProgramCall call = splitCommandLine(line, ideDir, kExecuterProgramName);
  FileSystem& files = workspace().files();
  const Path dir = QFile::encodeName(ProjectDirectory()).toStdString();
  // A report left by an earlier run must not be taken for this run's.
  files.tryRemove(dir / kExecuterReportName);

  // The main window out of use. The running notice is a window
  // of its own and stays usable: it can be moved or closed meanwhile.
  const bool minimize = SettingsInForce.minimizeWhileRunningTmx;
  setEnabled(false);
  ScopeExit giveBack([this, minimize] {
    setEnabled(true);
    Form6->close();
    if (minimize) showNormal();
  });
  if (minimize) {
    showMinimized();
  } else {
    // The notice's line is wider than the window: it wraps into the room of
    // the empty lines below it, which are hidden meanwhile.
    Form6->Label1->setText("To return to the editor, exit from Tesmo Executer.");
    Form6->Label1->setWordWrap(true);
    for (QLabel* l : {Form6->Label2, Form6->Label3, Form6->Label4}) {
      l->clear();
      l->setVisible(false);
    }
    Form6->BitBtn1->setEnabled(false);
    Form6->BitBtn2->setEnabled(false);
    Form6->Label5->setText("Running \"" + QFileInfo(workspace().projectFileName()).fileName() + "\".");
    CentreOverMainWindow(Form6, this);
    Form6->setEnabled(true);
    Form6->show();
  }

  // TMX runs in a terminal window titled "tmx": it may talk to
  // the user, who ends it there to come back to the editor.
  std::unique_ptr<ProgramRunner> runner = MakeRunner();
  runner->startInTerminal("tmx", call.programFile, call.arguments, dir.str());
  while (!runner->hasEnded()) {
    QThread::msleep(100);
    QCoreApplication::processEvents();
  }

  // The windows are given back before the report is read, so that an
  // error of the read is shown over a usable window.
  setEnabled(true);
  Form6->close();

  // A terminal that ends with a failure and leaves no report could not run
  // TMX at all (no display, say): that is no clean run.
  if (runner->exitStatus() != 0 && !files.status(dir / kExecuterReportName).exists())
    throw AppError("Cannot start program " + call.programFile + ": the terminal " + runner->terminal() +
                   " ended with status " + std::to_string(runner->exitStatus()));

  // TMX's report, then the main window restored from its minimizing.
  readExecuterReport(dir, Report, files);
  if (minimize) showNormal();

  // A failed run shows its report.
  if (Report.Status == 0) ShowReportText("EXECUTER error report:");
}

}  // namespace tesmo::ide
