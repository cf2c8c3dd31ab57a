"""One run of a study: its folder, the simulator, its figures and status; the study's plan.

A run's folder ``DIR/runs/NNNNN/`` holds ``vehicle.def`` (the definition it ran with),
``inputs.csv`` (a copy, when it has an input file), ``command.json`` (the simulator's
arguments, relative to the folder), ``output.txt`` (what the simulator printed; its last
line "Metrics ..." holds the run's figures) and ``status.json`` (the run's values, status,
figures and what made it); ``log.csv`` too when the study sets ``run.log = true``. It is
built under a temporary name and renamed into place when complete, so a folder under its
final name is finished.
"""

from __future__ import annotations

import errno
import functools
import hashlib
import json
import os
import select
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Any, Callable

from zavo.study import metrics
from zavo.study.studyfile import Study
from zavo.study.vehicle_def import Definition

STUDY_FILE = "study.json"
STUDY_COPY = "study.toml"  # the study file as it was run
SIMULATOR_TIMEOUT_MARGIN = 600.0  # seconds a run may take beyond its simulated time
# Failure causes: the simulator's own error is final; the others may pass on a retry.
CAUSE_SIMULATOR = "simulator error"
CAUSE_TIMEOUT = "time limit"
CAUSE_KILLED = "killed"
RETRYABLE = {CAUSE_KILLED}


class DiskFull(OSError):
    """No room left for a run's files: the study stops instead of failing every run."""


def run_name(index: int) -> str:
    return f"{index:05d}"


def _raise_if_full(e: OSError, path: Path | str) -> None:
    if e.errno in (errno.ENOSPC, errno.EDQUOT):
        raise DiskFull(e.errno, f"no space left for {path} ({os.strerror(e.errno)}); "
                                "free some and run the same command again") from None


def write_atomic(path: Path, text: str | bytes) -> None:
    """Writes through a temporary name, so readers see the old file or the whole new one.

    No fsync: after a crash a status file that did not reach the disk reads as invalid
    and its run is simply run again."""
    tmp = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    try:
        with open(tmp, "wb") as f:
            f.write(text.encode("utf-8") if isinstance(text, str) else text)
        os.replace(tmp, path)
    except OSError as e:
        try:
            tmp.unlink()
        except OSError:
            pass
        _raise_if_full(e, path)
        raise


# What made a run ------------------------------------------------------------------------

def simulator_build(simulator: str) -> dict[str, str]:
    """The simulator's version line and build id, from ``zavo --version``.

    A build that prints no build id is known by the SHA-1 of its executable."""
    try:
        proc = subprocess.run([simulator, "--version"], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
        lines = proc.stdout.splitlines() if proc.returncode == 0 else []
    except (OSError, subprocess.SubprocessError):
        lines = []
    info = {"simulator": simulator, "simulator_version": lines[0] if lines else "unknown",
            "build_id": ""}
    for line in lines[1:]:
        word, _, value = line.partition(" ")
        if word == "build":
            info["build_id"] = value.strip()
        elif word == "zavo":
            info["simulator_package"] = value.strip()
    if not info["build_id"]:
        digest = hashlib.sha1()
        with open(simulator, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        info["build_id"] = "sha1:" + digest.hexdigest()
    return info


def package_version() -> str:
    from zavo import __version__
    return __version__


def run_context() -> dict[str, Any]:
    """Where this process runs a study's runs: host and Slurm ids."""
    env = os.environ
    job = env.get("SLURM_ARRAY_JOB_ID") or env.get("SLURM_JOB_ID") or ""
    task = env.get("SLURM_ARRAY_TASK_ID", "")
    return {"host": os.uname().nodename, "package_version": package_version(),
            "slurm_job": f"{job}_{task}" if job and task else job,
            "slurm_attempt": int(env.get("SLURM_RESTART_COUNT", "0") or 0)}


# The plan -------------------------------------------------------------------------------

def _run_key(params: dict[str, Any]) -> str:
    return json.dumps(params, sort_keys=True)


def save_plan(study: Study, out: Path, build: dict[str, str],
              allow_new_build: bool = False) -> tuple[dict[str, Any], int]:
    """Writes DIR/study.json, the plan every engine and worker runs from, and DIR/study.toml.

    A folder that holds another study is refused, so a resume never mixes two studies. A
    study that keeps every run of the folder's and adds runs (more samples with the same
    seed, more grid values) extends it: the old runs keep their numbers, the new ones come
    after. A simulator of another build is refused unless allow_new_build. Returns the plan
    and the number of runs added to the folder's."""
    plan: dict[str, Any] = {
        "name": study.name,
        "study_file": str(study.path),
        "keys": study.keys,
        "base": study.base,
        "vehicle": study.vehicle,
        "runs": study.runs,
        "draws": study.draws,
        "seed": study.seed,
        "truncate": study.truncate,
        "slurm": study.slurm,
        "run_type": study.run_type,
        "simulator": build["simulator"],
        "build": build,
        "builds": [dict(build, since=time.strftime("%Y-%m-%dT%H:%M:%S%z"))],
    }
    added = 0
    target = out / STUDY_FILE
    if target.exists():
        old = json.loads(target.read_text(encoding="utf-8"))
        known = {_run_key(r) for r in old.get("runs", [])}
        same = all(old.get(k) == plan[k] for k in ("keys", "base", "vehicle")) and \
            known <= {_run_key(r) for r in study.runs}
        if not same:
            raise ValueError(f"{out} holds the runs of another study (or of an earlier version "
                             "of this one); give a new --out folder")
        old_build = old.get("build", {}).get("build_id")
        if old_build and old_build != build["build_id"]:
            if not allow_new_build:
                raise ValueError(
                    f"{out} was run by another build of the simulator ({old_build}, now "
                    f"{build['build_id']}); its figures may differ. Give --allow-new-build to "
                    "go on with this one (it is recorded), or a new --out folder")
            old.setdefault("builds", []).append(plan["builds"][0])
        new = [(r, d) for r, d in zip(study.runs, study.draws) if _run_key(r) not in known]
        old["runs"] = old["runs"] + [r for r, _ in new]
        old["draws"] = old.get("draws", [None] * (len(old["runs"]) - len(new))) + \
            [d for _, d in new]
        old.update(simulator=build["simulator"], build=build, name=study.name,
                   study_file=str(study.path), seed=study.seed, truncate=study.truncate,
                   slurm=study.slurm, run_type=study.run_type)
        plan, added = old, len(new)
    (out / "runs").mkdir(parents=True, exist_ok=True)
    write_atomic(out / STUDY_COPY, study.path.read_bytes())
    write_atomic(target, json.dumps(plan, indent=1))
    return plan, added


def load_plan(out: Path) -> dict[str, Any]:
    try:
        return json.loads((out / STUDY_FILE).read_text(encoding="utf-8"))
    except FileNotFoundError:
        raise ValueError(f"{out} is not a study folder (no {STUDY_FILE})") from None


def read_status(out: Path, index: int) -> dict[str, Any] | None:
    try:
        with open(os.path.join(out, "runs", run_name(index), "status.json"),
                  encoding="utf-8") as f:
            return json.loads(f.read())
    except (FileNotFoundError, NotADirectoryError, json.JSONDecodeError):
        return None


def pending(out: Path, plan: dict[str, Any]) -> list[int]:
    """Runs without a successful status: never run, unfinished or failed."""
    try:  # one listing instead of a failed open for each run not yet made
        made = set(os.listdir(os.path.join(out, "runs")))
    except (FileNotFoundError, NotADirectoryError):
        made = set()
    todo = []
    for i in range(len(plan["runs"])):
        status = read_status(out, i) if run_name(i) in made else None
        if not status or status.get("status") != "ok":
            todo.append(i)
    return todo


def clear_leftovers(out: Path) -> int:
    """Removes the half-built folders of runs whose process was killed; returns how many."""
    removed = 0
    for entry in (out / "runs").iterdir():
        if entry.name.startswith("."):
            shutil.rmtree(entry, ignore_errors=True) if entry.is_dir() else entry.unlink()
            removed += 1
    return removed


# One run --------------------------------------------------------------------------------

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


# The simulator process of the run in progress: a worker told to stop kills it.
current_process: subprocess.Popen | None = None


def _run_process(folder: Path, plan: dict[str, Any], args: list[str], timeout: float,
                 options: dict[str, Any] | None = None) -> tuple[int | None, str]:
    """The headless simulator as a process in the run's folder: (exit status, or None when
    killed at the time limit; what it printed)."""
    global current_process
    # One descriptor for the simulator's output and for reading it back.
    output = os.open(os.path.join(folder, "output.txt"),
                     os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
    try:
        # close_fds=False: the worker opens nothing inheritable (Python's files are not).
        proc = subprocess.Popen([plan["simulator"], *args], cwd=folder, stdout=output,
                                stderr=output, stdin=subprocess.DEVNULL, close_fds=False)
        current_process = proc
        started = time.monotonic()
        try:
            _wait_or_kill(proc, timeout)
        finally:
            current_process = None
        chunks = []
        offset = 0
        while chunk := os.pread(output, 1 << 16, offset):
            chunks.append(chunk)
            offset += len(chunk)
    finally:
        os.close(output)
    timed_out = proc.returncode == -signal.SIGKILL and time.monotonic() - started >= timeout
    return None if timed_out else proc.returncode, b"".join(chunks).decode("utf-8", "replace")


# Simulated seconds of a core run between checks of its time limit and of signals.
CORE_CHUNK_S = 10.0


def _run_core(folder: Path, plan: dict[str, Any], args: list[str], timeout: float,
              options: dict[str, Any]) -> tuple[int | None, str]:
    """The run in this process on zavo.core: the loop's substeps and figures without a
    simulator process (no plug-ins, FMUs or window)."""
    from zavo import core
    if "throttle" in options and "brake" in options:
        return 1, "zavo: --throttle and --brake exclude each other"
    pedal = float(options.get("pedal", 0.0))
    if "throttle" in options:
        pedal = -float(options["throttle"])
    if "brake" in options:
        pedal = float(options["brake"])
    dt, subsample = float(options["dt"]), int(options["subsample"])
    try:
        run = core.HeadlessRun(
            world=options["world"], vehicle=folder / "vehicle.def",
            duration=float(options["duration"]), dt=dt, subsample=subsample,
            subplug=int(options["subplug"]),
            inputs=folder / "inputs.csv" if "inputs" in options else None,
            steer=float(options.get("steer", 0.0)), pedal=pedal,
            buttons=int(options.get("buttons", 0)),
            log=folder / "log.csv" if options.get("log") else None)
        chunk = max(1, int(CORE_CHUNK_S / (dt * subsample)))
        deadline = time.monotonic() + timeout
        while not run.run(chunk):
            if time.monotonic() > deadline:
                return None, ""
        run.finish()
    except (OSError, ValueError, RuntimeError) as e:
        message = f"zavo: {e}"
        _write(folder / "output.txt", message + "\n")
        return 1, message
    line = run.metrics_line()
    _write(folder / "output.txt", line + "\n")
    return 0, line


# Ways to carry out a run (study.run_type): name -> function(folder, plan, args, timeout,
# options) -> (exit status or None at the time limit, output whose last "Metrics ..." line
# holds the figures).
RUN_TYPES: dict[str, Callable[[Path, dict[str, Any], list[str], float, dict[str, Any]],
                              tuple[int | None, str]]] = {"process": _run_process,
                                                          "core": _run_core}


def _failure(returncode: int | None, output: str) -> tuple[str, str]:
    """(cause, message) of a run that ended without figures."""
    if returncode is None:
        return CAUSE_TIMEOUT, "the simulator did not finish in time"
    if returncode > 128 and "zavo: stopped by " in output:
        returncode = 128 - returncode  # it closed its log on the signal, then ended
    if returncode < 0:
        name = signal.Signals(-returncode).name if -returncode in signal.valid_signals() \
            else str(-returncode)
        return CAUSE_KILLED, f"the simulator was killed ({name})"
    lines = [line for line in output.strip().splitlines() if not line.startswith("Metrics ")]
    return CAUSE_SIMULATOR, lines[-1] if lines else \
        f"the simulator ended with status {returncode}"


def run_one(out: Path, plan: dict[str, Any], index: int,
            context: dict[str, Any] | None = None) -> dict[str, Any]:
    """Runs run `index` of the plan into DIR/runs/NNNNN and returns its status.

    Raises DiskFull when the run's files find no room."""
    runs = out / "runs"
    final = runs / run_name(index)
    context = context or run_context()
    work = runs / f".{run_name(index)}.{context['host']}.{os.getpid()}"
    build = plan.get("build", {})
    status: dict[str, Any] = {"run": index, "params": plan["runs"][index], "status": "failed",
                              "error": "", "cause": ""}
    started = time.monotonic()
    try:
        try:
            work.mkdir(parents=True)
        except FileExistsError:  # left by a killed attempt of this process id
            shutil.rmtree(work, ignore_errors=True)
            work.mkdir(parents=True)
        args, options = _prepare(work, plan, index)
        timeout = SIMULATOR_TIMEOUT_MARGIN + float(options["duration"])
        returncode, output = RUN_TYPES[plan.get("run_type", "process")](work, plan, args, timeout,
                                                                        options)
        if returncode == 0:
            status.update(metrics.from_output(output))
            status["status"] = "ok"
        else:
            status["cause"], status["error"] = _failure(returncode, output)
    except OSError as e:
        _raise_if_full(e, work)
        status["cause"], status["error"] = CAUSE_SIMULATOR, str(e)
    except ValueError as e:
        status["cause"], status["error"] = CAUSE_SIMULATOR, str(e)
    status["wall_s"] = round(time.monotonic() - started, 4)
    draws = plan.get("draws") or []
    status.update({
        "simulator_version": build.get("simulator_version", ""),
        "build_id": build.get("build_id", ""),
        **context,
        "seed": plan.get("seed") if index < len(draws) and draws[index] is not None else None,
        "draw": draws[index] if index < len(draws) else None,
    })
    try:
        _write(work / "status.json", json.dumps(status, indent=1))
        # Into place: an older (failed or unfinished) folder of this run goes first.
        try:
            os.rename(work, final)
        except OSError as e:
            if e.errno not in (errno.ENOTEMPTY, errno.EEXIST, errno.ENOTDIR):
                raise
            old = runs / f".{run_name(index)}.old.{os.getpid()}"
            os.replace(final, old)
            shutil.rmtree(old, ignore_errors=True)
            os.replace(work, final)
    except OSError as e:
        _raise_if_full(e, work)
        raise
    return status
