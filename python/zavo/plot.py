"""``python3 -m zavo plot RUN.csv [-o RUN.png] [--columns A,B] [--partial]``: one figure of a run.

Path on the map coloured by speed; speed and engine speed over time; the four
steer angles; the suspension travel and the speeds of the four wheels; and,
with ``--columns``, any other columns. PNG, SVG or PDF by the output's extension.
"""

from __future__ import annotations

import argparse
import sys
import warnings
from pathlib import Path

from zavo.errors import ZavoError
from zavo.runlog import COLUMNS, IncompleteLogWarning, RunLog, read_log

WHEELS = ("right front", "left front", "right rear", "left rear")


def _derivative(np, t, values, unwrap=False):
    if len(t) < 2:
        return np.zeros(len(t))
    v = np.unwrap(values) if unwrap else values
    return np.gradient(v, t)


class _Segments:
    """The runs of rows between resets (where time goes back): derivatives are taken
    within each, and lines are broken between them."""

    def __init__(self, np, t):
        self.np = np
        self.t = t
        self.starts = np.flatnonzero(np.diff(t) < 0) + 1

    def derivative(self, values, unwrap=False):
        np = self.np
        parts = [_derivative(np, t, v, unwrap) for t, v in
                 zip(np.split(self.t, self.starts), np.split(values, self.starts))]
        return np.concatenate(parts) if parts else np.zeros(0)

    def broken(self, values):
        """values with a NaN before each reset, so a line is not drawn across it."""
        return self.np.insert(self.np.asarray(values, dtype=float), self.starts, self.np.nan)


def plot_run(log: RunLog, output, columns: tuple[str, ...] = (), title: str | None = None):
    """Draws the figure of a run log into the file output (its extension picks the format)."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
    except ImportError:
        raise ImportError("plotting needs matplotlib and numpy "
                          "(Debian packages python3-matplotlib, python3-numpy)") from None
    for name in columns:
        log[name]  # a clear KeyError for an unknown column
    t = np.asarray(log.time, dtype=float)
    # Rows where the simulator reset the car (time went back) start a new segment.
    seg = _Segments(np, t)
    x, y, z = (np.asarray(log[c], dtype=float) for c in ("X", "Y", "Z"))
    vx, vy, vz = (seg.derivative(c) for c in (x, y, z))
    speed = np.sqrt(vx ** 2 + vy ** 2 + vz ** 2)
    tb = seg.broken(t)

    rows = 3 + (1 if columns else 0)
    fig, axes = plt.subplots(rows, 2, figsize=(13, 4 * rows), squeeze=False)
    fig.suptitle(title or (str(log.path.name) if log.path else "run"))

    ax = axes[0][0]
    if len(t):
        points = ax.scatter(y, x, c=speed, s=3, cmap="viridis")
        fig.colorbar(points, ax=ax, label="speed (m/s)")
        ax.plot(y[:1], x[:1], "k>", label="start")
        ax.legend(loc="best")
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel("Y (m)")
    ax.set_ylabel("X (m)")
    ax.set_title("path")

    ax = axes[0][1]
    ax.plot(tb, seg.broken(speed), color="tab:blue", label="speed")
    ax.set_xlabel("time (s)")
    ax.set_ylabel("speed (m/s)", color="tab:blue")
    twin = ax.twinx()
    twin.plot(tb, seg.broken(speed * 100), color="tab:red", alpha=0.6, label="engine speed")
    twin.set_ylabel("engine speed (speed × 100)", color="tab:red")
    ax.set_title("speed and engine speed")

    def wheel_plot(ax, prefix, transform, label, title_text):
        for k, wheel in enumerate(WHEELS):
            ax.plot(tb, seg.broken(transform(np.asarray(log[f"{prefix}_{k}"], dtype=float))),
                    label=f"{k} {wheel}")
        ax.set_xlabel("time (s)")
        ax.set_ylabel(label)
        ax.set_title(title_text)
        ax.legend(loc="best", fontsize="small")

    wheel_plot(axes[1][0], "Steer", lambda v: np.degrees(v), "steer angle (deg)", "steer angles")
    wheel_plot(axes[1][1], "Susp", lambda v: v, "deflection (m, + up)", "suspension travel")
    wheel_plot(axes[2][0], "Wheel", lambda v: seg.derivative(v, unwrap=True),
               "wheel speed (rad/s)", "wheel speeds")
    wheel_plot(axes[2][1], "SuspForce", lambda v: v, "force (N)", "suspension force (Z)")
    if columns:
        ax = axes[3][0]
        for name in columns:
            ax.plot(tb, seg.broken(log[name]), label=name)
        ax.set_xlabel("time (s)")
        ax.set_title("columns")
        ax.legend(loc="best", fontsize="small")
        axes[3][1].axis("off")
    fig.tight_layout()
    fig.savefig(output)
    plt.close(fig)
    return Path(output)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m zavo plot",
                                     description="Chart a run log of the zavo simulator.")
    parser.add_argument("log", help="run log (CSV) written by the simulator")
    parser.add_argument("-o", "--output", help="image file (.png, .svg, .pdf; default: LOG.png)")
    parser.add_argument("--columns", default="",
                        help=f"comma-separated extra columns to chart: {', '.join(COLUMNS)}")
    parser.add_argument("--partial", action="store_true",
                        help="chart the complete rows of a log that was cut or is still being "
                        "written")
    args = parser.parse_args(argv)
    output = Path(args.output) if args.output else Path(args.log).with_suffix(".png")
    columns = tuple(c.strip() for c in args.columns.split(",") if c.strip())
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", IncompleteLogWarning)
            log = read_log(args.log, partial=args.partial)
        for w in caught:
            print(f"zavo plot: {w.message}", file=sys.stderr)
        plot_run(log, output, columns)
    except (ZavoError, KeyError, ImportError) as e:
        print(f"zavo plot: {e.args[0] if isinstance(e, KeyError) else e}", file=sys.stderr)
        return 1
    except OSError as e:  # the image cannot be written there
        print(f"zavo plot: cannot write {output}: {e.strerror or e}", file=sys.stderr)
        return 1
    except ValueError as e:  # matplotlib: an extension it cannot write
        print(f"zavo plot: {e}", file=sys.stderr)
        return 1
    print(f"wrote {output}")
    return 0
