"""The Slurm engine: job arrays over the pending runs, followed through the scheduler.

Each array task runs a chunk of runs (``python3 -m zavo.study.worker``) and appends one
line per finished run to ``DIR/slurm/tasks/JOB_TASK.txt``; the sweep follows the tasks
with one ``squeue`` call and those files per poll, not the runs' own files. Chunks are
sized from the runs' expected length (see ``chunk_size``) and the cluster's limits.
"""

from __future__ import annotations

import argparse
import getpass
import json
import math
import os
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Any

from zavo.study import runner
from zavo.study.progress import Progress

# Substeps per second that one core of a compute node works through, and the start-up of
# one run: conservative figures (a 2022 laptop core does about 400,000 substeps per
# second on the demo world and starts a run in 10 ms).
STEPS_PER_SECOND = 100_000.0
START_SECONDS = 0.05
TASK_MINUTES = 5.0  # the length a task aims at: long enough to dwarf its scheduling
# Task states whose runs may pass when run again; CANCELLED is the user's word.
RETRY_STATES = {"TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED", "BOOT_FAIL", "FAILED",
                "DEADLINE"}
ACTIVE_STATES = {"PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "REQUEUED", "RESIZING",
                 "SUSPENDED", "REQUEUE_HOLD", "REQUEUE_FED", "SIGNALING", "STAGE_OUT",
                 "RESV_DEL_HOLD"}
# Per-task resources: option of this command and of [slurm] -> sbatch option.
RESOURCES = {"partition": "partition", "time": "time", "account": "account", "qos": "qos",
             "mem": "mem", "cpus_per_task": "cpus-per-task", "constraint": "constraint"}


class EngineError(RuntimeError):
    pass


def add_arguments(p: argparse.ArgumentParser) -> None:
    g = p.add_argument_group("slurm (also in the study file's [slurm] table; SBATCH_* from "
                             "the environment apply too)")
    g.add_argument("--partition")
    g.add_argument("--time", help="time limit of each task")
    g.add_argument("--account")
    g.add_argument("--qos")
    g.add_argument("--mem", help="memory of each task, e.g. 1G")
    g.add_argument("--cpus-per-task", type=int)
    g.add_argument("--constraint")
    g.add_argument("--sbatch", action="append", default=[], metavar="OPTION",
                   help="another sbatch option, e.g. --sbatch=--gres=gpu:1 (repeatable)")
    g.add_argument("--max-parallel", type=int, help="tasks running at once")
    g.add_argument("--chunk", type=int, help="runs per array task (default: from the runs' "
                   "expected length, --task-minutes and the cluster's CPUs)")
    g.add_argument("--task-minutes", type=float, help=f"length a task aims at (default "
                   f"{TASK_MINUTES:g})")
    g.add_argument("--no-wait", action="store_true",
                   help="submit and return; follow with 'sweep status DIR', gather with "
                        "'sweep collect DIR'")
    g.add_argument("--poll", type=float, default=2.0, help="seconds between scheduler polls")


def check_arguments(args: argparse.Namespace) -> str | None:
    for name in ("max_parallel", "chunk", "cpus_per_task", "task_minutes"):
        value = getattr(args, name)
        if value is not None and value <= 0:
            return f"--{name.replace('_', '-')} must be above 0"
    for option in args.sbatch:
        if not option.startswith("-"):
            return f"--sbatch takes an sbatch option such as --gres=gpu:1, not {option!r}"
    return None


def _settings(args: argparse.Namespace, plan: dict[str, Any]) -> dict[str, Any]:
    """The study file's [slurm] table with the command line's options over it."""
    table = dict(plan.get("slurm") or {})
    for name in (*RESOURCES, "max_parallel", "chunk", "task_minutes"):
        value = getattr(args, name, None)
        if value is not None:
            table[name] = value
    table["sbatch"] = list(table.get("sbatch", [])) + list(args.sbatch)
    return table


def _tool(name: str) -> str:
    path = shutil.which(name)
    if not path:
        raise EngineError(f"{name} is not installed (Debian package slurm-client)")
    return path


def _run(args: list[str]) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


def cluster_limits(partition: str | None) -> tuple[int, int]:
    """(MaxArraySize, CPUs of the partition) of the cluster."""
    max_array = 1001
    proc = _run([_tool("scontrol"), "show", "config"])
    for line in proc.stdout.splitlines():
        key, _, value = line.partition("=")
        if key.strip() == "MaxArraySize":
            try:
                max_array = int(value.strip())
            except ValueError:
                pass
    cpus = 0
    proc = _run([_tool("sinfo"), "-h", "-o", "%C", *(["-p", partition] if partition else [])])
    for line in proc.stdout.split():
        try:
            cpus += int(line.split("/")[-1])
        except ValueError:
            pass
    return max_array, max(1, cpus)


def expected_seconds(plan: dict[str, Any], index: int) -> float:
    options = dict(plan["base"])
    for key, value in plan["runs"][index].items():
        if key.startswith("run."):
            options[key[4:]] = value
    return START_SECONDS + float(options["duration"]) / float(options["dt"]) / STEPS_PER_SECOND


def chunk_size(run_seconds: float, runs: int, settings: dict[str, Any], slots: int,
               max_array: int) -> tuple[int, bool]:
    """Runs per task: as many as fill a task of task_minutes, but no fewer tasks than the
    slots that can run at once, and no more tasks than MaxArraySize allows in one array
    (then bigger chunks). An explicit chunk is kept. Returns (chunk, whether explicit)."""
    if settings.get("chunk"):
        return int(settings["chunk"]), True
    target = float(settings.get("task_minutes") or TASK_MINUTES) * 60
    chunk = max(1, int(target / max(run_seconds, 1e-6)))
    chunk = min(chunk, math.ceil(runs / max(1, slots)))
    return max(chunk, math.ceil(runs / max_array), 1), False


def _plan_arrays(runs: int, chunk: int, max_array: int) -> list[tuple[int, int]]:
    """(first task, tasks) of each array: several when the tasks pass MaxArraySize."""
    tasks = math.ceil(runs / chunk)
    return [(first, min(max_array, tasks - first)) for first in range(0, tasks, max_array)]


def _sizing(plan: dict[str, Any], todo: list[int], settings: dict[str, Any]):
    max_array, cpus = cluster_limits(settings.get("partition"))
    slots = cpus // int(settings.get("cpus_per_task") or 1)
    if settings.get("max_parallel"):
        slots = min(slots, int(settings["max_parallel"]))
    run_seconds = sum(expected_seconds(plan, i) for i in todo) / len(todo)
    chunk, _ = chunk_size(run_seconds, len(todo), settings, slots, max_array)
    return chunk, _plan_arrays(len(todo), chunk, max_array), run_seconds, max_array


def describe_submission(study, todo: int, args: argparse.Namespace) -> str:
    plan = {"base": study.base, "runs": study.runs, "slurm": study.slurm}
    settings = _settings(args, plan)
    try:
        chunk, arrays, seconds, max_array = _sizing(plan, list(range(len(study.runs)))[:max(todo, 1)],
                                                    settings)
    except EngineError as e:
        return f"Slurm: {e}"
    tasks = sum(n for _, n in arrays)
    return (f"Slurm: {tasks} task(s) of up to {chunk} runs in {len(arrays)} array(s) "
            f"(MaxArraySize {max_array}; about {seconds:.2f} s per run); sbatch "
            + " ".join(shlex.quote(a) for a in _sbatch_options(settings)))


def _sbatch_options(settings: dict[str, Any]) -> list[str]:
    options = [f"--{flag}={settings[name]}" for name, flag in RESOURCES.items()
               if settings.get(name) is not None]
    return options + list(settings.get("sbatch", []))


def limit_seconds(text: str | None) -> int | None:
    """Seconds of a Slurm time limit ("M", "M:S", "H:M:S", "D-H", "D-H:M", "D-H:M:S"), or
    None for none or a text it does not read."""
    if not text or text.upper() in ("INFINITE", "UNLIMITED"):
        return None
    days, _, rest = text.rpartition("-")
    try:
        parts = [int(p) for p in rest.split(":")]
        d = int(days) if days else 0
    except ValueError:
        return None
    if days:
        scale = [3600, 60, 1][:len(parts)]
    else:
        scale = {1: [60], 2: [60, 1], 3: [3600, 60, 1]}.get(len(parts), [])
    if len(scale) != len(parts):
        return None
    return d * 86400 + sum(p * s for p, s in zip(parts, scale))


def requeue_lead(settings: dict[str, Any]) -> int:
    """Seconds before a task's time limit at which it is told to requeue: 90, or a tenth of
    a short limit (at least 10)."""
    limit = limit_seconds(settings.get("time"))
    return 90 if limit is None else max(10, min(90, limit // 10))


def _task_script(out: Path) -> Path:
    slurm_dir = out / "slurm"
    script = slurm_dir / "task.sh"
    package_root = Path(__file__).resolve().parents[2]
    runner.write_atomic(script, "\n".join([
        "#!/bin/sh",
        "# One task of a zavo study: runs its share of the batch named by $1 (tasks from $2).",
        f"export PYTHONPATH={shlex.quote(str(package_root))}${{PYTHONPATH:+:$PYTHONPATH}}",
        f"exec {shlex.quote(sys.executable)} -m zavo.study.worker "
        f"{shlex.quote(str(out))} \"$1\" \"$(($2 + SLURM_ARRAY_TASK_ID))\"",
        ""]))
    script.chmod(0o755)
    return script


def submit(out: Path, plan: dict[str, Any], todo: list[int],
           settings: dict[str, Any]) -> tuple[list[str], dict[str, Any]]:
    """Submits the pending runs as one or more job arrays; returns the job ids and the batch."""
    sbatch = _tool("sbatch")
    chunk, arrays, _, _ = _sizing(plan, todo, settings)
    slurm_dir = out / "slurm"
    (slurm_dir / "tasks").mkdir(parents=True, exist_ok=True)
    name = f"batch-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}.json"
    batch = {"runs": todo, "chunk": chunk, "name": name}
    runner.write_atomic(slurm_dir / name, json.dumps(batch))
    script = _task_script(out)
    jobs = []
    for first, tasks in arrays:
        array = f"0-{tasks - 1}" + (f"%{settings['max_parallel']}"
                                    if settings.get("max_parallel") else "")
        args = [sbatch, "--parsable", f"--array={array}", f"--job-name=zavo-{plan['name']}"[:64],
                f"--output={slurm_dir}/%A_%a.out", "--open-mode=append", f"--chdir={out}",
                "--requeue", f"--signal=B:USR1@{requeue_lead(settings)}",
                *_sbatch_options(settings),
                str(script), str(slurm_dir / name), str(first)]
        proc = _run(args)
        if proc.returncode != 0:
            for job in jobs:
                _run(["scancel", job])
            raise EngineError("sbatch refused the job array: "
                              f"{proc.stderr.strip() or proc.stdout.strip()}")
        job = proc.stdout.strip().split(";")[0]
        jobs.append(job)
        with open(slurm_dir / "jobs.txt", "a", encoding="utf-8") as f:
            f.write(f"{job} {name} {first} {tasks}\n")
    batch["arrays"] = [(job, first, tasks) for job, (first, tasks) in zip(jobs, arrays)]
    runner.write_atomic(slurm_dir / name, json.dumps(batch))
    return jobs, batch


def _jobs(out: Path) -> list[str]:
    try:
        lines = (out / "slurm" / "jobs.txt").read_text(encoding="utf-8").splitlines()
    except FileNotFoundError:
        return []
    return [line.split()[0] for line in lines if line.strip()]


def task_states(jobs: list[str]) -> dict[str, str]:
    """State of every task the scheduler still knows of the given array jobs: 'JOB_TASK' ->
    state (one squeue call)."""
    if not jobs or not shutil.which("squeue"):
        return {}
    try:
        user = getpass.getuser()
    except (KeyError, OSError):
        user = str(os.getuid())
    proc = _run(["squeue", "-h", "-r", "-t", "all", "-u", user, "-o", "%F|%i|%T"])
    if proc.returncode != 0:
        raise EngineError(f"squeue failed: {proc.stderr.strip()}")
    wanted = set(jobs)
    states = {}
    for line in proc.stdout.splitlines():
        parts = line.strip().split("|")
        if len(parts) == 3 and parts[0] in wanted:
            states[parts[1]] = parts[2]
    return states


def active_jobs(out: Path) -> list[str]:
    try:
        states = task_states(_jobs(out))
    except (EngineError, OSError, subprocess.SubprocessError):
        return []
    return sorted({t.split("_")[0] for t, s in states.items() if s in ACTIVE_STATES})


def refuse_if_running(out: Path) -> None:
    active = active_jobs(out)
    if active:
        raise EngineError(f"{out} has Slurm job(s) {', '.join(active)} still queued or running; "
                          f"follow them with 'python3 -m zavo sweep status {out}' or stop them "
                          f"with 'python3 -m zavo sweep cancel {out}'")


def cancel_all(out: Path) -> list[str]:
    active = active_jobs(out)
    if active:
        _run(["scancel", *active])
        return [f"cancelled Slurm job(s) {', '.join(active)}"]
    return []


_submitted: list[str] = []


def cancel_own(out: Path) -> str:
    """Cancels the jobs this sweep submitted (Ctrl+C): they would run on unwatched."""
    if not _submitted:
        return ""
    _run(["scancel", *_submitted])
    return f"; Slurm job(s) {', '.join(_submitted)} cancelled"


def _save_task_states(out: Path, states: dict[str, str]) -> None:
    path = out / "slurm" / "tasks.json"
    try:
        known = json.loads(path.read_text(encoding="utf-8"))
    except (FileNotFoundError, ValueError):
        known = {}
    known.update(states)
    runner.write_atomic(path, json.dumps(known, indent=0))


class _Follower:
    """Reads the lines the tasks append to DIR/slurm/tasks/, only what is new."""

    def __init__(self, out: Path, progress: Progress):
        self.folder = out / "slurm" / "tasks"
        self.offsets: dict[str, int] = {}
        self.progress = progress
        self.done = self.failed = 0

    def poll(self) -> None:
        try:
            entries = list(os.scandir(self.folder))
        except FileNotFoundError:
            return
        for entry in entries:
            size = entry.stat().st_size
            at = self.offsets.get(entry.name, 0)
            if size <= at:
                continue
            with open(entry.path, "rb") as f:
                f.seek(at)
                data = f.read(size - at)
            end = data.rfind(b"\n") + 1
            self.offsets[entry.name] = at + end
            for line in data[:end].decode("utf-8", "replace").splitlines():
                index, _, rest = line.partition(" ")
                state, _, error = rest.partition(" ")
                self.done += 1
                if state != "ok":
                    self.failed += 1
                    self.progress.note(f"run {index} failed: {error}")


def run(out: Path, plan: dict[str, Any], todo: list[int], args: argparse.Namespace,
        progress: Progress) -> bool:
    """Submits the pending runs and, unless --no-wait, follows them to the end, submitting
    again runs that a node or the scheduler failed (--retries). Returns whether it waited."""
    settings = _settings(args, plan)
    base_done, base_failed = progress.done, progress.failed
    for attempt in range(args.retries + 1):
        jobs, batch = submit(out, plan, todo, settings)
        _submitted[:] = jobs
        tasks = sum(n for _, _, n in batch["arrays"])
        progress.note(f"Slurm job(s) {', '.join(jobs)}: {tasks} task(s) of up to "
                      f"{batch['chunk']} runs")
        if args.no_wait:
            _submitted.clear()
            return False
        follower = _Follower(out, progress)
        # Lines of earlier batches are not this submission's.
        follower.offsets = {e.name: e.stat().st_size
                            for e in os.scandir(out / "slurm" / "tasks")}
        while True:
            states = task_states(jobs)
            follower.poll()
            progress.update(base_done + follower.done, base_failed + follower.failed)
            if not any(s in ACTIVE_STATES for s in states.values()):
                break
            time.sleep(args.poll)
        _save_task_states(out, states)
        _submitted.clear()
        todo = _retryable(out, batch, states)
        if not todo or attempt == args.retries:
            break
        progress.note(f"submitting {len(todo)} run(s) again that a node or the scheduler "
                      f"failed (retry {attempt + 1} of {args.retries})")
        base_done, base_failed = _counts(out, plan, todo)
        progress.update(base_done, base_failed)
    return True


def _counts(out: Path, plan: dict[str, Any], skip: list[int]) -> tuple[int, int]:
    """Runs done and failed, leaving out those of skip (about to run again)."""
    left = set(skip)
    done = failed = 0
    for i in range(len(plan["runs"])):
        status = None if i in left else runner.read_status(out, i)
        if status:
            done += 1
            failed += status.get("status") != "ok"
    return done, failed


def task_of(batch: dict[str, Any], position: int) -> str:
    """'JOB_TASK' of the run at `position` of a batch."""
    task = position // batch["chunk"]
    for job, first, tasks in batch["arrays"]:
        if first <= task < first + tasks:
            return f"{job}_{task - first}"
    return ""


def _retryable(out: Path, batch: dict[str, Any], states: dict[str, str]) -> list[int]:
    again = []
    for position, i in enumerate(batch["runs"]):
        status = runner.read_status(out, i)
        if status is None:
            if states.get(task_of(batch, position)) in RETRY_STATES:
                again.append(i)
        elif status.get("cause") in runner.RETRYABLE:
            again.append(i)
    return again
