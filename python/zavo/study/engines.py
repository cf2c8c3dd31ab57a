"""Running the pending runs of a study: a local process pool, or a Slurm job array."""

from __future__ import annotations

import json
import os
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import FIRST_COMPLETED, ProcessPoolExecutor, wait
from multiprocessing import get_context
from pathlib import Path
from typing import Any

from zavo.study import runner
from zavo.study.progress import Progress


class EngineError(RuntimeError):
    pass


def _count(out: Path, indices: list[int]) -> tuple[int, int]:
    done = failed = 0
    for i in indices:
        status = runner.read_status(out, i)
        if status:
            done += 1
            failed += status.get("status") != "ok"
    return done, failed


def _clear_leftovers(out: Path) -> None:
    """Folders of runs that a killed process left half-written."""
    for entry in (out / "runs").iterdir():
        if entry.name.startswith("."):
            shutil.rmtree(entry, ignore_errors=True) if entry.is_dir() else entry.unlink()


_worker_plan: tuple[Path, dict[str, Any]] | None = None


def _set_plan(out: Path, plan: dict[str, Any]) -> None:
    global _worker_plan
    _worker_plan = (out, plan)


def _run_one(index: int) -> dict[str, Any]:
    """One run in a pool worker, from the plan it was given once at its start."""
    assert _worker_plan is not None
    return runner.run_one(*_worker_plan, index)


def run_local(out: Path, plan: dict[str, Any], todo: list[int], jobs: int,
              progress: Progress) -> None:
    _clear_leftovers(out)
    done_before, failed_before = progress.done, progress.failed
    done, failed = done_before, failed_before
    # The plan goes to each worker once, not with every run (it lists all the runs).
    with ProcessPoolExecutor(max_workers=jobs, mp_context=get_context("fork"),
                             initializer=_set_plan, initargs=(out, plan)) as pool:
        futures = {}
        queue = list(todo)
        try:
            # Keep a few runs queued per worker, so an interrupt leaves little to cancel.
            while queue or futures:
                while queue and len(futures) < 2 * jobs:
                    i = queue.pop(0)
                    futures[pool.submit(_run_one, i)] = i
                finished, _ = wait(futures, timeout=1.0, return_when=FIRST_COMPLETED)
                for future in finished:
                    i = futures.pop(future)
                    status = future.result()
                    done += 1
                    if status["status"] != "ok":
                        failed += 1
                        progress.note(f"run {runner.run_name(i)} failed: {status['error']}")
                progress.update(done, failed)
        except BaseException:
            for future in futures:
                future.cancel()
            raise


def _slurm_available() -> str | None:
    for tool in ("sbatch", "squeue"):
        if not shutil.which(tool):
            return f"{tool} is not installed (Debian package slurm-client)"
    return None


def submit_slurm(out: Path, plan: dict[str, Any], todo: list[int], chunk: int,
                 partition: str | None, time_limit: str | None,
                 max_parallel: int | None) -> str:
    """Submits one job array over the pending runs; returns the job id."""
    problem = _slurm_available()
    if problem:
        raise EngineError(problem)
    slurm_dir = out / "slurm"
    slurm_dir.mkdir(exist_ok=True)
    batch = slurm_dir / f"batch-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}.json"
    runner.write_atomic(batch, json.dumps({"runs": todo, "chunk": chunk}))
    tasks = (len(todo) + chunk - 1) // chunk
    package_root = Path(__file__).resolve().parents[2]
    script = slurm_dir / "task.sh"
    runner.write_atomic(script, "\n".join([
        "#!/bin/sh",
        "# One task of a zavo study: runs its share of the batch named by $1.",
        f"export PYTHONPATH={shlex.quote(str(package_root))}${{PYTHONPATH:+:$PYTHONPATH}}",
        f"exec {shlex.quote(sys.executable)} -m zavo.study.worker "
        f"{shlex.quote(str(out))} \"$1\" \"$SLURM_ARRAY_TASK_ID\"",
        ""]))
    script.chmod(0o755)
    array = f"0-{tasks - 1}" + (f"%{max_parallel}" if max_parallel else "")
    args = ["sbatch", "--parsable", f"--array={array}", f"--job-name=zavo-{plan['name']}"[:64],
            f"--output={slurm_dir}/%A_%a.out", f"--chdir={out}"]
    if partition:
        args.append(f"--partition={partition}")
    if time_limit:
        args.append(f"--time={time_limit}")
    args += [str(script), str(batch)]
    proc = subprocess.run(args, capture_output=True, text=True)
    if proc.returncode != 0:
        raise EngineError(f"sbatch refused the job array: {proc.stderr.strip() or proc.stdout.strip()}")
    job = proc.stdout.strip().split(";")[0]
    with open(slurm_dir / "jobs.txt", "a", encoding="utf-8") as f:
        f.write(f"{job} {batch.name} {len(todo)} runs\n")
    return job


def job_active(job: str) -> bool:
    """Whether any task of the job is still queued or running."""
    proc = subprocess.run(["squeue", "-h", "-j", job, "-o", "%i"], capture_output=True, text=True)
    if proc.returncode != 0:
        # squeue forgets a finished job ("Invalid job id"); other failures are real.
        if "Invalid job id" in proc.stderr:
            return False
        raise EngineError(f"squeue failed: {proc.stderr.strip()}")
    return bool(proc.stdout.strip())


def wait_slurm(out: Path, job: str, todo: list[int], progress: Progress, poll: float) -> None:
    base_done, base_failed = progress.done, progress.failed
    reported: set[int] = set()
    while True:
        active = job_active(job)
        done = failed = 0
        for i in todo:
            status = runner.read_status(out, i)
            if status:
                done += 1
                if status.get("status") != "ok":
                    failed += 1
                    if i not in reported:
                        reported.add(i)
                        progress.note(f"run {runner.run_name(i)} failed: {status.get('error')}")
        progress.update(base_done + done, base_failed + failed)
        if not active:
            return
        time.sleep(poll)
