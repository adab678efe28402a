// Shows the IDE's windows one after another on a real display (run it under
// Xvfb with a window manager, see window_shots.sh) and saves a picture of
// the screen for each, for a person to look at. For each modal window it
// prints how far the centre of its frame lies from the main window's, as
// far as the window manager has told the program by then (a frame reported
// late shows as an offset here, not in the picture): the placement itself is
// checked by the GUI tests, the pictures are for the eye.
//
// Usage: window_shots <directory for the PNGs>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "ide/editing/search_dialog.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/fake_program_runner.h"
#include "ide/toolchain/report_record.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/settings_change.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"

using namespace tesmo::ide;
using tesmo::TReportRecord;

namespace {

QString shots;
int offCentre = 0;

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void grab(const QString& name) {
  QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/" + name + ".png");
  std::printf("%s.png\n", qPrintable(name));
}

// Runs `open`, which shows a modal window; once it is up, takes its picture,
// checks its place (when the IDE places it) and hands it to `answer`, which
// must close it.
void shoot(QWidget* main, const QString& name, const std::function<void()>& open,
           const std::function<void(QWidget*)>& answer, bool placedByTheIde = true) {
  auto* timer = new QTimer(main);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    // The window manager frames and places it: wait until its frame is
    // known (at most 5 s), then for the picture to settle.
    for (int i = 0; i < 100 && w->frameGeometry().size() == w->size(); ++i) settle(50);
    settle(300);
    grab(name);
    const QPoint off = w->frameGeometry().center() - main->frameGeometry().center();
    std::printf("  %s: %dx%d, frame centre off the main window's by (%d, %d)\n", qPrintable(name),
                w->frameGeometry().width(), w->frameGeometry().height(), off.x(), off.y());
    if (placedByTheIde && off.manhattanLength() > 4) ++offCentre;
    answer(w);
  });
  timer->start();
  open();
}

// Compiles with a TMC that only leaves `report`.
void compileReporting(TForm1* f, const TReportRecord& report) {
  f->setRunnerFactory([report]() -> std::unique_ptr<tesmo::ProgramRunner> {
    auto tmc = std::make_unique<tesmo::FakeProgramRunner>();
    tmc->onEnd = [report](const tesmo::FakeProgramRunner::Call& c) {
      tesmo::writeReport(c.workingDirectory + "/tmc.rep", report);
    };
    return tmc;
  });
  f->Compile1->trigger();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_shots <directory>\n");
    return 2;
  }
  shots = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(shots);
  QTemporaryDir dir;
  IdeWindows windows(dir.path() + "/");
  TForm1* f = windows.Form1;
  f->show();
  settle(1000);
  f->workspace().setProjectExists(true);
  f->workspace().setProjectFileName(dir.path() + "/demo.tpj");
  f->updateCaption();
  const char* names[] = {"main", "abcdefg", "WWWWWWWW", "mmmmmmmm", "menu"};
  for (const char* n : names) {
    f->AddSourcePage(n);
    f->Sources[f->PageCount() - 1].Editor->setPlainText("play hello\nrecord message\nplay goodbye\n");
    f->Sources[f->PageCount() - 1].Editor->document()->setModified(false);
  }
  f->ActivatePage(0);

  // An error whose message holds a line break: the status bar stays one line.
  changeSettings(*f, [](Settings& s) { s.closeCompileWindow = true; });
  TReportRecord error;
  error.Status = 0;
  error.SourceIndex = 0;
  error.LineNumber = 2;
  error.Messages[0] = "Undefined label\r\nstart";
  compileReporting(f, error);
  settle(800);
  grab("main_tabs_and_status");
  f->ClearErrorMark();

  auto cancel = [](const char* button) { return [button](QWidget* w) { w->findChild<QPushButton*>(button)->click(); }; };
  shoot(f, "search_first", [f] { f->Find1Click(); }, cancel("BitBtn3"));
  shoot(f, "replace_first", [f] { f->Replace1Click(); }, cancel("BitBtn3"));
  shoot(f, "preferences_first", [f] { f->Preferences1Click(); }, cancel("BitBtn3"));

  // The confirmation of a replacement: Yes, No, Cancel, All.
  shoot(f, "replace_again", [f] { f->Replace1Click(); }, [f](QWidget* w) {
    f->Replace->ComboBox1->setCurrentText("play");
    f->Replace->ComboBox2->setCurrentText("say");
    auto* ok = w->findChild<QPushButton*>("BitBtn1");
    shoot(f, "confirm", [ok] { ok->click(); }, [](QWidget* box) {
      for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == "Cancel") return b->click();
    }, false);
  });

  // The report window with a message of 79 characters.
  // An error at no line of a page shows its report.
  error.LineNumber = 0;
  error.Messages[0] = "Undefined label start_of_the_menu_loop in the third branch of the menu, line 27";
  shoot(f, "report_long_message", [f, error] { compileReporting(f, error); }, cancel("BitBtn1"));

  // The Request window and the input window with a 63-character name.
  const QString longName(63, 'n');
  f->Form2->Label1->setText("Save changes to \"" + longName + ".prg\" ?");
  shoot(f, "request_long_name", [f] {
    CentreOverMainWindow(f->Form2, f);
    f->Form2->exec();
  }, cancel("BitBtn3"));
  f->InputForm->setWindowTitle("Source name too long");
  f->InputForm->Label1->setText(
      "Please rename source before loading, 8 chars max., extension (.prg) will be added  :");
  f->InputForm->Edit1->setText(longName);
  shoot(f, "input_long_name", [f] {
    CentreOverMainWindow(f->InputForm, f);
    f->InputForm->exec();
  }, cancel("BitBtn3"));
  f->InputForm->setWindowTitle("Remove source");
  f->InputForm->Label1->setText("Sure to remove \"" + longName + ".prg\" from project ?");
  f->InputForm->Edit1->setVisible(false);
  f->InputForm->CheckBox1->setVisible(true);
  shoot(f, "remove_long_name", [f] {
    CentreOverMainWindow(f->InputForm, f);
    f->InputForm->exec();
  }, cancel("BitBtn3"));

  std::printf("%d of the windows the IDE places measured off centre\n", offCentre);
  return 0;
}
