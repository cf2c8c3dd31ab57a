"""``python3 -m zavo sweep``: run, collect and plot a study."""

from __future__ import annotations

import argparse
import math
import os
import sys
from pathlib import Path

from zavo._binary import SimulatorNotFound, find_simulator
from zavo.study import engines, runner, summary
from zavo.study.progress import Progress
from zavo.study.studyfile import StudyError, load_study

USAGE = """usage: python3 -m zavo sweep STUDY.toml --out DIR [--engine local|slurm] [-j N]
                             [--partition P] [--time T] [--max-parallel N] [--chunk N]
                             [--no-wait]
       python3 -m zavo sweep collect DIR
       python3 -m zavo sweep plot DIR -x KEY -y METRIC [-o FILE]

Runs every combination of a study file's [grid] and [random] draws as headless
runs into DIR/runs/NNNNN/ and writes DIR/summary.csv. Running the same command
again resumes: finished runs are kept, failed and unfinished ones run again.
"""


def _sweep_parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m zavo sweep", usage=USAGE, add_help=True)
    p.add_argument("study", help="study file (TOML)")
    p.add_argument("--out", required=True, help="study folder")
    p.add_argument("--engine", choices=("local", "slurm"), default="local")
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                   help="local: parallel runs (default: the machine's cores)")
    p.add_argument("--partition", help="slurm: partition")
    p.add_argument("--time", dest="time_limit", help="slurm: time limit of each task")
    p.add_argument("--max-parallel", type=int, help="slurm: tasks running at once")
    p.add_argument("--chunk", type=int, help="slurm: runs per array task "
                   "(default: at most 500 tasks)")
    p.add_argument("--no-wait", action="store_true",
                   help="slurm: submit and return; gather later with 'sweep collect DIR'")
    p.add_argument("--poll", type=float, default=2.0, help="slurm: seconds between queue polls")
    return p


def _finish(out: Path, plan) -> int:
    counts = summary.collect(out, plan)
    print(f"{counts['ok']} ok, {counts['failed']} failed, {counts['missing']} not run; "
          f"summary in {out / 'summary.csv'}")
    return 0 if counts["ok"] == len(plan["runs"]) else 1


def sweep(argv: list[str]) -> int:
    args = _sweep_parser().parse_args(argv)
    if args.jobs < 1:
        print("zavo sweep: -j must be at least 1", file=sys.stderr)
        return 2
    for name in ("max_parallel", "chunk"):
        if getattr(args, name) is not None and getattr(args, name) < 1:
            print(f"zavo sweep: --{name.replace('_', '-')} must be at least 1", file=sys.stderr)
            return 2
    try:
        study = load_study(args.study)
        simulator = str(find_simulator().resolve())
    except (StudyError, SimulatorNotFound) as e:
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    for warning in study.warnings:
        print(f"zavo sweep: warning: {warning}", file=sys.stderr)
    out = Path(args.out).resolve()
    try:
        out.mkdir(parents=True, exist_ok=True)
        plan = runner.save_plan(study, out, simulator)
    except (OSError, ValueError) as e:
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    todo = runner.pending(out, plan)
    total = len(plan["runs"])
    print(f"{study.name}: {total} runs, {total - len(todo)} already done, {len(todo)} to run "
          f"({args.engine})")
    progress = Progress(total, done=total - len(todo))
    try:
        if not todo:
            pass
        elif args.engine == "local":
            engines.run_local(out, plan, todo, args.jobs, progress)
        else:
            chunk = args.chunk or max(1, math.ceil(len(todo) / 500))
            job = engines.submit_slurm(out, plan, todo, chunk, args.partition, args.time_limit,
                                       args.max_parallel)
            progress.note(f"Slurm job {job}: {math.ceil(len(todo) / chunk)} tasks of up to "
                          f"{chunk} runs")
            if args.no_wait:
                progress.close()
                print(f"submitted; gather the results with: python3 -m zavo sweep collect {out}")
                return 0
            engines.wait_slurm(out, job, todo, progress, args.poll)
    except KeyboardInterrupt:
        progress.close()
        print("interrupted; run the same command again to resume", file=sys.stderr)
        summary.collect(out, plan)
        return 130
    except engines.EngineError as e:
        progress.close()
        print(f"zavo sweep: {e}", file=sys.stderr)
        return 2
    progress.close()
    return _finish(out, plan)


def collect(argv: list[str]) -> int:
    if len(argv) != 1:
        print(USAGE, end="", file=sys.stderr)
        return 2
    out = Path(argv[0]).resolve()
    try:
        plan = runner.load_plan(out)
    except ValueError as e:
        print(f"zavo sweep collect: {e}", file=sys.stderr)
        return 2
    active = []
    jobs = out / "slurm" / "jobs.txt"
    if jobs.exists() and engines.shutil.which("squeue"):
        for line in jobs.read_text().splitlines():
            job = line.split()[0]
            try:
                if engines.job_active(job):
                    active.append(job)
            except engines.EngineError:
                pass
    if active:
        print(f"Slurm job(s) {', '.join(active)} still queued or running; collecting what is done")
    return _finish(out, plan)


def main(argv: list[str]) -> int:
    if argv and argv[0] == "collect":
        return collect(argv[1:])
    if argv and argv[0] == "plot":
        from zavo.study.plot import main as plot
        return plot(argv[1:])
    if not argv or argv[0] in ("-h", "--help"):
        print(USAGE, end="")
        return 0 if argv else 2
    return sweep(argv)
