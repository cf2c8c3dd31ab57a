"""``python3 -m zavo sweep``: run, follow, stop, collect and plot a study."""

from __future__ import annotations

import argparse
import os
import signal
import sys
from pathlib import Path

from zavo._binary import SimulatorNotFound, find_simulator
from zavo.study import pool, runner, slurm, summary
from zavo.study.lock import FolderBusy, FolderLock
from zavo.study.progress import Progress
from zavo.study.studyfile import StudyError, load_study
from zavo.study.vehicle_def import definition_problems, value_ranges

USAGE = """usage: python3 -m zavo sweep STUDY.toml --out DIR [--engine local|slurm] [-j N]
                             [--retries N] [--allow-new-build] [--dry-run]
                             [slurm: --partition P --time T --account A --qos Q --mem M
                              --cpus-per-task N --constraint C --sbatch OPTION
                              --max-parallel N --chunk N --task-minutes M --no-wait]
       python3 -m zavo sweep status DIR
       python3 -m zavo sweep cancel DIR
       python3 -m zavo sweep collect DIR
       python3 -m zavo sweep plot DIR -x KEY -y METRIC [-o FILE] [--colour KEY]

Runs every combination of a study file's [grid] and [random] draws as headless
runs into DIR/runs/NNNNN/ and writes DIR/summary.csv. Running the same command
again resumes: finished runs are kept, failed and unfinished ones run again.
"""

LARGE_STUDY = 10_000  # runs from which a study says what it will take before it starts


def default_jobs() -> int:
    """The CPUs this process may run on (taskset, cgroups' cpusets), not the machine's."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _sweep_parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m zavo sweep", usage=USAGE, add_help=True)
    p.add_argument("study", help="study file (TOML)")
    p.add_argument("--out", required=True, help="study folder")
    p.add_argument("--engine", choices=("local", "slurm"), default="local")
    p.add_argument("-j", "--jobs", type=int, default=default_jobs(),
                   help="local: parallel runs (default: the CPUs this process may use)")
    p.add_argument("--retries", type=int, default=0,
                   help="run again, up to N times, runs that a node or the scheduler failed "
                        "(not the simulator's own errors)")
    p.add_argument("--allow-new-build", action="store_true",
                   help="resume with another build of the simulator than the folder's (recorded)")
    p.add_argument("--dry-run", action="store_true",
                   help="check the study and say what it would run; run nothing")
    slurm.add_arguments(p)
    return p


def _finish(out: Path, plan) -> int:
    counts = summary.collect(out, plan)
    print(f"{counts['ok']} ok, {counts['failed']} failed, {counts['missing']} not run; "
          f"summary in {out / 'summary.csv'}")
    return 0 if counts["ok"] == len(plan["runs"]) else 1


def _footprint(study, runs: int) -> str:
    """Files and disk a study's folder will take, roughly."""
    files_per_run = 5 + ("inputs" in study.base) + bool(study.base.get("log"))
    per_run = 4 * 4096  # four small files
    if study.base.get("log"):
        per_run += int(float(study.base["duration"]) / float(study.base["dt"])) * 190
    return (f"{runs} runs, about {runs * files_per_run:,} files and folders, "
            f"{runs * per_run / 1e9:.1f} GB")


def _term_as_interrupt(signum, frame) -> None:
    raise KeyboardInterrupt


def sweep(argv: list[str]) -> int:
    args = _sweep_parser().parse_args(argv)
    for name in ("jobs", "retries"):
        if getattr(args, name) < (0 if name == "retries" else 1):
            print(f"zavo sweep: --{name} must be at least {0 if name == 'retries' else 1}",
                  file=sys.stderr)
            return 2
    problem = slurm.check_arguments(args)
    if problem:
        print(f"zavo sweep: {problem}", file=sys.stderr)
        return 2
    try:
        simulator = str(find_simulator().resolve())
        ranges = value_ranges(simulator)
        study = load_study(args.study, ranges,
                           lambda path: definition_problems(simulator, path))
    except (StudyError, SimulatorNotFound) as e:
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    if ranges is None:
        print("zavo sweep: warning: vehicle values are not range-checked (no zavo-vehicle that "
              "answers 'ranges' next to the simulator or on PATH)", file=sys.stderr)
    for warning in study.warnings:
        print(f"zavo sweep: warning: {warning}", file=sys.stderr)
    out = Path(args.out).resolve()
    if len(study.runs) >= LARGE_STUDY or args.dry_run:
        print(f"{study.name}: {_footprint(study, len(study.runs))}"
              + ("" if args.dry_run else "; --dry-run shows this without running"),
              file=sys.stderr if not args.dry_run else sys.stdout)
    if args.dry_run:
        return _dry_run(study, out, args)

    lock = None
    old_term = signal.signal(signal.SIGTERM, _term_as_interrupt)
    try:
        out.mkdir(parents=True, exist_ok=True)
        lock = FolderLock(out, " ".join(["sweep", *argv]))
        slurm.refuse_if_running(out)
        build = runner.simulator_build(simulator)
        plan, added = runner.save_plan(study, out, build, args.allow_new_build)
        left = runner.clear_leftovers(out)
    except (OSError, ValueError, FolderBusy, slurm.EngineError) as e:
        if lock:
            lock.release()
        signal.signal(signal.SIGTERM, old_term)
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    try:
        return _run(out, plan, args, added, left)
    finally:
        lock.release()
        signal.signal(signal.SIGTERM, old_term)


def _dry_run(study, out: Path, args) -> int:
    todo = len(study.runs)
    if (out / runner.STUDY_FILE).exists():
        try:
            plan = runner.load_plan(out)
            known = len(plan["runs"])
            todo = len(runner.pending(out, plan)) + max(0, len(study.runs) - known)
        except (OSError, ValueError):
            pass
    print(f"{study.name}: {len(study.runs)} runs, {todo} to run ({args.engine}); keys: "
          f"{', '.join(study.keys)}")
    for i, params in enumerate(study.runs[:3]):
        print(f"  run {runner.run_name(i)}: " + ", ".join(f"{k}={v}" for k, v in params.items()))
    if args.engine == "slurm":
        print(slurm.describe_submission(study, todo, args))
    return 0


def _run(out: Path, plan, args, added: int, left: int) -> int:
    todo = runner.pending(out, plan)
    total = len(plan["runs"])
    extra = f", {added} added to the folder's" if added and added != total else ""
    print(f"{plan['name']}: {total} runs{extra}, {total - len(todo)} already done, {len(todo)} "
          f"to run ({args.engine})")
    if left:
        print(f"removed {left} unfinished run folder(s) of a process that was stopped")
    progress = Progress(total, done=total - len(todo))
    try:
        if not todo:
            pass
        elif args.engine == "local":
            for attempt in range(args.retries + 1):
                pool.run_local(out, plan, todo, args.jobs, progress)
                todo, counted = _retryable(out, todo)
                if not todo or attempt == args.retries:
                    break
                progress.note(f"running {len(todo)} run(s) again that were killed "
                              f"(retry {attempt + 1} of {args.retries})")
                progress.update(progress.done - counted, progress.failed - counted)
        else:
            waited = slurm.run(out, plan, todo, args, progress)
            if not waited:
                progress.close()
                print(f"submitted; follow it with: python3 -m zavo sweep status {out}; gather "
                      f"the results with: python3 -m zavo sweep collect {out}")
                return 0
    except KeyboardInterrupt:
        progress.close()
        stopped = slurm.cancel_own(out) if args.engine == "slurm" else ""
        print(f"interrupted{stopped}; run the same command again to resume", file=sys.stderr)
        _collect_quietly(out, plan)
        return 130
    except runner.DiskFull as e:
        progress.close()
        print(f"zavo sweep: stopped: {e.strerror}", file=sys.stderr)
        _collect_quietly(out, plan)
        return 1
    except slurm.EngineError as e:
        progress.close()
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    progress.close()
    return _finish(out, plan)


def _retryable(out: Path, todo: list[int]) -> tuple[list[int], int]:
    """Runs of todo to run again (killed, or left without a status) and how many of them
    have a failed status (counted as done and failed so far)."""
    again, counted = [], 0
    for i in todo:
        status = runner.read_status(out, i)
        if status is None or status.get("cause") in runner.RETRYABLE:
            again.append(i)
            counted += status is not None
    return again, counted


def _collect_quietly(out: Path, plan) -> None:
    """The summary of what finished; on a full disk the counts go to the terminal instead."""
    try:
        counts = summary.collect(out, plan)
        print(f"{counts['ok']} ok, {counts['failed']} failed, {counts['missing']} not run; "
              f"summary in {out / 'summary.csv'}", file=sys.stderr)
    except OSError as e:
        print(f"zavo sweep: the summary could not be written ({e.strerror or e})",
              file=sys.stderr)


def _folder(argv: list[str], command: str) -> tuple[Path, dict] | int:
    if len(argv) != 1:
        print(USAGE, end="", file=sys.stderr)
        return 2
    out = Path(argv[0]).resolve()
    try:
        return out, runner.load_plan(out)
    except ValueError as e:
        print(f"zavo sweep {command}: {e}", file=sys.stderr)
        return 2


def collect(argv: list[str]) -> int:
    found = _folder(argv, "collect")
    if isinstance(found, int):
        return found
    out, plan = found
    active = slurm.active_jobs(out)
    if active:
        print(f"Slurm job(s) {', '.join(active)} still queued or running; collecting what is done")
    return _finish(out, plan)


def status(argv: list[str]) -> int:
    found = _folder(argv, "status")
    if isinstance(found, int):
        return found
    out, plan = found
    print(summary.report(out, plan), end="")
    return 0


def cancel(argv: list[str]) -> int:
    found = _folder(argv, "cancel")
    if isinstance(found, int):
        return found
    out, _ = found
    from zavo.study.lock import holder
    said = slurm.cancel_all(out)
    who = holder(out)
    if who and who.get("host") == os.uname().nodename and who.get("pid"):
        try:
            os.kill(int(who["pid"]), signal.SIGTERM)
            said.append(f"stopped the sweep of pid {who['pid']}")
        except ProcessLookupError:
            pass
        except PermissionError:
            said.append(f"the sweep of pid {who['pid']} belongs to another user")
    elif who:
        said.append(f"the sweep holding {out} runs on {who.get('host')} (pid {who.get('pid')}); "
                    "stop it there")
    print("; ".join(said) if said else f"nothing runs in {out}")
    return 0


def main(argv: list[str]) -> int:
    commands = {"collect": collect, "status": status, "cancel": cancel}
    if argv and argv[0] in commands:
        return commands[argv[0]](argv[1:])
    if argv and argv[0] == "plot":
        from zavo.study.plot import main as plot
        return plot(argv[1:])
    if not argv or argv[0] in ("-h", "--help"):
        print(USAGE, end="")
        return 0 if argv else 2
    return sweep(argv)
