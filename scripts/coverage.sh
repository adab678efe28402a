#!/usr/bin/env bash
# Builds with gcov instrumentation, runs every test, and prints the line
# coverage of the programs' own code in ide/, install/ and platform/ (tests,
# fixtures and fuzz targets left out). Not part of CI: a measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-cov}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESMO_COVERAGE=ON -DTESMO_BENCH=OFF >/dev/null
ninja -C "$build"
find "$build" -name '*.gcda' -delete
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
for folder in ide install platform; do
  echo "== $folder/"
  gcovr -r . "$build" --filter "$folder/" \
    --exclude '.*_test\.cpp' --exclude '.*_fuzzer\.cpp' --exclude '.*fixture.*\.h' \
    --exclude '.*test_support.*' --exclude '.*fake_.*\.h' --exclude "$build/.*" \
    --print-summary -o /dev/null | grep -E '^(lines|functions):'
done
