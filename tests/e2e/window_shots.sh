#!/usr/bin/env bash
# Runs window_shots under Xvfb with openbox: the IDE's windows as a person
# sees them, one PNG each in the given directory, with each modal window's
# offset from the main window's centre as measured.
# Exit 77 (skipped) when Xvfb or openbox is not installed.
set -euo pipefail
# In the sanitizer build the leak check sees whole stacks, so that its
# suppressions can name the frames that leak instead of whole libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
program=$1
shots=$2
for tool in Xvfb openbox; do command -v "$tool" >/dev/null || exit 77; done
work=$(mktemp -d)
cleanup() {
  kill "${wm:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/xsession.sh"
start_xvfb
export XDG_RUNTIME_DIR=$work/run
export TESMO_DDE_DIR=$work/dde
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
start_window_manager
mkdir -p "$shots"
"$program" "$shots"
echo "pictures in $(realpath "$shots")"
