// Start-up to a mapped window: the IDE's main window and the installer's,
// each against a bare QMainWindow, and the IDE also against a plain Qt
// window with the same kinds of widgets (a menu bar, tool buttons with
// pictures, a tab with a text editor holding text, status panels): what
// Qt itself costs to show such a window, fonts and text layout included. Every start is a process of its own (this
// program started again with --child), timed from its start until it exits
// right after its window is exposed; kinds alternate from round to round.
//
// Under bench/callgrind.sh each kind starts once and its instructions from
// the start of main until the window is exposed are counted.
//
// usage: startup_bench [rounds=20] [--smoke]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "artwork/icons.h"
#include "bench/support/measure.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "install/ui/install_forms.h"
#include "platform/command_guard.h"

extern char** environ;

using namespace tesmo::bench;

namespace {

const char* const kKinds[] = {"bare", "ide", "installer", "peer"};

// The installer as it starts from a directory that holds its readme, so
// that the first showing has nothing to report.
std::unique_ptr<tesmo::install::InstallerWindows> installer(const QString& dir) {
  std::ofstream((dir + "/readme.rtf").toStdString()) << "{\\rtf1 Readme}";
  tesmo::install::InstallerEnvironment env = tesmo::install::InstallerEnvironment::processEnvironment({});
  env.programFile = dir + "/install";
  auto w = std::make_unique<tesmo::install::InstallerWindows>(env);
  w->Form1->show();
  return w;
}

// A plain Qt main window with the kinds of widgets the IDE's has.
std::shared_ptr<QMainWindow> peerWindow() {
  auto w = std::make_shared<QMainWindow>();
  for (const char* title : {"&File", "&Edit", "&Search", "&Source", "&Options", "&Help"}) {
    QMenu* menu = w->menuBar()->addMenu(title);
    for (int i = 0; i < 5; ++i) menu->addAction(QString("Item &%1").arg(i), QKeySequence(Qt::CTRL | Qt::Key_F1));
  }
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  auto* bar = new QWidget;
  for (int i = 0; i < 8; ++i) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(2, 2, 12, 12, QColor(0, 0, 128));
    auto* button = new QToolButton(bar);
    button->setIcon(QIcon(picture));
    button->setAutoRaise(true);
    button->setGeometry(8 + 26 * i, 2, 25, 25);
  }
  bar->setFixedHeight(29);
  layout->addWidget(bar);
  auto* tabs = new QTabWidget;
  auto* editor = new QPlainTextEdit("play hello\nhangup\n");
  editor->setFont(QFont("Courier New", 10));
  tabs->addTab(editor, "main");
  layout->addWidget(tabs);
  w->setCentralWidget(central);
  for (const char* text : {"1 : 1", "Insert", ""}) w->statusBar()->addWidget(new QLabel(text));
  w->resize(640, 440);
  w->show();
  return w;
}

// Builds and shows the window of `kind`, and returns once it is exposed.
// The window stays alive in `keep`.
void startWindow(const std::string& kind, const QString& dir, std::shared_ptr<void>& keep) {
  QWidget* shown = nullptr;
  if (kind == "bare") {
    auto w = std::make_shared<QMainWindow>();
    w->resize(640, 440);
    w->show();
    shown = w.get();
    keep = w;
  } else if (kind == "ide") {
    QApplication::setWindowIcon(tesmo::icon(tesmo::IconId::MAINICON));
    auto w = std::make_shared<tesmo::ide::IdeWindows>(dir + "/");
    w->Form1->show();
    shown = w->Form1;
    keep = w;
  } else if (kind == "peer") {
    std::shared_ptr<QMainWindow> w = peerWindow();
    shown = w.get();
    keep = w;
  } else {
    std::shared_ptr<tesmo::install::InstallerWindows> w = installer(dir);
    shown = w->Form1;
    keep = w;
  }
  if (!QTest::qWaitForWindowExposed(shown)) {
    std::fprintf(stderr, "the %s window was not exposed\n", kind.c_str());
    std::exit(1);
  }
}

int child(int argc, char** argv, const std::string& kind) {
  Callgrind::begin();
  QApplication app(argc, argv);
  tesmo::setApplicationTitle(kind == "installer" ? "Install" : "TesmoIDE");
  QTemporaryDir dir;
  std::shared_ptr<void> keep;
  startWindow(kind, dir.path(), keep);
  Callgrind::end();
  Callgrind::dump("start-up|" + (kind == "bare" ? std::string("baseline") : kind) + "|1");
  std::fflush(stdout);
  // Ends right here: tearing the windows down is not part of starting.
  ::_exit(0);
}

double runChild(const char* self, const char* kind) {
  std::vector<std::string> args{self, "--child", kind};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s start failed\n", kind);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv, argv[2]);
  const bool once = smokeMode(argc, argv) || underValgrind();
  const int rounds = once ? 1 : (argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 20);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::vector<double> times[4];
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k < 4; ++k) times[k].push_back(runChild(self.c_str(), kKinds[k]));
  std::printf("start-up to a mapped window, separate processes, median of %d rounds\n", rounds);
  printRatio("IDE main window vs bare QMainWindow", median(times[1]), median(times[0]), "ms");
  printRatio("installer window vs bare QMainWindow", median(times[2]), median(times[0]), "ms");
  printRatio("IDE main window vs a Qt window with the same kinds of widgets", median(times[1]), median(times[3]), "ms");
  return 0;
}
