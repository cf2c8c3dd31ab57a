#!/usr/bin/env bash
# Runs the standard headless runs on the demo world with two simulators and
# compares their run logs byte for byte; prints both Metrics lines of each run.
#   bench/headless_log_compare.sh OLD_ZAVO NEW_ZAVO
# Runs: a 60 s weave at half throttle, a start from standing on full throttle,
# a standing car, and a study's run (1 s, throttle 0.5, steer 0.05).
set -euo pipefail
cd "$(dirname "$0")/.."
old=$1
new=$2
export ZAVO_HOME="$PWD/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "time,steer,pedal,buttons"
  for t in $(seq 0 20 40); do
    echo "$t,0.2,-0.5,0"
    echo "$((t + 10)),-0.2,-0.5,0"
  done
} > "$work/weave.csv"

runs=(
  "weave|--duration 60 --input $work/weave.csv"
  "start|--duration 10 --throttle 1"
  "standing|--duration 5"
  "study|--duration 1 --throttle 0.5 --steer 0.05"
)
status=0
for run in "${runs[@]}"; do
  name=${run%%|*}
  args=${run#*|}
  for which in old new; do
    zavo=${!which}
    # shellcheck disable=SC2086
    "$zavo" --headless --settings "$work/zavo.ini" --world "$ZAVO_HOME/demo/demo.wrl" \
      --vehicle "$ZAVO_HOME/vehicles/default.def" $args --quiet --metrics \
      --log "$work/$name-$which.csv" > "$work/$name-$which.out"
  done
  if cmp -s "$work/$name-old.csv" "$work/$name-new.csv"; then
    echo "$name: logs identical ($(wc -l < "$work/$name-new.csv") lines)"
  else
    echo "$name: LOGS DIFFER"
    status=1
  fi
  echo "  old: $(cat "$work/$name-old.out")"
  echo "  new: $(cat "$work/$name-new.out")"
done
exit $status
