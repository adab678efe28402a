#!/usr/bin/env bash
# Runs a benchmark under callgrind and prints the instructions of each of
# its sections (bench/support/measure.h), per operation, with the ratio of
# each measured side to its baseline. Wall time on a shared machine is
# noisy; instruction counts are not.
#
# usage: bench/callgrind.sh build-release/bench/editing/key_press_bench [arguments...]
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
valgrind --tool=callgrind --collect-atstart=no --trace-children=yes --callgrind-out-file="$out/cg.%p" "$@" >"$out/stdout" 2>"$out/stderr" || {
  cat "$out/stderr" >&2
  exit 1
}
# Child processes are followed, each into files of its own. Each dump is
# labelled "<case>|<side>|<operations>"; side "baseline" is the one the
# others are compared with. A case dumped more than once (a benchmark
# library's trial runs) shows its last dump in label order.
for f in "$out"/cg.*; do
  label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p;s/^summary: *\([0-9]*\).*/\1/p' "$f" | head -1)
  [ -n "$label" ] && [ -n "$total" ] && echo "$label|$total"
done | sort | awk -F'|' '
  { per = $4 / $3; key = $1; side[key, $2] = per; if (!(key in seen)) { seen[key] = 1; order[n++] = key }
    if (!((key, $2) in listed)) { listed[key, $2] = 1; sides[key] = sides[key] " " $2 } }
  END {
    for (i = 0; i < n; i++) {
      k = order[i]; b = side[k, "baseline"]
      split(sides[k], s, " ")
      for (j in s) if (s[j] != "baseline")
        printf "  %-40s %-10s %12.0f Ir/op  baseline %12.0f Ir/op  ratio %.2f\n", k, s[j], side[k, s[j]], b, (b > 0 ? side[k, s[j]] / b : 0)
    }
  }'
