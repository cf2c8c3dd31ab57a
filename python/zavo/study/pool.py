"""The local engine: worker processes that pull batches of runs.

Each worker is forked once with the plan and runs the batches it is handed, reporting
every run's status on its pipe. Batches shrink as the queue drains, so the workers end
together. A worker ends with the sweep: it ignores Ctrl+C (the sweep stops it), and the
kernel sends it SIGTERM when the sweep's process dies, even by SIGKILL; on SIGTERM it
kills the simulator of its run in progress and exits, leaving that run's temporary
folder for the next resume to remove.
"""

from __future__ import annotations

import ctypes
import errno
import os
import signal
from multiprocessing import get_context
from multiprocessing.connection import Connection, wait
from pathlib import Path
from typing import Any

from zavo.study import runner
from zavo.study.progress import Progress

PR_SET_PDEATHSIG = 1
MAX_BATCH = 16


def _die_with_parent(parent: int) -> None:
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent:  # the parent died before prctl
        os._exit(1)


def _on_term(signum, frame) -> None:
    proc = runner.current_process
    if proc is not None:
        try:
            proc.kill()
        except OSError:
            pass
    os._exit(128 + signum)


def _worker(conn: Connection, out: Path, plan: dict[str, Any], parent: int) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, _on_term)
    _die_with_parent(parent)
    context = runner.run_context()
    while True:
        try:
            batch = conn.recv()
        except EOFError:
            return
        if batch is None:
            return
        for i in batch:
            try:
                status = runner.run_one(out, plan, i, context)
            except runner.DiskFull as e:
                conn.send(("full", i, str(e.strerror)))
                return
            conn.send(("run", i, status))
        conn.send(("idle", None, None))


def batch_size(left: int, jobs: int) -> int:
    """Runs per batch: a few batches per worker while many are left, single runs at the end."""
    return max(1, min(MAX_BATCH, left // (4 * jobs)))


def run_local(out: Path, plan: dict[str, Any], todo: list[int], jobs: int,
              progress: Progress) -> None:
    """Runs the runs of todo on `jobs` workers. Raises runner.DiskFull when the disk is
    full (after stopping the workers); KeyboardInterrupt stops the workers too."""
    ctx = get_context("fork")
    queue = list(todo)
    jobs = max(1, min(jobs, len(queue)))
    workers: dict[Connection, Any] = {}
    in_hand: dict[Connection, int] = {}  # runs handed to a worker and not reported yet
    done, failed = progress.done, progress.failed
    ended = False

    def hand(conn: Connection) -> None:
        n = batch_size(len(queue), jobs)
        batch, queue[:n] = queue[:n], []
        in_hand[conn] = len(batch)
        conn.send(batch if batch else None)

    try:
        for _ in range(jobs):
            mine, theirs = ctx.Pipe()
            proc = ctx.Process(target=_worker, args=(theirs, out, plan, os.getpid()), daemon=True)
            proc.start()
            theirs.close()
            workers[mine] = proc
            hand(mine)
        live = set(workers)
        while live:
            for conn in wait(list(live), timeout=1.0):
                try:
                    kind, i, status = conn.recv()
                except EOFError:
                    live.discard(conn)
                    if in_hand.get(conn):
                        progress.note(f"a worker ended unexpectedly; {in_hand[conn]} of its runs "
                                      "are left for the next resume")
                    continue
                if kind == "full":
                    raise runner.DiskFull(errno.ENOSPC, status)
                if kind == "idle":
                    if queue:
                        hand(conn)
                    else:
                        conn.send(None)
                        live.discard(conn)
                    continue
                in_hand[conn] -= 1
                done += 1
                if status["status"] != "ok":
                    failed += 1
                    progress.note(f"run {runner.run_name(i)} failed: {status['error']}")
                progress.update(done, failed)
            progress.update(done, failed)
        ended = True
    finally:
        # Normal end: the workers have been told to stop. Otherwise stop them now: each
        # kills its simulator first.
        for proc in workers.values():
            if not ended and proc.is_alive():
                proc.terminate()
        for conn, proc in workers.items():
            proc.join(10)
            if proc.is_alive():
                proc.kill()
                proc.join()
            conn.close()
