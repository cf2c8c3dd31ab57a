#!/usr/bin/env python3
"""Start-up of the headless simulator against the floor of a bare core tool, paired: a
run of one 4 ms step on the demo world (zavo --headless --duration 0.004) and
`zavo-vehicle check` of the default vehicle, in turns, each process's own CPU time from
the kernel (wait4); with --old ZAVO a previous build's simulator takes its turn too.

Usage: /usr/bin/python3 bench/startup_bench.py [--zavo build/shell/zavo]
           [--vehicle-tool build/model/zavo-vehicle] [--old OLD_ZAVO] [--runs 200]
           [--instructions]
Prints medians per process and the median of the pairwise ratios (target: the
simulator within 1.3x the core tool); --instructions adds instruction counts from
valgrind's callgrind, which do not depend on the machine's load.
"""

from __future__ import annotations

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

TREE = Path(__file__).resolve().parents[1]
WORLD = TREE / "data" / "demo" / "demo.wrl"
VEHICLE = TREE / "data" / "vehicles" / "default.def"


def cpu_of(args: list[str]) -> float:
    """CPU seconds (user + system) of one run of args, its output thrown away."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        pid = os.posix_spawn(args[0], args, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    finally:
        os.close(null)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"startup_bench: {' '.join(args)} failed")
    return usage.ru_utime + usage.ru_stime


def instructions(args: list[str]) -> int | None:
    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.run(["valgrind", "--tool=callgrind",
                               f"--callgrind-out-file={tmp}/out", *args],
                              capture_output=True, text=True)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    return int(m.group(1)) if m else None


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--zavo", default=str(TREE / "build" / "shell" / "zavo"))
    p.add_argument("--vehicle-tool", default=str(TREE / "build" / "model" / "zavo-vehicle"))
    p.add_argument("--old", help="a previous build's zavo, run in the same turns")
    p.add_argument("--runs", type=int, default=200)
    p.add_argument("--instructions", action="store_true")
    a = p.parse_args()
    work = Path(tempfile.mkdtemp(prefix="zavo-startup-bench-"))

    def headless(zavo: str) -> list[str]:
        return [str(Path(zavo).resolve()), "--headless", "--duration", "0.004", "--world",
                str(WORLD), "--vehicle", str(VEHICLE), "--settings", str(work / "zavo.ini"),
                "--quiet"]

    commands = {"zavo --headless": headless(a.zavo),
                "zavo-vehicle check": [str(Path(a.vehicle_tool).resolve()), "check", str(VEHICLE)]}
    if a.old:
        commands["previous zavo --headless"] = headless(a.old)
    for args in commands.values():  # warm-up: files in the page cache
        cpu_of(args)
    cpu: dict[str, list[float]] = {name: [] for name in commands}
    for _ in range(a.runs):
        for name, args in commands.items():
            cpu[name].append(cpu_of(args))
    print(f"CPU per process, median of {a.runs} runs in turns:")
    for name, values in cpu.items():
        print(f"  {name:26s} {statistics.median(values) * 1000:6.2f} ms")
    floor = cpu["zavo-vehicle check"]

    def ratio(name: str) -> float:
        pairs = [x / y for x, y in zip(cpu[name], floor) if y > 0]
        return statistics.median(pairs) if pairs else float("nan")

    print(f"  zavo --headless / zavo-vehicle check: {ratio('zavo --headless'):.2f}x "
          "(median of the pairs; target <= 1.3x)")
    if a.old:
        print(f"  previous / zavo-vehicle check:        {ratio('previous zavo --headless'):.2f}x")
    if a.instructions:
        print("instructions (callgrind):")
        for name, args in commands.items():
            n = instructions(args)
            print(f"  {name:26s} " + (f"{n / 1e6:6.1f} M" if n else "valgrind not found"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
