"""``python3 -m zavo sweep plot DIR -x KEY -y METRIC``: a first look at a study."""

from __future__ import annotations

import argparse
import sys
from collections import defaultdict
from pathlib import Path

from zavo.study import runner, summary


def _order(label: tuple) -> tuple:
    def key(value: str):
        try:
            return (0, float(value), "")
        except ValueError:
            return (1, 0.0, value)
    return tuple(key(v) for v in label)


def main(argv: list[str]) -> int:
    p = argparse.ArgumentParser(prog="python3 -m zavo sweep plot")
    p.add_argument("dir")
    p.add_argument("-x", required=True, help="varied key for the x axis (e.g. run.throttle)")
    p.add_argument("-y", required=True, help="figure of summary.csv (e.g. top_speed_mps)")
    p.add_argument("-o", "--output", help="image file (.png, .svg, .pdf); "
                   "default DIR/plot-Y-vs-X.png")
    p.add_argument("--colour", "--color", dest="colour",
                   help="colour the points by this column (a value or figure) with a colour "
                        "scale, instead of one series per combination of the other keys")
    args = p.parse_args(argv)
    out = Path(args.dir)
    try:
        plan = runner.load_plan(out)
        if not (out / "summary.csv").exists():
            summary.collect(out, plan)
        rows = summary.read(out)
    except (OSError, ValueError) as e:
        print(f"zavo sweep plot: {e}", file=sys.stderr)
        return 2
    columns = list(rows[0]) if rows else []
    for name, flag in ((args.x, "-x"), (args.y, "-y"), (args.colour, "--colour")):
        if name is not None and name not in columns:
            print(f"zavo sweep plot: {flag} {name!r} is not a column of summary.csv; "
                  f"columns: {', '.join(columns)}", file=sys.stderr)
            return 2
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("zavo sweep plot: needs matplotlib (Debian package python3-matplotlib)",
              file=sys.stderr)
        return 2
    others = [k for k in plan["keys"] if k != args.x] if args.colour is None else []
    series: dict[tuple, list[tuple[float, float]]] = defaultdict(list)
    shades: list[float] = []
    for row in rows:
        if row["status"] != "ok":
            continue
        try:
            x, y = float(row[args.x]), float(row[args.y])
            shade = float(row[args.colour]) if args.colour else 0.0
        except ValueError:
            continue
        series[tuple(row[k] for k in others)].append((x, y))
        shades.append(shade)
    fig, ax = plt.subplots(figsize=(8, 5))
    if args.colour:
        (points,) = series.values() if series else ([],)
        dots = ax.scatter([pt[0] for pt in points], [pt[1] for pt in points], c=shades, s=12,
                          cmap="viridis")
        fig.colorbar(dots, ax=ax, label=args.colour)
        series = {}
    # Few distinct x values per series: lines; random draws: scatter. Legends in the
    # order of the values, as numbers where they are numbers.
    for label, points in sorted(series.items(), key=lambda item: _order(item[0])):
        points.sort()
        xs, ys = [pt[0] for pt in points], [pt[1] for pt in points]
        name = ", ".join(f"{k}={v}" for k, v in zip(others, label)) or None
        if len(set(xs)) == len(xs) and len(series) <= 12:
            ax.plot(xs, ys, marker="o", label=name)
        else:
            ax.scatter(xs, ys, s=12, label=name if len(series) <= 12 else None)
    ax.set_xlabel(args.x)
    ax.set_ylabel(args.y)
    ax.set_title(plan["name"])
    ax.grid(True, alpha=0.3)
    if 1 < len(series) <= 12:
        ax.legend(fontsize="small")
    target = Path(args.output) if args.output else out / f"plot-{args.y}-vs-{args.x}.png"
    fig.tight_layout()
    fig.savefig(target)
    print(f"plot written to {target}")
    return 0
