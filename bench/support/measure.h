#pragma once
// What every benchmark here shares: medians of interleaved rounds, the
// ratio to a baseline on one line, a short smoke mode for CI, and sections
// that callgrind can count on their own.
//
// Under callgrind (bench/callgrind.sh) each section's instructions are
// dumped under its label; elsewhere the section markers cost nothing.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TESMO_BENCH_CALLGRIND 1
#endif

namespace tesmo::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// True when the arguments ask for the smoke mode ("--smoke"): every case
// once, on small inputs, to show that the benchmark still runs.
inline bool smokeMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--smoke") == 0) return true;
  return false;
}

// "  <what>  <value> <unit>  <baseline> <unit>  ratio <value/baseline>"
inline void printRatio(const std::string& what, double value, double baseline, const char* unit) {
  std::printf("  %-44s %10.1f %s  baseline %10.1f %s  ratio %.2f\n", what.c_str(), value, unit, baseline, unit,
              baseline > 0 ? value / baseline : 0.0);
  std::fflush(stdout);
}

// True when running under valgrind: rounds need not be interleaved there,
// instructions do not depend on the neighbours' load.
inline bool underValgrind() {
#ifdef TESMO_BENCH_CALLGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// Instructions are collected only between begin() and end(); dump() writes
// what was collected since the last dump under `label`.
struct Callgrind {
  static void begin() {
#ifdef TESMO_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  static void end() {
#ifdef TESMO_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  static void dump(const std::string& label) {
#ifdef TESMO_BENCH_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
    (void)label;
#endif
  }
};

}  // namespace tesmo::bench
