#!/usr/bin/env bash
# Real-time factor of the whole headless simulator process: 600 simulated
# seconds on the bundled demo world with half throttle and a slow weave.
# Usage: bench/headless_rtf.sh [path/to/zavo]   (default build/shell/zavo)
set -euo pipefail
cd "$(dirname "$0")/.."
ZAVO=${1:-build/shell/zavo}
if [ ! -x "$ZAVO" ]; then
  echo "headless_rtf: $ZAVO is not built (cmake --build build --target zavo)" >&2
  exit 1
fi
export ZAVO_HOME="$PWD/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Inputs: throttle, then a weave every 20 s.
{
  echo "time,steer,pedal,buttons"
  for t in $(seq 0 20 580); do
    echo "$t,0.2,-0.5,0"
    echo "$((t + 10)),-0.2,-0.5,0"
  done
} > "$work/inputs.csv"

# Wall-clock and CPU seconds of the whole process (a loaded machine inflates the wall time).
TIMEFORMAT="%R %U %S"
times=$( { time "$ZAVO" --headless --settings "$work/zavo.ini" --world "$ZAVO_HOME/demo/demo.wrl" \
  --vehicle "$ZAVO_HOME/vehicles/default.def" --duration 600 --input "$work/inputs.csv" \
  --quiet; } 2>&1 )
read -r wall user sys <<<"$(echo "$times" | tail -1)"
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
  cpu = u + s;
  printf "headless_rtf: 600 s simulated; wall %.3f s -> real-time factor %.0fx; CPU %.3f s -> %.0fx (target >= 1000x)\n", w, 600 / w, cpu, (cpu > 0 ? 600 / cpu : 0)
}'
