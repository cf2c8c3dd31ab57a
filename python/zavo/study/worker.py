"""``python3 -m zavo.study.worker DIR BATCH TASK``: one Slurm array task's share of a batch.

It appends ``INDEX STATUS [ERROR]`` for every run it finishes to
``DIR/slurm/tasks/JOB_TASK.txt``, which the sweep follows. Told that the time limit is
near (SIGUSR1), it ends its run in progress and asks Slurm to requeue the task when runs
are left and this attempt finished at least one; the next attempt skips finished runs.
"""

from __future__ import annotations

import json
import os
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

from zavo.study import runner

_stop = False


def _near_limit(signum, frame) -> None:
    global _stop
    _stop = True


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: python3 -m zavo.study.worker DIR BATCH.json TASK", file=sys.stderr)
        return 2
    out, batch_file, task = Path(argv[0]), Path(argv[1]), int(argv[2])
    signal.signal(signal.SIGUSR1, _near_limit)
    plan = runner.load_plan(out)
    batch = json.loads(batch_file.read_text(encoding="utf-8"))
    chunk = batch["chunk"]
    context = runner.run_context()
    job = os.environ.get("SLURM_ARRAY_JOB_ID", "local")
    array_task = os.environ.get("SLURM_ARRAY_TASK_ID", str(task))
    print(f"== attempt {context['slurm_attempt'] + 1} of task {task} on {context['host']} at "
          f"{time.strftime('%Y-%m-%d %H:%M:%S')}", flush=True)
    mine = batch["runs"][task * chunk:(task + 1) * chunk]
    started = time.monotonic()
    try:
        return _run_share(out, plan, mine, context, f"{job}_{array_task}")
    finally:
        own = resource.getrusage(resource.RUSAGE_SELF)
        runs = resource.getrusage(resource.RUSAGE_CHILDREN)
        print(f"== task ended after {time.monotonic() - started:.1f} s; CPU: simulators "
              f"{runs.ru_utime + runs.ru_stime:.2f} s, this worker "
              f"{own.ru_utime + own.ru_stime:.2f} s", flush=True)


def _run_share(out: Path, plan: dict, mine: list[int], context: dict, name: str) -> int:
    finished = 0
    with open(out / "slurm" / "tasks" / f"{name}.txt", "a", encoding="utf-8") as log:
        for n, i in enumerate(mine):
            if _stop:
                left = len(mine) - n
                if finished and os.environ.get("SLURM_JOB_ID"):
                    print(f"time limit near: {left} run(s) left, requeueing", flush=True)
                    subprocess.run(["scontrol", "requeue", os.environ["SLURM_JOB_ID"]])
                else:
                    print(f"time limit near: {left} run(s) left for a resume", flush=True)
                return 0
            status = runner.read_status(out, i)
            if status and status.get("status") == "ok":
                continue  # finished by an earlier attempt
            try:
                status = runner.run_one(out, plan, i, context)
            except runner.DiskFull as e:
                print(f"stopped: {e.strerror}", flush=True)
                return 1
            finished += 1
            error = "" if status["status"] == "ok" else f" {status['cause']}: {status['error']}"
            log.write(f"{runner.run_name(i)} {status['status']}{error}\n")
            log.flush()
            print(f"run {runner.run_name(i)}: {status['status']}{error}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
