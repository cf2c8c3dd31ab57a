#!/usr/bin/env python3
"""Plots a lap written by pid_lap.py: the standard run figure (as `python3 -m
zavo plot`) with height, pitch and roll added, and prints a table of positions,
steer angles and a suspension force. The lane error itself is not in the log;
pid_lap.py prints its figures.

    PYTHONPATH=python python3 examples/plot_lap.py lap.csv -o lap.png
"""

from __future__ import annotations

import argparse
import sys

import zavo
from zavo.plot import plot_run


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Plot a run log of the PID lap.")
    parser.add_argument("log", help="run log written by pid_lap.py --log")
    parser.add_argument("-o", "--output", default="lap.png", help="image (.png or .svg)")
    args = parser.parse_args(argv)
    log = zavo.read_log(args.log)
    print(f"{len(log)} rows, {float(log.time[-1]):.2f} s")
    plot_run(log, args.output, columns=("Z", "pitch", "roll"), title="PID lap of the demo loop")
    df = log.to_pandas()
    print(df[["X", "Y", "Z", "Steer_0", "Steer_1", "SuspForce_0"]].describe().round(3))
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
