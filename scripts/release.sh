#!/usr/bin/env bash
# Builds an installable release of the Tesmo tool set in one command:
#
#   bash scripts/release.sh [--build-dir DIR] [--no-build] [--no-strip] [OUTPUT-DIR]
#
# It builds the programs (Release, in build-release/; --build-dir names
# another build, which keeps its configuration; --no-build takes its
# programs as they are), stages the package (tesmoide, the stand-in TMC and
# TMX, tesmodde, the help reference TMREF.*, the sample sources with their
# projects), packs it with tesmovol at the 1440 KB diskette limit (a lower
# one when the package would not fill the three volumes the installer
# needs), places install, readme.doc and readme.rtf beside the volumes in
# OUTPUT-DIR (default dist/), and checks the result: the set verifies,
# unpacks to exactly the staged tree, and has what the installer opens.
# --no-strip keeps the programs' symbols.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=$root/build-release
out=$root/dist
do_build=1
do_strip=1
while (($#)); do
  case $1 in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --no-build) do_build=0; shift ;;
    --no-strip) do_strip=0; shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "release.sh: unknown option $1" >&2; exit 2 ;;
    *) out=$(realpath -m "$1"); shift ;;
  esac
done

if ((do_build)); then
  # A new build directory is configured for Release; an existing one keeps
  # its configuration.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESMO_BENCH=OFF >/dev/null
  fi
  ninja -C "$build" tesmoide install tesmo_tmc tesmo_tmx tesmodde tesmovol tesmoproj
fi
bin=$build/bin
tesmovol=$build/tools/tesmovol/tesmovol
tesmoproj=$build/tools/tesmoproj/tesmoproj
for f in "$bin/tesmoide" "$bin/install" "$bin/TMC" "$bin/TMX" "$bin/tesmodde" "$tesmovol" "$tesmoproj"; do
  [ -x "$f" ] || { echo "release.sh: $f is missing; build it first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
mkdir -p "$stage/samples"

# Programs; debugging symbols stay with the build.
put_program() {
  install -m 755 "$1" "$2"
  if ((do_strip)) && command -v strip >/dev/null; then strip "$2"; fi
}
for p in tesmoide TMC TMX tesmodde; do put_program "$bin/$p" "$stage/$p"; done
cp "$root"/ide/editing/help/TMREF.* "$stage/"
cp "$root"/demo/project/*.prg "$stage/samples/"
"$tesmoproj" create "$stage/samples/demo.tpj" main menu
"$tesmoproj" create "$stage/samples/broken.tpj" main broken

# The release directory: the volumes, the installer and the two readmes.
# Volumes of an earlier release there are removed first, so that none is
# left beside the new set.
mkdir -p "$out"
rm -f "$out"/install.0*
# A diskette holds 1440 KB; the installer wants at least three volumes, so a
# package too small for three diskettes is cut into smaller volumes.
limit=1440
while :; do
  "$tesmovol" pack --limit "$limit" "$stage" "$out/install" >"$work/volumes"
  [ "$(wc -l <"$work/volumes")" -ge 3 ] && break
  rm -f "$out"/install.0*
  if ((limit == 1)); then
    echo "release.sh: the package does not fill three volumes" >&2
    exit 1
  fi
  limit=$((limit / 2))
done
put_program "$bin/install" "$out/install"
cp "$root/packaging/readme.rtf" "$out/readme.rtf"
# readme.doc is the same document: word processors open it by its content.
cp "$root/packaging/readme.rtf" "$out/readme.doc"

# Checks: the set is whole and what the installer opens; it unpacks to
# exactly the staged tree; the installer's own files are there.
"$tesmovol" verify "$out/install.001"
mkdir "$work/unpacked"
"$tesmovol" unpack "$out/install.001" "$work/unpacked" >/dev/null
diff -r "$stage" "$work/unpacked"
for f in install readme.doc readme.rtf; do
  [ -s "$out/$f" ] || { echo "release.sh: $out/$f is missing" >&2; exit 1; }
done
echo "release in $out: $(wc -l <"$work/volumes") volumes (limit $limit KB), install, readme.doc, readme.rtf"
