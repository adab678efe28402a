// Key presses in a 1 MiB page with the recovery journal listening and with
// it cut off (as the IDE was without it); the journal's write of that page,
// which happens once after typing pauses; and the start of the IDE (windows
// made and shown, settings read, the recovery folder looked through) with
// no and with 20 projects in the recovery folder.
//
// Runs on the offscreen platform with the IDE's real windows.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>
#include <memory>

#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/recovery.h"
#include "ide/editing/rich_edit.h"

using namespace tesmo::ide;

namespace {

QString sourceText(int size) {
  QString s;
  s.reserve(size + 64);
  const QString line = "play record goto label if then digit wait message\n";
  while (s.size() < size) s += line;
  s.truncate(size);
  return s;
}

// An IDE with a project and one modified page of 1 MiB, as typing leaves it.
struct ModifiedPage {
  QTemporaryDir dir;
  IdeWindows w{dir.path() + "/"};
  TForm1* f = w.Form1;
  TRichEdit* e = nullptr;
  ModifiedPage() {
    f->show();
    f->workspace().setProjectExists(true);
    f->workspace().setProjectFileName(dir.path() + "/p.tpj");
    f->AddSourcePage("src");
    e = f->Sources[0].Editor;
    e->setPlainText(sourceText(1 << 20));
    e->document()->setModified(true);
  }
};

// A key typed in the middle of a 1 MiB page, with the caret status refresh
// it causes; the character is taken out again outside the timing.
// Arg 1: journal listening; 0: cut off.
void BM_KeyPress_1MiB(benchmark::State& state) {
  ModifiedPage page;
  TForm1* f = page.f;
  TRichEdit* e = page.e;
  if (state.range(0) == 0) QObject::disconnect(e->document(), nullptr, f->Journal, nullptr);
  f->ActivatePage(0);
  QCoreApplication::processEvents();
  const int at = e->document()->findBlockByNumber(e->document()->blockCount() / 2).position() + 3;
  for (auto _ : state) {
    state.PauseTiming();
    e->setSelection(at, 0);
    state.ResumeTiming();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(e, &key);
    f->FormPaint();
    state.PauseTiming();
    e->setSelection(at, 1);
    e->textCursor().removeSelectedText();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeyPress_1MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The write that follows a pause in typing: the page's bytes made and
// replaced atomically (synced) in the recovery folder.
void BM_JournalWrite_1MiB(benchmark::State& state) {
  ModifiedPage page;
  TForm1* f = page.f;
  TRichEdit* e = page.e;
  for (auto _ : state) f->Journal->writeNow(e);
  if (!QFile::exists(RecoveryJournal::folderFor(f->workspace().projectFileName()) + "/src.prg"))
    state.SkipWithError("no journal written");
}
BENCHMARK(BM_JournalWrite_1MiB)->Unit(benchmark::kMillisecond);

// Start-up with `n` projects left in the recovery folder by IDEs that
// ended without a word (each with a 64 KiB journal). The question it would
// ask is queued for the event loop, which the measurement does not run.
void BM_Startup(benchmark::State& state) {
  QTemporaryDir dir;
  const QString root = RecoveryJournal::rootDirectory();
  QDir(root).removeRecursively();
  for (int i = 0; i < state.range(0); ++i) {
    const QString project = dir.path() + QString("/p%1.tpj").arg(i);
    QFile(project).open(QIODevice::WriteOnly);
    const QString folder = RecoveryJournal::folderFor(project);
    QDir().mkpath(folder);
    auto put = [&](const QString& name, const QByteArray& bytes) {
      QFile file(folder + "/" + name);
      file.open(QIODevice::WriteOnly);
      file.write(bytes);
    };
    put("project", QFile::encodeName(project));
    put("owner", "1\n");
    put("src.prg", sourceText(64 * 1024).toLatin1());
  }
  for (auto _ : state) {
    IdeWindows w(dir.path() + "/");
    w.Form1->show();
    benchmark::DoNotOptimize(w.Form1->PageCount());
  }
  QDir(root).removeRecursively();
}
BENCHMARK(BM_Startup)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Journals, settings and the DDE socket in this run's own directories.
  QTemporaryDir home;
  ::setenv("XDG_STATE_HOME", QFile::encodeName(home.path() + "/state").constData(), 1);
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
  ::setenv("TESMO_DDE_DIR", QFile::encodeName(home.path() + "/dde").constData(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
