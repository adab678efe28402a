// Find Next over 19 sources of 1 MiB whose only hit is near the end of the
// last one, against a plain case-insensitive QString::indexOf over the same
// texts; Replace with All of many occurrences in a 1 MiB source against a
// plain QString::replace; and a Tab key press with its status refresh and
// tab expansion in a small and in a 1 MiB source.
//
// Runs on the offscreen platform; the IDE's real editors and commands are
// measured.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cstdlib>
#include <memory>
#include <random>

#include "ide/editing/editor_replace.h"
#include "ide/editing/search_dialog.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/workspace/rich_edit.h"

#include <QComboBox>

using namespace tesmo::ide;

namespace {

constexpr int kMiB = 1 << 20;
constexpr int kSources = 19;
const QString kNeedle = "NeedleWord";

// Lines of lower-case words, about 50 characters each, `size` characters in
// all; never contains kNeedle.
QString sourceText(int size, unsigned seed) {
  static const char* words[] = {"play", "record", "goto", "label", "if", "then", "digit", "wait",
                                "message", "hangup", "answer", "voice", "card", "tone", "need"};
  std::mt19937 rng(seed);
  QString s;
  s.reserve(size + 64);
  int line = 0;
  while (s.size() < size) {
    const char* w = words[rng() % std::size(words)];
    s += QLatin1String(w);
    line += int(qstrlen(w));
    if (line > 45) {
      s += '\n';
      line = 0;
    } else {
      s += ' ';
      ++line;
    }
  }
  s.truncate(size);
  return s;
}

QString withHitNearEnd(QString s) {
  s.replace(s.size() - 200, kNeedle.size(), kNeedle.toLower());
  return s;
}

// The IDE's windows with `texts` as source pages.
struct Ide {
  QTemporaryDir dir;
  std::unique_ptr<IdeWindows> w;
  explicit Ide(const QStringList& texts) {
    w = std::make_unique<IdeWindows>(dir.path() + "/");
    w->Form1->show();
    w->Form1->ProjectExists = true;
    for (int i = 0; i < texts.size(); ++i) {
      w->Form1->AddSourcePage(QString("src%1").arg(i));
      w->Form1->Sources[i].Editor->setPlainText(texts[i]);
    }
    QCoreApplication::processEvents();
  }
};

QStringList nineteenSources() {
  QStringList texts;
  for (int i = 0; i < kSources; ++i) texts << sourceText(kMiB, unsigned(i));
  texts.last() = withHitNearEnd(texts.last());
  return texts;
}

void BM_FindNext_Baseline_indexOf(benchmark::State& state) {
  const QStringList texts = nineteenSources();
  for (auto _ : state) {
    qsizetype hit = -1;
    for (const QString& t : texts) {
      hit = t.indexOf(kNeedle, 0, Qt::CaseInsensitive);
      if (hit >= 0) break;
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_FindNext_Baseline_indexOf)->Unit(benchmark::kMillisecond);

void BM_FindNext_Command(benchmark::State& state) {
  Ide ide(nineteenSources());
  TForm1* f = ide.w->Form1;
  f->Search->ComboBox1->setEditText(kNeedle);
  f->Search->RadioGroup1->setItemIndex(1);  // all sources
  for (auto _ : state) {
    state.PauseTiming();
    f->ActivatePage(0);
    f->Sources[0].Editor->setSelection(0, 0);
    state.ResumeTiming();
    f->FindNext1Click();
  }
  if (f->CurrentPage() != kSources - 1 || f->CurrentEditor()->SelLength() != kNeedle.size())
    state.SkipWithError("the hit was not found");
}
BENCHMARK(BM_FindNext_Command)->Unit(benchmark::kMillisecond);

// A 1 MiB text with `n` occurrences of "Play" spread evenly.
QString replaceText(int n) {
  QString s = sourceText(kMiB, 99);
  s.replace("play", "word");
  const qsizetype step = s.size() / n;
  for (int i = 0; i < n; ++i) s.replace(i * step + 1, 4, "Play");
  return s;
}

void BM_ReplaceAll_Baseline_replace(benchmark::State& state) {
  const QString text = replaceText(int(state.range(0)));
  for (auto _ : state) {
    QString t = text;
    t.replace("play", "Stop!", Qt::CaseInsensitive);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_ReplaceAll_Baseline_replace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll_Editor(benchmark::State& state) {
  const QString text = replaceText(int(state.range(0)));
  TRichEdit editor;
  editor.resize(600, 400);
  editor.show();
  int answered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    editor.setPlainText(text);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    replaceInEditor(&editor, "play", "Stop!", 0, [&] {
      ++answered;
      return raAll;
    });
  }
  if (answered != int(state.iterations()) || editor.toPlainText().count("Stop!") != state.range(0))
    state.SkipWithError("not every occurrence was replaced");
}
BENCHMARK(BM_ReplaceAll_Editor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Tab typed in the middle of the source, then the deferred status refresh
// and tab expansion; the blanks are taken out again outside the timing.
void BM_TabKey(benchmark::State& state) {
  const int size = int(state.range(0));
  Ide ide({sourceText(size, 7)});
  TForm1* f = ide.w->Form1;
  TRichEdit* e = f->Sources[0].Editor;
  f->ActivatePage(0);
  const QTextBlock middle = e->document()->findBlockByNumber(e->document()->blockCount() / 2);
  const int at = middle.position() + 3;
  for (auto _ : state) {
    state.PauseTiming();
    e->setSelection(at, 0);
    state.ResumeTiming();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QCoreApplication::sendEvent(e, &tab);
    f->FormPaint();
    state.PauseTiming();
    if (f->CaretColumn != 6) state.SkipWithError("tab not expanded");
    e->setSelection(at, 3);
    e->textCursor().removeSelectedText();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TabKey)->Arg(1 << 10)->Arg(kMiB)->Unit(benchmark::kMicrosecond);

// The IDE's own part of the same key: the deferred status refresh and tab
// expansion, after the editor has inserted the tab.
void BM_TabKey_StatusAndExpansion(benchmark::State& state) {
  const int size = int(state.range(0));
  Ide ide({sourceText(size, 7)});
  TForm1* f = ide.w->Form1;
  TRichEdit* e = f->Sources[0].Editor;
  f->ActivatePage(0);
  const QTextBlock middle = e->document()->findBlockByNumber(e->document()->blockCount() / 2);
  const int at = middle.position() + 3;
  for (auto _ : state) {
    state.PauseTiming();
    e->setSelection(at, 0);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QCoreApplication::sendEvent(e, &tab);
    state.ResumeTiming();
    f->FormPaint();
    state.PauseTiming();
    if (f->CaretColumn != 6) state.SkipWithError("tab not expanded");
    e->setSelection(at, 3);
    e->textCursor().removeSelectedText();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TabKey_StatusAndExpansion)->Arg(1 << 10)->Arg(kMiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
