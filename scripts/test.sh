#!/usr/bin/env bash
# Builds and runs the whole test suite: once normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer for a
# bounded time; builds everything once more as a Release build and runs each
# benchmark once in its short smoke mode (no timing is checked). Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure --timeout 300)

echo "== release build and benchmark smoke runs"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-release -j"$jobs"
for bench in editing/editing_bench editing/key_press_bench open_project/open_project_bench \
             volumes/volumes_bench startup/startup_bench; do
  echo "-- $bench --smoke"
  "build-release/bench/$bench" --smoke
done
echo "-- recovery/recovery_bench (one short run)"
build-release/bench/recovery/recovery_bench --benchmark_min_time=0.01

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESMO_SANITIZE=ON -DTESMO_BENCH=OFF >/dev/null
ninja -C build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest -j"$jobs" --output-on-failure --timeout 600)

echo "== fuzzers"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
