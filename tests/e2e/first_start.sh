#!/usr/bin/env bash
# End to end under Xvfb: the IDE started in an empty directory shows its main
# window titled "Tesmo 1.17" at 640 x 440 and writes its 36-byte settings
# file beside its program file. A screenshot is kept for a person to look at.
# Then the user ends it with Exit from the File menu, and the program must
# end by itself with status 0 (in the sanitizer build that is after its leak
# check). Exit 77 (skipped) when Xvfb or xdotool is not installed.
set -euo pipefail
tesmoide=$1
shot=${2:-first_start.png}
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null && command -v xdotool >/dev/null || exit 77

work=$(mktemp -d)
cleanup() {
  kill "${ide:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$tesmoide" "$work/tesmoide"

source "$(dirname "$0")/xsession.sh"
start_xvfb
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# In the sanitizer build the leak check sees whole stacks, so that its
# suppressions can name the frames that leak instead of whole libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
(cd "$work" && exec ./tesmoide) &
ide=$!

# The window may be mapped before start-up has given it its working size,
# so wait for that size, then check it.
width= height=
for _ in $(seq 300); do
  if info=$(xwininfo -name "Tesmo 1.17" 2>/dev/null); then
    width=$(sed -n 's/^ *Width: //p' <<<"$info")
    height=$(sed -n 's/^ *Height: //p' <<<"$info")
    [ "$width" = 640 ] && [ "$height" = 440 ] && break
  fi
  sleep 0.1
done
echo "window: ${width:-none} x ${height:-none}"
[ "$width" = 640 ] && [ "$height" = 440 ] || { echo "wrong size"; exit 1; }

size=$(stat -c %s "$work/TesmoIDE.pfs")
[ "$size" = 36 ] || { echo "settings file has $size bytes"; exit 1; }

if command -v import >/dev/null; then
  sleep 0.5
  import -window root "$shot"
  echo "screenshot: $(realpath "$shot")"
fi
# File, Exit: the keys a user presses, sent to the focused window. The "x"
# goes only once the File menu is up (a second visible window of the IDE).
wid=$(xdotool search --name '^Tesmo 1\.17$' | head -n 1)
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers alt+f
menu=
for _ in $(seq 300); do
  [ "$(xdotool search --onlyvisible --class tesmoide 2>/dev/null | wc -l)" -ge 2 ] && { menu=up; break; }
  sleep 0.1
done
[ "$menu" = up ] || { echo "the File menu did not open"; exit 1; }
# A menu may show before it takes the keyboard (a loaded machine): while
# the IDE runs and its menu is still up, the "x" goes again.
for _ in $(seq 5); do
  xdotool key --clearmodifiers x
  for _ in $(seq 60); do
    kill -0 "$ide" 2>/dev/null || break 2
    sleep 0.1
  done
  [ "$(xdotool search --onlyvisible --class tesmoide 2>/dev/null | wc -l)" -ge 2 ] || break
done
for _ in $(seq 300); do
  kill -0 "$ide" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$ide" 2>/dev/null; then
  echo "the IDE did not end after File, Exit"
  exit 1
fi
status=0
wait "$ide" || status=$?
ide=
[ "$status" = 0 ] || { echo "the IDE ended with status $status"; exit 1; }
echo "first start under Xvfb: ok"
