#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds, default 30) over its seed corpus. Exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
unset ASAN_OPTIONS LSAN_OPTIONS
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESMO_FUZZ=ON -DTESMO_BENCH=OFF -DTESMO_WERROR=OFF >/dev/null
mapfile -t targets < <(ninja -C build-fuzz -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\): .*/\1/p' | grep -v '^cmake_' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets"
  exit 0
fi
ninja -C build-fuzz -j"$(nproc)" "${targets[@]}"
for t in "${targets[@]}"; do
  exe=$(realpath "$(find build-fuzz -type f -name "$t" -perm -u+x | head -1)")
  corpus=$(mktemp -d)
  seeds=$(find . -path ./build\* -prune -o -type d -name "${t%_fuzzer}_corpus" -print | head -1)
  [ -n "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "-- $t for ${seconds}s"
  work=$(mktemp -d)
  (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -12)
  rm -rf "$corpus" "$work"
done
