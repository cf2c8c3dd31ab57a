"""Figures of one run, computed from its run log and the world's road."""

from __future__ import annotations

import math
import re
from functools import lru_cache

METRICS = [
    "distance_m",          # path length in the horizontal plane (reset jumps left out)
    "top_speed_mps",       # largest horizontal speed
    "peak_lat_acc_mps2",   # largest |lateral acceleration| in the vehicle's heading frame
    "peak_lon_acc_mps2",   # largest |longitudinal acceleration|
    "max_road_offset_m",   # largest horizontal distance from the road's centre line
    "resets",              # jumps of the vehicle back to its start pose
    "sim_s",               # simulated seconds
    "wall_s",              # wall-clock seconds of the simulator process
]

SAMPLE_S = 0.1         # figures come from positions this far apart (the log has 3 decimals)
RESET_SPEED = 150.0    # m/s: a faster jump between samples is a reset, not motion


class LogError(ValueError):
    pass


def read_track(path: str, dt: float) -> tuple[list[float], list[float], list[float], list[float], int]:
    """Time, X, Y and yaw of every SAMPLE_S seconds' worth of rows of a run log (the rows
    0, stride, 2 stride ... and the last), and its number of rows. The simulator's
    --metrics samples the same rows."""
    data = open(path, "rb").read()
    header_end = data.find(b"\r")
    if not data.startswith(b"Time,") or header_end < 0:
        raise LogError(f"{path} is not a run log")
    lines = data[header_end + 1:].split(b"\n")
    if lines[-1] == b"":
        lines.pop()  # the last row's line end
    rows = len(lines)
    t, x, y, yaw = [], [], [], []
    if rows == 0:
        return t, x, y, yaw, 0
    stride = max(1, round(SAMPLE_S / dt))
    picked = list(range(0, rows, stride))
    if picked[-1] != rows - 1:
        picked.append(rows - 1)
    for i in picked:
        parts = lines[i].split(b",", 7)
        try:
            t.append(float(parts[0]))
            x.append(float(parts[1]))
            y.append(float(parts[2]))
            yaw.append(float(parts[6]))
        except (ValueError, IndexError):
            raise LogError(f"{path}: malformed row {i + 1}") from None
    return t, x, y, yaw, rows


def from_output(stdout: str) -> dict[str, float]:
    """The figures of METRICS (all but wall_s) from the simulator's "Metrics ..." line."""
    for line in reversed(stdout.splitlines()):
        if line.startswith("Metrics "):
            break
    else:
        raise LogError("the simulator printed no Metrics line")
    values = dict(item.partition("=")[::2] for item in line.split()[1:])
    try:
        out: dict[str, float] = {name: float(values[name]) for name in METRICS[:5]}
        out["resets"] = int(values["resets"])
        out["sim_s"] = round(float(values["sim_s"]), 9)
    except (KeyError, ValueError):
        raise LogError(f"the simulator's Metrics line is malformed: {line!r}") from None
    return out


@lru_cache(maxsize=16)
def road_centre(world: str) -> tuple[tuple[float, float, float, float], ...]:
    """Centre-line segments (x0, y0, x1, y1) in model coordinates of the world's road."""
    try:
        text = open(world, "rb").read().decode("latin-1")
    except OSError:
        return ()
    start = text.find("DEF ROAD")
    if start < 0:
        return ()
    m = re.compile(r"point\s*\[").search(text, start)
    if not m:
        return ()
    node = text[start:m.start()]
    tx = ty = tz = 0.0
    sx = sy = sz = 1.0
    if t := re.search(r"translation\s+(\S+)\s+(\S+)\s+(\S+)", node):
        tx, ty, tz = (float(v) for v in t.groups())
    if s := re.search(r"scale\s+(\S+)\s+(\S+)\s+(\S+)", node):
        sx, sy, sz = (float(v) for v in s.groups())
    end = text.find("]", m.end())
    numbers = re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", text[m.end():end])
    values = [float(v) for v in numbers]
    # Model X = VRML z, model Y = VRML x.
    points = [(values[i + 2] * sz + tz, values[i] * sx + tx) for i in range(0, len(values) - 2, 3)]
    mids = [((points[i][0] + points[i + 1][0]) / 2, (points[i][1] + points[i + 1][1]) / 2)
            for i in range(0, len(points) - 1, 2)]
    return tuple((a[0], a[1], b[0], b[1]) for a, b in zip(mids, mids[1:]))


class _SegmentGrid:
    """Segments bucketed by cell, for the nearest-segment distance near a point."""

    CELL = 10.0

    def __init__(self, segments):
        self.segments = segments
        self.cells: dict[tuple[int, int], list[int]] = {}
        for n, (x0, y0, x1, y1) in enumerate(segments):
            for cx in range(math.floor(min(x0, x1) / self.CELL) - 1, math.floor(max(x0, x1) / self.CELL) + 2):
                for cy in range(math.floor(min(y0, y1) / self.CELL) - 1, math.floor(max(y0, y1) / self.CELL) + 2):
                    self.cells.setdefault((cx, cy), []).append(n)

    @staticmethod
    def _distance(px, py, seg):
        x0, y0, x1, y1 = seg
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        u = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
        return math.hypot(px - x0 - u * dx, py - y0 - u * dy)

    def distances(self, xs: list[float], ys: list[float]) -> list[float]:
        """Distance of each point from the nearest segment (numpy when installed)."""
        try:
            import numpy as np
        except ImportError:
            return [self.distance(px, py) for px, py in zip(xs, ys)]
        seg = np.asarray(self.segments, dtype=float)
        x0, y0 = seg[:, 0][None, :], seg[:, 1][None, :]
        dx, dy = seg[:, 2][None, :] - x0, seg[:, 3][None, :] - y0
        length2 = dx * dx + dy * dy
        px, py = np.asarray(xs, dtype=float)[:, None], np.asarray(ys, dtype=float)[:, None]
        with np.errstate(invalid="ignore", divide="ignore"):
            u = np.where(length2 > 0, ((px - x0) * dx + (py - y0) * dy) / length2, 0.0)
        u = np.clip(u, 0.0, 1.0)
        return np.hypot(px - x0 - u * dx, py - y0 - u * dy).min(axis=1).tolist()

    def distance(self, px: float, py: float) -> float:
        near = self.cells.get((math.floor(px / self.CELL), math.floor(py / self.CELL)))
        candidates = near if near else range(len(self.segments))
        best = min(self._distance(px, py, self.segments[n]) for n in candidates)
        # Beyond a cell from every listed segment another one may be nearer.
        if near and best > self.CELL:
            best = min(self._distance(px, py, s) for s in self.segments)
        return best


@lru_cache(maxsize=16)
def _grid(world: str) -> _SegmentGrid | None:
    segments = road_centre(world)
    return _SegmentGrid(segments) if segments else None


def compute(log_path: str, world: str, dt: float) -> dict[str, float]:
    """The figures of METRICS (all but wall_s) of one run log."""
    t, x, y, yaw, rows = read_track(log_path, dt)
    # One row per substep (a reset restarts the log's clock, not the run's).
    out = {"distance_m": 0.0, "top_speed_mps": 0.0, "peak_lat_acc_mps2": 0.0,
           "peak_lon_acc_mps2": 0.0, "max_road_offset_m": float("nan"), "resets": 0,
           "sim_s": round(rows * dt, 9)}
    n = len(t)
    # Velocity between consecutive samples; a reset breaks the track into pieces.
    vel: list[tuple[float, float, float] | None] = []
    for i in range(1, n):
        h = t[i] - t[i - 1]
        dx, dy = x[i] - x[i - 1], y[i] - y[i - 1]
        step = math.hypot(dx, dy)
        # A reset puts the vehicle back at its start and its clock back to zero.
        if h < 0 or (h > 0 and step / h > RESET_SPEED):
            out["resets"] += 1
            vel.append(None)
            continue
        if h == 0:
            vel.append(None)
            continue
        out["distance_m"] += step
        vel.append((dx / h, dy / h, (t[i] + t[i - 1]) / 2))
    for i in range(1, len(vel) - 1):
        a, b = vel[i - 1], vel[i + 1]
        if a is None or b is None or vel[i] is None:
            continue
        # Central differences over two samples keep the 1 mm rounding of the log small.
        vx, vy = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        out["top_speed_mps"] = max(out["top_speed_mps"], math.hypot(vx, vy))
        h = b[2] - a[2]
        if h <= 0:
            continue
        ax, ay = (b[0] - a[0]) / h, (b[1] - a[1]) / h
        c, s = math.cos(yaw[i]), math.sin(yaw[i])
        out["peak_lon_acc_mps2"] = max(out["peak_lon_acc_mps2"], abs(ax * c + ay * s))
        out["peak_lat_acc_mps2"] = max(out["peak_lat_acc_mps2"], abs(-ax * s + ay * c))
    if n == 2 and vel[0] is not None:
        out["top_speed_mps"] = math.hypot(vel[0][0], vel[0][1])
    grid = _grid(world)
    if grid is not None and n:
        out["max_road_offset_m"] = max(grid.distances(x, y))
    return out
