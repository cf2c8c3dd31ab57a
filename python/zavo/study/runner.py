"""One run of a study: its folder, the simulator process, its figures and status.

A run's folder ``DIR/runs/NNNNN/`` holds ``params.json`` (what varies), ``vehicle.def``
(the definition it ran with), ``inputs.csv`` (a copy, when it has an input file),
``command.json`` (the simulator's arguments, relative to the folder), ``log.csv``,
``stdout.txt`` (its last line "Metrics ..." holds the run's figures), ``stderr.txt`` and
``status.json``; ``log.csv`` too when the study sets ``run.log = true``. It is built under a temporary name
and renamed into place when complete, so a folder under its final name is finished.
"""

from __future__ import annotations

import functools
import json
import os
import select
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Any

from zavo.study import metrics
from zavo.study.studyfile import Study
from zavo.study.vehicle_def import Definition

STUDY_FILE = "study.json"
SIMULATOR_TIMEOUT_MARGIN = 600.0  # seconds a run may take beyond its simulated time


def run_name(index: int) -> str:
    return f"{index:05d}"


def write_atomic(path: Path, text: str) -> None:
    """Writes through a temporary name, so readers see the old file or the whole new one.

    No fsync: after a crash a status file that did not reach the disk reads as invalid
    and its run is simply run again."""
    tmp = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def save_plan(study: Study, out: Path, simulator: str) -> dict[str, Any]:
    """Writes DIR/study.json, the plan every engine and worker runs from.

    A folder that holds another study is refused, so a resume never mixes two studies."""
    plan = {
        "name": study.name,
        "study_file": str(study.path),
        "keys": study.keys,
        "base": study.base,
        "vehicle": study.vehicle,
        "runs": study.runs,
        "simulator": simulator,
    }
    target = out / STUDY_FILE
    if target.exists():
        old = json.loads(target.read_text(encoding="utf-8"))
        if {k: old.get(k) for k in ("keys", "base", "vehicle", "runs")} != \
                {k: plan[k] for k in ("keys", "base", "vehicle", "runs")}:
            raise ValueError(f"{out} holds the runs of another study (or of an earlier version "
                             "of this one); give a new --out folder")
        old["simulator"] = simulator
        plan = old
    (out / "runs").mkdir(parents=True, exist_ok=True)
    write_atomic(target, json.dumps(plan, indent=1))
    return plan


def load_plan(out: Path) -> dict[str, Any]:
    try:
        return json.loads((out / STUDY_FILE).read_text(encoding="utf-8"))
    except FileNotFoundError:
        raise ValueError(f"{out} is not a study folder (no {STUDY_FILE})") from None


def read_status(out: Path, index: int) -> dict[str, Any] | None:
    try:
        return json.loads((out / "runs" / run_name(index) / "status.json").read_text("utf-8"))
    except (FileNotFoundError, NotADirectoryError, json.JSONDecodeError):
        return None


def pending(out: Path, plan: dict[str, Any]) -> list[int]:
    """Runs without a successful status: never run, unfinished or failed."""
    todo = []
    for i in range(len(plan["runs"])):
        status = read_status(out, i)
        if not status or status.get("status") != "ok":
            todo.append(i)
    return todo


def _command(options: dict[str, Any], has_inputs: bool) -> list[str]:
    args = ["--headless", "--duration", repr(float(options["duration"])),
            "--world", options["world"], "--vehicle", "vehicle.def", "--metrics", "--quiet"]
    if options.get("log"):
        args += ["--log", "log.csv"]
    args += ["--settings", "zavo.ini", "--dt", repr(float(options["dt"])),
            "--subsample", str(options["subsample"]), "--subplug", str(options["subplug"]),
            "--vehicle-index", str(options["vehicle_index"]),
            "--plugin-address", "127.0.0.1", "--plugin-port", "0"]
    if has_inputs:
        args += ["--input", "inputs.csv"]
    for name in ("throttle", "brake", "pedal", "steer"):
        if name in options:
            args += [f"--{name}", repr(float(options[name]))]
    if "buttons" in options:
        args += ["--buttons", str(options["buttons"])]
    return args


@functools.lru_cache(maxsize=8)
def _base_definition(path: str) -> Definition:
    return Definition.read(path)


def _write(path: Path, data: str | bytes) -> None:
    """A file of the run's folder: plain writes, as the folder itself is renamed into place."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
    try:
        os.write(fd, data if isinstance(data, bytes) else data.encode("utf-8"))
    finally:
        os.close(fd)


def _prepare(folder: Path, plan: dict[str, Any], index: int) -> tuple[list[str], dict[str, Any]]:
    params = plan["runs"][index]
    study = Study(path=Path(plan["study_file"]), name=plan["name"], base=plan["base"],
                  vehicle=plan["vehicle"], keys=plan["keys"])
    options, changes = study.run_settings(params)
    _write(folder / "params.json", json.dumps({"run": index, **params}, indent=1))
    _write(folder / "vehicle.def",
           _base_definition(options["vehicle"]).with_values(changes).text().encode("latin-1"))
    has_inputs = "inputs" in options
    if has_inputs:
        shutil.copyfile(options["inputs"], folder / "inputs.csv")
    args = _command(options, has_inputs)
    _write(folder / "command.json", json.dumps({"program": "zavo", "args": args}, indent=1))
    return args, options


def _wait_or_kill(proc: subprocess.Popen, timeout: float) -> None:
    """Waits for the process, killing it after timeout seconds.

    Not wait(timeout), which polls with sleeps and so delays every run's end: a process
    file descriptor wakes select() the moment the process ends; without one (an old
    kernel), a watchdog thread."""
    try:
        pidfd = os.pidfd_open(proc.pid)
    except (AttributeError, OSError):
        watchdog = threading.Timer(timeout, proc.kill)
        watchdog.start()
        try:
            proc.wait()
        finally:
            watchdog.cancel()
        return
    try:
        ready, _, _ = select.select([pidfd], [], [], timeout)
        if not ready:
            proc.kill()
    finally:
        os.close(pidfd)
    proc.wait()


def run_one(out: Path, plan: dict[str, Any], index: int) -> dict[str, Any]:
    """Runs run `index` of the plan into DIR/runs/NNNNN and returns its status."""
    runs = out / "runs"
    final = runs / run_name(index)
    work = runs / f".{run_name(index)}.{os.uname().nodename}.{os.getpid()}"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    status: dict[str, Any] = {"run": index, "status": "failed", "error": ""}
    started = time.monotonic()
    try:
        args, options = _prepare(work, plan, index)
        timeout = SIMULATOR_TIMEOUT_MARGIN + float(options["duration"])
        with open(work / "stdout.txt", "wb") as so, open(work / "stderr.txt", "wb") as se:
            # close_fds=False: the worker opens nothing inheritable (Python's files are not).
            proc = subprocess.Popen([plan["simulator"], *args], cwd=work, stdout=so, stderr=se,
                                    stdin=subprocess.DEVNULL, close_fds=False)
            _wait_or_kill(proc, timeout)
            if proc.returncode == -signal.SIGKILL and time.monotonic() - started >= timeout:
                raise subprocess.TimeoutExpired(args, timeout)
        wall = time.monotonic() - started
        status["wall_s"] = round(wall, 4)
        if proc.returncode != 0:
            err = (work / "stderr.txt").read_text("utf-8", "replace").strip().splitlines()
            status["error"] = (err[-1] if err else f"the simulator ended with status "
                                                   f"{proc.returncode}")
        else:
            figures = metrics.from_output((work / "stdout.txt").read_text("utf-8", "replace"))
            status.update(figures)
            status["wall_s"] = round(wall, 4)
            status["status"] = "ok"
    except subprocess.TimeoutExpired:
        status["error"] = "the simulator did not finish in time"
    except (OSError, ValueError) as e:
        status["error"] = str(e)
    status.setdefault("wall_s", round(time.monotonic() - started, 4))
    _write(work / "status.json", json.dumps(status, indent=1))
    # Into place: an older (failed or unfinished) folder of this run goes first.
    if final.exists():
        old = runs / f".{run_name(index)}.old.{os.getpid()}"
        os.replace(final, old)
        shutil.rmtree(old, ignore_errors=True)
    os.replace(work, final)
    return status
