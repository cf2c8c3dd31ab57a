#!/usr/bin/env bash
# Sets up the machine, builds, and runs the simulator on the bundled demo world.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export ZAVO_HOME="$PWD/data"
if [ -x build/shell/zavo ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/shell/zavo "$@"
elif [ -x build/shell/zavo ]; then
  echo "No display: running the headless simulator for 20 s on the demo world."
  exec build/shell/zavo --headless --duration 20 --throttle 0.5 "$@"
else
  echo "The simulator is not built yet; showing the bundled vehicle definition:"
  cat data/vehicles/default.def 2>/dev/null || ls data
fi
