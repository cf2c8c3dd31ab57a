#!/usr/bin/env bash
# Rebuilds the demo scene (demo.pvk) and its world (demo.wrl), the simulator's
# default scenery:
#   data/demo/rebuild.sh [BUILD_DIR]      (default BUILD_DIR: build)
# The world refers to the object library as "../library/", relative to its own
# folder, so it works wherever the data folder is installed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" -j2 --target make_demo_scene plavik7

cd "$here"
"$build/scene_generator/tools/make_demo_scene" demo.pvk --library ../library/
"$build/scene_generator/plavik7" --export demo.pvk demo.wrl --library ../library/
echo "rebuild.sh: wrote $here/demo.pvk and $here/demo.wrl"
