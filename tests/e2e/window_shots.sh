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
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 -u "$fd" number
export DISPLAY=:$number
export XDG_RUNTIME_DIR=$work/run
export TESMO_DDE_DIR=$work/dde
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wm=$!
# The window manager has started once it announces itself on the root
# window; activating a window before that fails.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
mkdir -p "$shots"
"$program" "$shots"
echo "pictures in $(realpath "$shots")"
