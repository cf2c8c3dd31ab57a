#!/usr/bin/env python3
"""Lock-step steps per second through zavo.Simulator, next to the C++ client.

    PYTHONPATH=python python3 bench/python_lockstep_bench.py [--steps N] [--subplug N]
        [--client build/bench/lockstep_client_bench]

Both drive the same headless simulator with the same reads and writes; the
figures exclude the simulator's start. Target: at least 5000 steps/s at the
default subplug (10), within a factor of 2 of the C++ client.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))

import zavo  # noqa: E402


def python_rate(steps: int, subplug: int, settings: Path) -> float:
    with zavo.Simulator(subplug=subplug, settings=settings) as sim:
        sim.step(throttle=0.3, steer=0.02)
        start = time.perf_counter()
        for _ in range(steps):
            sim.step(throttle=0.3, steer=0.02)
        elapsed = time.perf_counter() - start
    return steps / elapsed


def client_rate(client: Path, steps: int, subplug: int) -> float | None:
    done = subprocess.run([str(client), str(zavo.find_simulator()), str(steps), str(subplug)],
                          capture_output=True, text=True, timeout=600)
    m = re.search(r"([\d.]+) steps/s", done.stdout)
    if done.returncode != 0 or not m:
        print(f"c_client failed: {done.stderr.strip() or done.stdout.strip()}", file=sys.stderr)
        return None
    return float(m.group(1))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--steps", type=int, default=20000)
    parser.add_argument("--subplug", type=int, default=10)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each; the best counts")
    parser.add_argument("--client", default=str(ROOT / "build" / "bench" / "lockstep_client_bench"))
    args = parser.parse_args()
    os.environ.setdefault("ZAVO_HOME", str(ROOT / "data"))
    client = Path(args.client)
    with tempfile.TemporaryDirectory() as tmp:
        settings = Path(tmp) / "zavo.ini"
        os.environ["ZAVO_SETTINGS"] = str(settings)
        py = max(python_rate(args.steps, args.subplug, settings) for _ in range(args.repeat))
        print(f"python: {py:.0f} steps/s through zavo.Simulator (subplug {args.subplug}, "
              f"best of {args.repeat} x {args.steps}; target >= 5000)")
        if client.is_file():
            c = [client_rate(client, args.steps, args.subplug) for _ in range(args.repeat)]
            c = [r for r in c if r]
            if c:
                best = max(c)
                print(f"c_client: {best:.0f} steps/s; python / c_client = {py / best:.2f} "
                      f"(target >= 0.5)")
        else:
            print(f"c_client: {client} not built (cmake --build build --target "
                  "lockstep_client_bench)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
