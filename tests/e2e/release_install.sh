#!/usr/bin/env bash
# End to end under Xvfb, as a user meets a release: scripts/release.sh
# builds the release from this build's programs; `install` is started from
# the release directory and driven through its window (Install!, then OK on
# the thanks box); the installed files must equal the release's tree; every
# desktop file written must validate; a .prg and a .tpj are opened through
# their handlers' Exec lines; then `install /uninstall` is answered OK
# throughout, and only the user's own files may remain.
# HOME, the XDG directories and the temporary directory lie in a scratch
# directory. Exit 77 (skipped) when a needed tool is missing.
#
#   release_install.sh <source-dir> <build-dir> [--install-only]
#
# --install-only stops after the handlers, before the uninstall.
set -euo pipefail
# In the sanitizer build the leak check sees whole stacks, so that its
# suppressions can name the frames that leak instead of whole libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
src=$1
build=$2
install_only=${3:-}
for tool in Xvfb xdotool xwininfo desktop-file-validate xdg-mime; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  status=$?
  if ((status != 0 && status != 77)) && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$build/release_install_failure.png" 2>/dev/null &&
      echo "screen at the failure: $build/release_install_failure.png"
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${ide:-}" ] && kill "$ide" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TESMO_STANDIN_FAST=1
unset QT_QPA_PLATFORM

# The release, from the programs of this build (symbols kept for the
# sanitizers' reports).
bash "$src/scripts/release.sh" --build-dir "$build" --no-build --no-strip "$work/release"
release=$work/release
expected=$work/expected
mkdir "$expected"
"$build/tools/tesmovol/tesmovol" unpack "$release/install.001" "$expected" >/dev/null
cp "$release/install" "$release/readme.doc" "$expected/"

source "$(dirname "$0")/xsession.sh"
start_xvfb

# The id of the visible window whose title is exactly $1, waiting up to
# $2 tenths of a second; "" when none came.
window() {
  local id
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
}

# Answers the installer's boxes with OK (the default button) until
# `$1` holds, at most $2 seconds, recording the boxes' titles in `boxes`.
boxes=()
answer_boxes_until() {
  local condition=$1 deadline=$((SECONDS + $2)) id title
  while ! eval "$condition"; do
    ((SECONDS < deadline)) || fail "timed out; boxes answered: ${boxes[*]:-none}"
    for title in Confirm Install Information Error; do
      id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
      [ -n "$id" ] || continue
      boxes+=("$title")
      xdotool windowfocus --sync "$id" key --clearmodifiers Return
      # Wait for this box to go before looking for the next one.
      for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$id" || break
        sleep 0.1
      done
    done
    sleep 0.1
  done
}

# --- Install through the window ------------------------------------------
(cd "$release" && exec ./install) &
installer=$!
pids+=("$installer")
main=$(window "TESMO V1.11 Install/Uninstaller.*" 300)
[ -n "$main" ] || fail "the installer's window did not appear"
# Install! sits at 468, 408 (161 x 41) in the window. A click that comes
# before the window takes input is lost: click again until the progress
# window shows that the install runs.
for attempt in $(seq 10); do
  xdotool mousemove --window "$main" 548 428 click 1
  [ -n "$(window 'Installing\.\.' 10)" ] && break
  ((attempt < 10)) || fail "Install! did not start the install"
done
answer_boxes_until '! kill -0 "$installer" 2>/dev/null' 120
wait "$installer" || fail "the installer ended with status $?"
[ "${boxes[*]}" = Information ] || fail "the install showed the boxes: ${boxes[*]:-none} (only the thanks expected)"
echo "installed; boxes: ${boxes[*]}"

dest=$HOME/tesmo
[ -d "$dest" ] || fail "nothing installed in $dest"
# Every file of the release is installed with the same bytes; the install may
# add its own record of what it installed, and nothing else.
diff -r -x install.manifest "$expected" "$dest" || fail "the installed tree differs from the release"
for p in tesmoide TMC TMX tesmodde install; do
  [ -x "$dest/$p" ] || fail "$p is not executable"
done

# --- Desktop files ---------------------------------------------------------
mapfile -t desktop_files < <(find "$HOME" \( -name '*.desktop' -o -name '*.directory' \) -type f | sort)
((${#desktop_files[@]} > 0)) || fail "no desktop file was written"
for f in "${desktop_files[@]}"; do
  out=$(desktop-file-validate "$f" 2>&1) || fail "$f does not validate: $out"
  [ -z "$out" ] || fail "$f: $out"
done
echo "desktop files valid: ${#desktop_files[@]}"

# --- Opening files through their handlers -----------------------------------
# The Exec line of the desktop file that opens files of `$1`'s type, as an
# argument list (Desktop Entry quoting: double quotes, backslash escapes),
# with %f replaced by the file.
handler_argv=()
handler_for() {
  local file=$1 type handler path exec arg= c quoted=0 escaped=0 i
  # The type by the file name's pattern, from the user's MIME database that
  # the install extended (a desktop matches names before it looks inside).
  type=$(awk -F: -v p="*.${file##*.}" '$3 == p { print $2; exit }' "$XDG_DATA_HOME/mime/globs2" 2>/dev/null || true)
  [ -n "$type" ] || fail "no file type for $file in $XDG_DATA_HOME/mime"
  handler=$(xdg-mime query default "$type")
  [ -n "$handler" ] || fail "no handler for $type ($file)"
  path=$XDG_DATA_HOME/applications/$handler
  [ -f "$path" ] || fail "the handler $handler of $type is not one the install wrote"
  exec=$(sed -n 's/^Exec=//p' "$path" | head -n1)
  handler_argv=()
  local have=0
  for ((i = 0; i < ${#exec}; i++)); do
    c=${exec:i:1}
    if ((escaped)); then arg+=$c; escaped=0
    elif ((quoted)) && [ "$c" = '\' ]; then escaped=1
    elif [ "$c" = '"' ]; then quoted=$((!quoted)); have=1
    elif ((!quoted)) && [ "$c" = ' ' ]; then
      ((have)) && handler_argv+=("$arg"); arg= have=0
    else arg+=$c; have=1
    fi
  done
  ((have)) && handler_argv+=("$arg")
  for i in "${!handler_argv[@]}"; do
    [ "${handler_argv[i]}" = %f ] && handler_argv[i]=$file
  done
  return 0
}

mkdir -p "$HOME/work"
cp "$dest/samples/"*.prg "$dest/samples/demo.tpj" "$HOME/work/"
# The project first: the IDE starts with it (its title names it); then a
# source not yet in it goes to the running IDE, which adds it to the open
# project without asking anything.
handler_for "$HOME/work/demo.tpj"
echo "project handler: ${handler_argv[*]}"
"${handler_argv[@]}" || fail "the project handler ended with status $?"
ide_window=$(window "Tesmo 1.17 - demo.tpj" 300)
[ -n "$ide_window" ] || fail "opening the project did not show it in the IDE"
ide=$(xdotool getwindowpid "$ide_window")
handler_for "$HOME/work/broken.prg"
echo "source handler: ${handler_argv[*]}"
"${handler_argv[@]}" || fail "the source handler ended with status $?"
[ "$(xdotool search --onlyvisible --pid "$ide" 2>/dev/null | wc -l)" = 1 ] || fail "the IDE shows more than its window"
[ "$(xdotool search --onlyvisible --name '^Tesmo 1\.17' 2>/dev/null | wc -l)" = 1 ] || fail "a second IDE started"
echo "handlers reach the IDE"
kill "$ide"
for _ in $(seq 100); do kill -0 "$ide" 2>/dev/null || break; sleep 0.1; done
ide=

if [ "$install_only" = --install-only ]; then
  echo "release installed and opened under Xvfb: ok"
  exit 0
fi

# --- Uninstall ------------------------------------------------------------
# The user's own files: in the installation directory and beside it.
mkdir -p "$dest/my project"
echo "mine" >"$dest/my project/mine.prg"
echo "notes" >"$dest/notes.txt"
echo "samples of mine" >"$dest/samples/mine.prg"
boxes=()
(cd "$dest" && exec ./install /uninstall) &
uninstaller=$!
pids+=("$uninstaller")
gone() { [ ! -e "$dest/tesmoide" ] && [ ! -e "$dest/install" ] && [ ! -e "$dest/samples/main.prg" ]; }
answer_boxes_until 'gone && ! xdotool search --onlyvisible --name "^(Confirm|Install|Information|Error)$" >/dev/null 2>&1' 120
echo "uninstalled; boxes: ${boxes[*]:-none}"
for b in "${boxes[@]}"; do [ "$b" != Error ] || fail "the uninstall showed an error"; done

[ -d "$dest" ] || fail "the uninstall removed $dest with the user's own files in it"
left=$(cd "$dest" && find . -mindepth 1 | sort | tr '\n' ' ')
# TesmoIDE.pfs is the settings file the IDE wrote beside its program when
# it ran: the user's settings, not a file of the package.
[ "$left" = "./TesmoIDE.pfs ./my project ./my project/mine.prg ./notes.txt ./samples ./samples/mine.prg " ] ||
  fail "after the uninstall $dest holds: $left"
[ "$(cat "$HOME/work/main.prg")" = "$(cat "$expected/samples/main.prg")" ] || fail "a file outside the installation changed"
# The menu group's entries go with the uninstall. The file types stay
# registered (the uninstall removes the group and the uninstall entry only),
# so their handlers' desktop files may remain.
remaining=()
for f in "${desktop_files[@]}"; do
  [ -e "$f" ] || continue
  grep -q '^MimeType=' "$f" || remaining+=("$f")
done
((${#remaining[@]} == 0)) || fail "desktop files of the menu group left: ${remaining[*]}"
echo "release installed, opened and removed under Xvfb: ok"
