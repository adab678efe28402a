#!/usr/bin/env bash
# End to end under Xvfb with a window manager: F9 in the IDE compiles a
# project whose settings run TMX after a clean compile; TMX must come up in
# an xterm window titled "tmx" beside the running notice, and after a key
# pressed in that window the IDE is back with the notice gone.
# A screenshot of the running TMX is kept for a person to look at.
# Exit 77 (skipped) when Xvfb, openbox, xterm or xdotool is not installed.
set -euo pipefail
# In the sanitizer build the leak check sees whole stacks, so that its
# suppressions can name the frames that leak instead of whole libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
bin=$1          # the build's bin directory: tesmoide, TMC, TMX, tesmodde
tesmoproj=$2
shot=${3:-tmx_terminal.png}
for tool in Xvfb xwininfo openbox xterm xdotool; do command -v "$tool" >/dev/null || exit 77; done

work=$(mktemp -d)
cleanup() {
  kill "${ide:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ide" "$work/project"
for p in tesmoide TMC TMX tesmodde; do cp "$bin/$p" "$work/ide/$p"; done
# Settings: "Courier New" 10; auto-save, debugger, close the compile window
# and run TMX automatically, Soundblaster simulation; interrupt 5.
{
  printf 'Courier New'; head -c 9 /dev/zero
  printf '\x0a\x00\x00\x00'
  printf '\x00\x01\x01\x01\x01\x01\x00\x00'
  printf '\x05\x00\x00\x00'
} >"$work/ide/TesmoIDE.pfs"
printf 'play hello\r\nhangup\r\n' >"$work/project/main.prg"
"$tesmoproj" create "$work/project/demo.tpj" main

source "$(dirname "$0")/xsession.sh"
start_xvfb
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TESMO_DDE_DIR=$work/dde
export TERMINAL=xterm
unset QT_QPA_PLATFORM TESMO_STANDIN_FAST
start_window_manager

(cd "$work/ide" && exec ./tesmoide) &
ide=$!
for _ in $(seq 200); do
  "$work/ide/tesmodde" TPJ "$work/project/demo.tpj" 2>/dev/null && break
  sleep 0.1
done

# Waits up to $2 tenths of a second for a window named exactly $1.
window() {
  for _ in $(seq "$2"); do
    if id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
main=$(window "Tesmo 1.17 - demo.tpj" 300) || { echo "no IDE window"; exit 1; }
xdotool windowactivate --sync "$main" key F9

tmx=$(window tmx 600) || { echo "no terminal window titled tmx"; exit 1; }
window "Tesmo Compiler" 100 >/dev/null || { echo "no running notice"; exit 1; }
sleep 2  # TMX's pause, so that its text is all there
if command -v import >/dev/null; then
  import -window root "$shot"
  echo "screenshot: $(realpath "$shot")"
fi
xdotool windowactivate --sync "$tmx" key space
for _ in $(seq 300); do
  xwininfo -name tmx >/dev/null 2>&1 || break
  sleep 0.1
done
! xwininfo -name tmx >/dev/null 2>&1 || { echo "TMX did not end on a key"; exit 1; }
for _ in $(seq 100); do
  xwininfo -name "Tesmo Compiler" 2>/dev/null | grep -q "IsViewable" || break
  sleep 0.1
done
! xwininfo -name "Tesmo Compiler" 2>/dev/null | grep -q "IsViewable" || { echo "the notice stayed"; exit 1; }
kill -0 "$ide" || { echo "the IDE has gone"; exit 1; }
echo "TMX in a terminal window under Xvfb: ok"
