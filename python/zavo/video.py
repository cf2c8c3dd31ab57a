"""``python3 -m zavo video LOG``: a run log as a video, through ``zavo-view --replay --video``.

LOG is a run log (a Python run's ``log=`` file, ``zavo --headless --log``, the window's logging)
or a study's run folder, whose ``log.csv`` is taken. The world and the car come from
``--world``/``--vehicle``, else from the ``command.json`` beside the log (study runs), else
zavo-view's own default (the bundled demo world).
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

from zavo._binary import SimulatorNotFound, find_simulator


class VideoError(Exception):
    """The video cannot be made; the text says why and what to do."""


def find_viewer() -> Path:
    """``$ZAVO_VIEW``, then ``zavo-view`` beside the simulator, on PATH, or in the tree's build."""
    env = os.environ.get("ZAVO_VIEW")
    if env:
        if Path(env).is_file() and os.access(env, os.X_OK):
            return Path(env)
        raise VideoError(f"ZAVO_VIEW names {env!r}, which is not an executable file")
    candidates = []
    try:
        simulator = find_simulator()
        candidates += [simulator.parent / "zavo-view", simulator.parent.parent / "view" / "zavo-view"]
    except SimulatorNotFound:
        pass
    found = shutil.which("zavo-view")
    if found:
        candidates.append(Path(found))
    candidates.append(Path(__file__).resolve().parents[2] / "build" / "view" / "zavo-view")
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    raise VideoError("cannot find the zavo-view program: set ZAVO_VIEW, put zavo-view on PATH, "
                     "or build the source tree into build/")


def run_of(log: Path) -> tuple[Path, dict]:
    """The log file, and the world and car of the run that wrote it (from command.json)."""
    if log.is_dir():
        if not (log / "log.csv").is_file():
            raise VideoError(f"{log} holds no log.csv: a study keeps its runs' logs with "
                             "run.log = true")
        log = log / "log.csv"
    if not log.is_file():
        raise VideoError(f"{log}: no such run log")
    found: dict = {}
    command = log.parent / "command.json"
    if command.is_file():
        try:
            args = json.loads(command.read_text(encoding="utf-8")).get("args", [])
        except (OSError, ValueError, AttributeError):
            args = []
        for flag, key in (("--world", "world"), ("--vehicle-index", "vehicle")):
            if flag in args and args.index(flag) + 1 < len(args):
                value = args[args.index(flag) + 1]
                # A relative world is relative to the run's folder.
                found[key] = str(log.parent / value) if key == "world" else value
    return log, found


def command(log: Path, out: Path | None = None, world=None, vehicle=None, fps=None,
            size=None) -> list[str]:
    """The zavo-view command that writes the video of a run log."""
    log, run = run_of(Path(log))
    out = Path(out) if out is not None else log.with_suffix(".mp4")
    cmd = [str(find_viewer()), "--replay", str(log), "--video", str(out)]
    world = world if world is not None else run.get("world")
    if world is not None:
        cmd += ["--world", str(world)]
    vehicle = vehicle if vehicle is not None else run.get("vehicle")
    if vehicle is not None:
        cmd += ["--vehicle", str(vehicle)]
    if fps is not None:
        cmd += ["--fps", str(fps)]
    if size is not None:
        cmd += ["--size", str(size)]
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        # Drawing needs a display: a virtual one without a screen.
        xvfb = shutil.which("xvfb-run")
        if xvfb is None:
            raise VideoError("no display to draw on (DISPLAY is not set) and no xvfb-run; "
                             "install xvfb or run under a desktop session")
        cmd = [xvfb, "-a", "-s", "-screen 0 1280x1024x24", *cmd]
    return cmd


def main(argv: list[str]) -> int:
    p = argparse.ArgumentParser(
        prog="python3 -m zavo video",
        description="Writes the video of a run log (or a study run's folder) in its world, in "
                    "simulated time, through zavo-view and ffmpeg.")
    p.add_argument("log", type=Path, help="run log (CSV) or a study's run folder")
    p.add_argument("-o", "--out", type=Path,
                   help="video file: .mp4, .mkv, .mov or .webm (default: the log's name, .mp4)")
    p.add_argument("--world", help="world of the run (default: the run's own, else the demo)")
    p.add_argument("--vehicle", type=int, help="car CARn of the world (default: the run's)")
    p.add_argument("--fps", type=float, help="frames per second (default 30)")
    p.add_argument("--size", help="WIDTHxHEIGHT (default 1280x720)")
    a = p.parse_args(argv)
    try:
        cmd = command(a.log, a.out, a.world, a.vehicle, a.fps, a.size)
    except VideoError as e:
        print(f"zavo video: {e}", file=sys.stderr)
        return 1
    return subprocess.call(cmd)
