#!/usr/bin/env bash
# Install checks, on a build folder that is already built (scripts/test.sh runs
# this after its build):
#   1. a staged install (DESTDIR) whose programs run from there with no
#      ZAVO_HOME: the headless simulator on the installed demo world, plavik7
#      exporting the installed demo scene into a world that the simulator loads
#      and zavo-view renders, zavo.core on the installed data; the same after
#      the staged prefix is moved;
#   2. the desktop entries (desktop-file-validate) and the MIME type;
#   3. the Debian package: cpack, lintian (errors fail, the rest is shown),
#      then - as root, unless ZAVO_TEST_DPKG=0 - dpkg -i, zavo --headless,
#      man -w zavo and the Python package from the system paths, and removal.
#
#   scripts/test-install.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BUILD=$(cd "${1:-build}" && pwd)

say() { echo "test-install: $*"; }
fail() {
  echo "test-install: FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d)
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" = 1 ]; then dpkg -r zavo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package and its manual pages name /usr paths.
cmake -S "$SRC" -B "$BUILD" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
if [ "${ZAVO_TEST_INSTALL_BUILD:-1}" != 0 ]; then cmake --build "$BUILD" -j"$(nproc)" >/dev/null; fi
mapfile -t programs < <(grep -v '^$' "$BUILD/installed-programs.txt")
mapfile -t man_pages < <(grep -v '^$' "$BUILD/installed-man-pages.txt")
octave_dir=$(head -n1 "$BUILD/installed-octave-dir.txt")

# Run with a fresh home and settings, and no ZAVO_HOME.
run() {
  env -u ZAVO_HOME -u ZAVO_SETTINGS HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$@"
}
mkdir -p "$work/home"

# --- 1. staged install ---------------------------------------------------------
stage="$work/stage"
DESTDIR="$stage" cmake --install "$BUILD" --strip >/dev/null
prefix="$stage/usr"
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "program $p is not installed in bin/"
done
for m in "${man_pages[@]}"; do
  [ -s "$prefix/share/man/man1/$m.1.gz" ] || fail "manual page $m(1) is not installed"
  man -l "$prefix/share/man/man1/$m.1.gz" 2>&1 >/dev/null | grep . && fail "man warns on $m(1)"
done
for f in share/zavo/demo/demo.wrl share/zavo/demo/demo.pvk share/zavo/vehicles/default.def \
  share/zavo/library/SceneLib.xml share/doc/zavo/index.html share/doc/zavo/copyright \
  lib/zavo/fmu/zavo.fmu lib/zavo/fmu/lane_keeper.fmu lib/zavo/fmu/lane_keeper.map \
  share/mime/packages/zavo.xml share/icons/hicolor/48x48/apps/zavo.png \
  lib/python3/dist-packages/zavo/__init__.py; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
say "staged install: ${#programs[@]} programs, ${#man_pages[@]} manual pages, data, manual"

check_programs() { # PREFIX: the installed programs find the data installed beside them
  local p=$1 out
  rm -f "$work/run.csv"
  out=$(cd "$work" && run "$p/bin/zavo" --headless --duration 2 --log "$work/run.csv" \
    --settings "$work/zavo.ini" 2>&1) || fail "zavo --headless from $p: $out"
  grep -q "$p/share/zavo/demo/demo.wrl" <<<"$out" || fail "zavo did not take the installed demo world: $out"
  grep -q "$p/share/zavo/vehicles/default.def" <<<"$out" || fail "zavo did not take the installed vehicle: $out"
  [ "$(wc -l <"$work/run.csv")" -gt 100 ] || fail "zavo wrote no run log on the installed demo world"
  out=$(cd "$work" && run "$p/bin/zavo" --headless --duration 2 --settings "$work/zavo.ini" \
    --fmu "$p/lib/zavo/fmu/lane_keeper.fmu" --fmu-map "$p/lib/zavo/fmu/lane_keeper.map" 2>&1) ||
    fail "zavo --fmu with the installed lane keeper: $out"
  grep -q "FMU connected: lane_keeper" <<<"$out" || fail "the installed lane keeper did not connect: $out"
  rm -f "$work/world.wrl"
  (cd "$work" && run "$p/bin/plavik7" --export "$p/share/zavo/demo/demo.pvk" "$work/world.wrl") ||
    fail "plavik7 --export of the installed demo scene"
  out=$(cd "$work" && run "$p/bin/zavo" --headless --duration 1 --world "$work/world.wrl" \
    --settings "$work/zavo.ini" 2>&1) || fail "zavo on the exported world: $out"
  if [ -x "$p/bin/zavo-view" ]; then
    rm -f "$work/world.png"
    (cd "$work" && run xvfb-run -a "$p/bin/zavo-view" "$work/world.wrl" --screenshot "$work/world.png" \
      --size 320x240) || fail "zavo-view on the exported world"
    [ -s "$work/world.png" ] || fail "zavo-view wrote no picture"
  fi
}
check_core() { # PREFIX: zavo.core imports from the package and finds the data installed beside it
  local p=$1 out
  [ -n "$(ls "$p"/lib/python3/dist-packages/zavo/core*.so 2>/dev/null)" ] || {
    say "zavo.core is not built (python3-dev, pybind11-dev); its install check is skipped"
    return 0
  }
  out=$(cd "$work" && run env PYTHONPATH="$p/lib/python3/dist-packages" /usr/bin/python3 -c "
import os, importlib.metadata as md
from zavo import core
here = os.path.realpath('$p')
assert os.path.realpath(core.__file__).startswith(here), core.__file__
assert os.path.realpath(core.DATA_FOLDER) == os.path.join(here, 'share/zavo'), core.DATA_FOLDER
model = core.Model()
model.step(0.0, -0.5, substeps=250)
assert model.observation()['forward_speed'] > 1.0, model.observation()
entry = [e for e in md.entry_points(group='gymnasium.envs') if e.name == 'zavo']
assert entry and entry[0].value == 'zavo.env:register_envs', entry
entry[0].load()()
" 2>&1) || fail "zavo.core from the package in $p: $out"
}
check_programs "$prefix"
check_core "$prefix"
(cd "$work" && run env PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c \
  "import zavo, sys; sys.exit(not zavo.__file__.startswith('$prefix'))") ||
  fail "the installed Python package does not import"
printf '[run]\nduration = 0.1\n[grid]\nrun.throttle = [0.1, 0.2]\n' > "$work/study.toml"
(cd "$work" && run env PYTHONPATH="$prefix/lib/python3/dist-packages" PATH="$prefix/bin:$PATH" \
  /usr/bin/python3 -m zavo sweep study.toml --out "$work/study" >/dev/null 2>&1) ||
  fail "a study from the installed package without ZAVO_HOME did not run"
grep -q "\"world\": \"$prefix/share/zavo/demo/demo.wrl\"" "$work/study/study.json" ||
  fail "a study from the installed package did not take the installed demo world"
if [ -n "$octave_dir" ] && command -v octave-cli >/dev/null; then
  out=$(cd "$work" && run octave-cli --no-gui --quiet --eval \
    "addpath('$prefix/${octave_dir#/usr/}'); R = hobnik('$prefix/share/zavo/demo/demo.wrl'); printf('%g ', R);" 2>&1) ||
    fail "hobnik.mex from the staged install: $out"
  say "hobnik on the installed demo world: $out"
fi
say "staged programs run on the installed data"

mv "$prefix" "$work/moved"
check_programs "$work/moved"
check_core "$work/moved"
say "programs still find their data after the prefix was moved"

# --- 2. desktop entries and MIME type -----------------------------------------------
for d in "$work/moved/share/applications/"*.desktop; do
  desktop-file-validate --no-hints "$d" || fail "desktop-file-validate $(basename "$d")"
done
xmllint --noout "$work/moved/share/mime/packages/zavo.xml" 2>/dev/null ||
  /usr/bin/python3 -c "import sys, xml.dom.minidom as m; m.parse(sys.argv[1])" \
    "$work/moved/share/mime/packages/zavo.xml" || fail "the MIME type file is not XML"
say "desktop entries valid"

# --- 3. Debian package ----------------------------------------------------------
rm -f "$BUILD"/zavo_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$BUILD"/zavo_*.deb)
say "built $(basename "$deb") ($(du -h "$deb" | cut -f1))"
dpkg-deb -f "$deb" Depends Suggests
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors on $(basename "$deb")"
  say "lintian: no errors"
fi

if [ "$(id -u)" -ne 0 ] || [ "${ZAVO_TEST_DPKG:-1}" = 0 ]; then
  say "dpkg -i skipped (needs root; ZAVO_TEST_DPKG=0 skips it)"
  exit 0
fi
if dpkg-query -W -f='${Status}' zavo 2>/dev/null | grep -q 'install ok installed'; then
  say "dpkg -i skipped: a zavo package is installed already"
  exit 0
fi
installed_by_us=1
# Slim images keep manual pages and docs out of every package; not ours.
dpkg -i --path-include='/usr/share/man/man1/zavo*' --path-include='/usr/share/man/man1/plavik7*' \
  --path-include='/usr/share/doc/zavo/*' "$deb" >/dev/null || fail "dpkg -i $(basename "$deb")"
[ "$(command -v zavo)" = /usr/bin/zavo ] || fail "zavo is not /usr/bin/zavo after dpkg -i"
out=$(cd "$work" && run /usr/bin/zavo --headless --duration 1 --settings "$work/zavo.ini" 2>&1) ||
  fail "/usr/bin/zavo --headless: $out"
grep -q "/usr/share/zavo/demo/demo.wrl" <<<"$out" || fail "the packaged zavo did not take /usr/share/zavo: $out"
[ "$(man -w zavo)" = /usr/share/man/man1/zavo.1.gz ] || fail "man -w zavo: $(man -w zavo 2>&1)"
(cd "$work" && /usr/bin/python3 -c "import zavo; assert zavo.__file__.startswith('/usr/lib/python3/dist-packages/')") ||
  fail "python3 does not find the packaged zavo package"
check_core /usr
say "the package installs; zavo --headless and man -w zavo work from /usr"
dpkg -r zavo >/dev/null || fail "dpkg -r zavo"
installed_by_us=0
[ ! -e /usr/bin/zavo ] || fail "/usr/bin/zavo is left after dpkg -r"
say "the package removes cleanly"
