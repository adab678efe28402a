#!/usr/bin/env bash
# Builds the IDE, lays out a ready IDE directory (tesmoide, the stand-in TMC
# and TMX, the help reference, a demo project) in demo-run/, and starts the
# IDE there. Without a display it runs the IDE under Xvfb with openbox,
# saves screenshots of the main window and of TMX running in its terminal
# window, and prints the PNGs' paths.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh

cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESMO_BENCH=OFF >/dev/null
ninja -C build-demo -j"$(nproc)" tesmoide tesmoproj tesmo_tmc tesmo_tmx tesmodde

run=$root/demo-run
ide=$run/ide
project=$run/project
rm -rf "$run"
mkdir -p "$ide" "$project"
for p in tesmoide TMC TMX tesmodde; do
  install -m 755 "build-demo/bin/$p" "$ide/$p"
done
if [ -d ide/editing/help ]; then cp -r ide/editing/help/. "$ide/"; fi
cp demo/project/*.prg "$project/"
build-demo/tools/tesmoproj/tesmoproj create "$project/demo.tpj" main menu
build-demo/tools/tesmoproj/tesmoproj create "$project/broken.tpj" main broken

echo "IDE directory: $ide"
echo "Demo project:  $project/demo.tpj (opened at start); broken.tpj shows a compile error"

cd "$project"
# The IDE reads no arguments: the demo project reaches it the way the
# desktop hands over a double-clicked file, as a "TPJ" macro through
# tesmodde, which starts the IDE when none is running.
open_demo() {
  "$ide/tesmodde" --wait 20 --start "$ide/tesmoide" -- TPJ "$project/demo.tpj"
}
if [ -n "${DISPLAY:-}" ] && [ "${TESMO_DEMO_HEADLESS:-0}" != 1 ]; then
  open_demo
  echo "The IDE runs with the demo project open; close it to end."
  echo "F9 compiles; \"Run TMX\" starts the stand-in TMX in a terminal window titled tmx,"
  echo "which ends on a key."
  exit 0
fi

# No display: run under Xvfb with a window manager and take pictures of
# what a person would see: the IDE with the demo project, then F9 with TMX
# running in its terminal window. The headless IDE runs TMX right after a
# clean compile (its settings say so), so no button needs pressing.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${ide_pid:-}" "${wm:-}" "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb
export TESMO_DDE_DIR=$run/dde
export TERMINAL=xterm
openbox >/dev/null 2>&1 &
wm=$!
# The window manager has started once it announces itself on the root
# window; activating a window before that fails.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
# Settings: "Courier New" 10; auto-save, debugger, close the compile window
# and run TMX automatically, Soundblaster simulation; interrupt 5.
{
  printf 'Courier New'; head -c 9 /dev/zero
  printf '\x0a\x00\x00\x00\x00\x01\x01\x01\x01\x01\x00\x00\x05\x00\x00\x00'
} >"$ide/TesmoIDE.pfs"
(cd "$project" && exec "$ide/tesmoide") &
ide_pid=$!
for _ in $(seq 200); do
  "$ide/tesmodde" TPJ "$project/demo.tpj" 2>/dev/null && break
  sleep 0.1
done
sleep "${TESMO_DEMO_SECONDS:-2}"
shot=$run/tesmoide.png
import -window root "$shot"
echo "Screenshot of the IDE under Xvfb: $shot"

main=$(xdotool search --name '^Tesmo 1.17 - demo.tpj$' | head -n1) || true
[ -n "$main" ] || { echo "The IDE's window did not come up" >&2; exit 1; }
xdotool windowactivate --sync "$main" key F9
tmx=
for _ in $(seq 600); do
  tmx=$(xdotool search --name '^tmx$' 2>/dev/null | head -n1) && [ -n "$tmx" ] && break
  sleep 0.1
done
if [ -n "$tmx" ]; then
  sleep 2
  shot=$run/tesmoide-tmx.png
  import -window root "$shot"
  echo "Screenshot of TMX running in its terminal window: $shot"
  xdotool windowactivate --sync "$tmx" key space
else
  echo "TMX did not come up in a terminal window" >&2
  exit 1
fi
