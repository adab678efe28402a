// Measures, side by side in one run:
//  - the IDE opening a project of 19 sources of 1 MiB each until every page
//    holds its text, against a baseline that reads the same files into the
//    same editor widget (QPlainTextEdit pages in a QTabWidget);
//  - a key press in a 1 MiB page against one in a 1 KiB page, to show that
//    typing does no work proportional to the whole text.
// Runs on the offscreen platform. Usage: open_project_bench [rounds] [--smoke]
// (--smoke: one round and a few key presses, as CI runs it)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/measure.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/project_record.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"

namespace {

constexpr int kSources = 19;
constexpr int kSourceBytes = 1 << 20;

QByteArray sourceText(int seed, int size) {
  // Lines of varying length, like program text, ended by CR LF.
  QByteArray out;
  out.reserve(size);
  unsigned x = unsigned(seed) * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    int len = 10 + int((x >> 16) % 70);
    for (int i = 0; i < len; ++i) out.append(char('a' + (x >> (i % 13)) % 26));
    out.append("\r\n");
  }
  out.truncate(size);
  return out;
}

using tesmo::bench::median;

// The baseline keeps its pages between rounds and, like Open Project,
// removes the previous ones before it loads.
double baselineOpen(QTabWidget& tabs, const QStringList& files) {
  QElapsedTimer t;
  t.start();
  while (tabs.count() > 0) delete tabs.widget(0);
  for (const QString& path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    auto* edit = new QPlainTextEdit;
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    tabs.addTab(edit, QFileInfo(path).baseName());
    edit->setPlainText(QString::fromLatin1(f.readAll()));
  }
  tabs.setCurrentIndex(0);
  QCoreApplication::processEvents();
  return double(t.nsecsElapsed()) / 1e6;
}

double ideOpen(tesmo::ide::TForm1* form, const QString& project) {
  QElapsedTimer t;
  t.start();
  form->workspace().beginDirectOpen(project);
  form->SpeedButton1Click();
  QCoreApplication::processEvents();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (form->PageCount() != kSources) {
    std::fprintf(stderr, "IDE opened %d pages\n", form->PageCount());
    std::exit(1);
  }
  return ms;
}

// Microseconds per key press typed in the middle of `edit`'s text, with the
// events the press queues (the IDE's status refresh) processed.
double keyPressMicros(QPlainTextEdit* edit, int presses) {
  edit->setFocus();
  QTextCursor c = edit->textCursor();
  c.setPosition(edit->document()->characterCount() / 2);
  edit->setTextCursor(c);
  QCoreApplication::processEvents();
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < presses; ++i) {
    QTest::keyClick(edit, Qt::Key_A);
    QCoreApplication::processEvents();
  }
  return double(t.nsecsElapsed()) / 1e3 / presses;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool smoke = tesmo::bench::smokeMode(argc, argv);
  const int rounds = smoke ? 1 : (argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 5);
  tesmo::setApplicationTitle("TesmoIDE");

  QTemporaryDir ideDir, projectDir;
  QStringList files;
  tesmo::ide::TProjectRecord rec;
  rec.Signature = {'T', 'P'};
  rec.WindowWidth = 640;
  rec.WindowHeight = 440;
  rec.SourceCount = kSources;
  for (int i = 0; i < kSources; ++i) {
    const QString name = QString("src%1").arg(i);
    files << projectDir.path() + "/" + name + ".prg";
    QFile f(files.back());
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(sourceText(i, kSourceBytes));
    rec.setSlotName(i, name.toStdString());
  }
  const QString project = projectDir.path() + "/bench.tpj";
  tesmo::ide::writeProjectRecord(project.toStdString(), rec);

  const QString cwd = QDir::currentPath();
  tesmo::ide::IdeWindows ide(ideDir.path() + "/");
  ide.Form1->show();

  QTabWidget tabs;
  tabs.resize(640, 400);
  tabs.show();
  std::vector<double> base, opened;
  for (int r = 0; r < rounds; ++r) {
    base.push_back(baselineOpen(tabs, files));
    opened.push_back(ideOpen(ide.Form1, project));
  }
  const double b = median(base), o = median(opened);
  std::printf("open %d x %d KiB, median of %d rounds:\n", kSources, kSourceBytes / 1024, rounds);
  tesmo::bench::printRatio("IDE Open Project vs QPlainTextEdit pages", o, b, "ms");

  // Key presses: a 1 MiB page of the IDE against a 1 KiB page.
  const int kPresses = smoke ? 10 : 300;
  const double big = keyPressMicros(ide.Form1->Sources[0].Editor, kPresses);
  tesmo::ide::TForm1* form = ide.Form1;
  form->Sources[1].Editor->setPlainText(QString::fromLatin1(sourceText(99, 1024)));
  form->ActivatePage(1);
  const double small = keyPressMicros(form->Sources[1].Editor, kPresses);
  tesmo::bench::printRatio("key press, 1 MiB page vs 1 KiB page", big, small, "us");
  QDir::setCurrent(cwd);
  return 0;
}
