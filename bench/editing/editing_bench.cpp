// Find Next over 19 sources of 1 MiB whose only hit is near the end of the
// last one, against a plain case-insensitive QString::indexOf over the same
// texts; and Replace with All of 1,000 to 100,000 occurrences in a 1 MiB
// source against a plain QString::replace. At the end every measured case
// is printed with its ratio to its baseline. (Key presses are measured by
// key_press_bench, through the event loop.)
//
// Runs on the offscreen platform; the IDE's real editors and commands are
// measured. --smoke runs each case once, as CI does.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include "bench/support/measure.h"
#include "bench/support/source_text.h"
#include "ide/editing/editor_replace.h"
#include "ide/editing/search_dialog.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"

#include <QComboBox>

using namespace tesmo::ide;
using tesmo::bench::sourceText;
using tesmo::bench::Callgrind;

namespace {

constexpr int kMiB = 1 << 20;
constexpr int kSources = 19;
// A needle long enough for Qt's skip-table search, and a short one, for
// which a case-insensitive QString::indexOf folds every character.
const QString kNeedles[] = {"NeedleWord", "zqx"};


QString withHitNearEnd(QString s, const QString& needle) {
  s.replace(s.size() - 200, needle.size(), needle.toLower());
  return s;
}

// The IDE's windows with `texts` as source pages.
struct Ide {
  QTemporaryDir dir;
  std::unique_ptr<IdeWindows> w;
  explicit Ide(const QStringList& texts) {
    w = std::make_unique<IdeWindows>(dir.path() + "/");
    w->Form1->show();
    w->Form1->workspace().setProjectExists(true);
    for (int i = 0; i < texts.size(); ++i) {
      w->Form1->AddSourcePage(QString("src%1").arg(i));
      w->Form1->Sources[i].Editor->setPlainText(texts[i]);
    }
    QCoreApplication::processEvents();
  }
};

// A callgrind section's name: what is measured and the case's argument.
std::string section(const char* what, const benchmark::State& state) {
  return std::string(what) + " " + std::to_string(state.range(0));
}

QStringList nineteenSources(const QString& needle) {
  QStringList texts;
  for (int i = 0; i < kSources; ++i) texts << sourceText(kMiB, unsigned(i));
  texts.last() = withHitNearEnd(texts.last(), needle);
  return texts;
}

void BM_FindNext_Baseline_indexOf(benchmark::State& state) {
  const QString& needle = kNeedles[state.range(0)];
  const QStringList texts = nineteenSources(needle);
  for (auto _ : state) {
    Callgrind::begin();
    qsizetype hit = -1;
    for (const QString& t : texts) {
      hit = t.indexOf(needle, 0, Qt::CaseInsensitive);
      if (hit >= 0) break;
    }
    Callgrind::end();
    benchmark::DoNotOptimize(hit);
  }
  Callgrind::dump(section("find next", state) + "|baseline|" + std::to_string(state.iterations()));
}
BENCHMARK(BM_FindNext_Baseline_indexOf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindNext_Command(benchmark::State& state) {
  const QString& needle = kNeedles[state.range(0)];
  Ide ide(nineteenSources(needle));
  TForm1* f = ide.w->Form1;
  f->Search->ComboBox1->setEditText(needle);
  f->Search->RadioGroup1->setItemIndex(1);  // all sources
  for (auto _ : state) {
    state.PauseTiming();
    f->ActivatePage(0);
    f->Sources[0].Editor->setSelection(0, 0);
    state.ResumeTiming();
    Callgrind::begin();
    f->FindNext1Click();
    Callgrind::end();
  }
  Callgrind::dump(section("find next", state) + "|command|" + std::to_string(state.iterations()));
  if (f->CurrentPage() != kSources - 1 || f->CurrentEditor()->SelLength() != needle.size())
    state.SkipWithError("the hit was not found");
}
BENCHMARK(BM_FindNext_Command)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
    Callgrind::begin();
    QString t = text;
    t.replace("play", "Stop!", Qt::CaseInsensitive);
    Callgrind::end();
    benchmark::DoNotOptimize(t.data());
  }
  Callgrind::dump(section("replace all", state) + "|baseline|" + std::to_string(state.iterations()));
}
BENCHMARK(BM_ReplaceAll_Baseline_replace)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
    Callgrind::begin();
    replaceInEditor(&editor, "play", "Stop!", 0, [&] {
      ++answered;
      return raAll;
    });
    Callgrind::end();
  }
  Callgrind::dump(section("replace all", state) + "|editor|" + std::to_string(state.iterations()));
  if (answered != int(state.iterations()) || editor.toPlainText().count("Stop!") != state.range(0))
    state.SkipWithError("not every occurrence was replaced");
}
BENCHMARK(BM_ReplaceAll_Editor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// The console report, then each case beside its baseline: the baseline's
// name is the case's with "_Baseline_..." for the part after the first "_".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) times_.push_back({r.benchmark_name(), r.GetAdjustedRealTime()});
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("ratios to the baselines:\n");
    for (const auto& [name, time] : times_) {
      const std::string family = name.substr(0, name.find('/'));
      if (family.find("_Baseline_") != std::string::npos) continue;
      const std::string args = name.substr(family.size());
      const std::string stem = family.substr(0, family.find('_', 3));
      for (const auto& [otherName, otherTime] : times_) {
        const std::string otherFamily = otherName.substr(0, otherName.find('/'));
        if (otherFamily.rfind(stem + "_Baseline_", 0) == 0 && otherName.substr(otherFamily.size()) == args)
          tesmo::bench::printRatio(name, time, otherTime, "ms");
      }
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // --smoke: every case once, as a check that the benchmark still runs.
  std::vector<char*> args(argv, argv + argc);
  char minTime[] = "--benchmark_min_time=0.000001";
  for (char*& a : args)
    if (std::strcmp(a, "--smoke") == 0) a = minTime;
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
