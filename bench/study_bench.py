#!/usr/bin/env python3
"""Study throughput: a local study of N runs of D s on the demo world against the same
N bare headless runs, both over the same number of parallel processes; where the study's
extra time goes (one worker's run, step by step); and the start-up of one headless run
of a single 4 ms step.

Usage: /usr/bin/python3 bench/study_bench.py [--runs 1000] [--duration 1] [--rounds 3] [--cluster 4]
           [-j CORES] [--zavo build/shell/zavo]
Prints runs per second, the overhead per run of the study over a bare run (target
<= 10 % for 1,000 runs of 1 s), its parts, and the start-up figures. Wall times depend on
the machine's load: compare on a quiet machine; CPU figures hold better under load.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

TREE = Path(__file__).resolve().parents[1]
DURATION = 1.0
WORLD = TREE / "data" / "demo" / "demo.wrl"
VEHICLE = TREE / "data" / "vehicles" / "default.def"


def children_cpu() -> float:
    """CPU of the finished child processes and of everything they waited for (the study's
    pool workers and their simulators: the pool joins its workers before the sweep ends)."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def all_cpu() -> float:
    """children_cpu() and this process's own: the bare runs are started from here, and
    starting them costs CPU as the study's starting its runs does."""
    r = resource.getrusage(resource.RUSAGE_SELF)
    return children_cpu() + r.ru_utime + r.ru_stime


def bare_runs(zavo: str, runs: int, jobs: int, work: Path, extra: tuple[str, ...]) -> float:
    def one(i: int) -> None:
        folder = work / f"bare{i}"
        folder.mkdir()
        args = [zavo, "--headless", "--duration", str(DURATION), "--throttle", "0.5", "--steer", "0.05",
                "--world", str(WORLD), "--vehicle", str(VEHICLE), "--settings", "zavo.ini",
                "--quiet", *extra]
        subprocess.run(args, cwd=folder, check=True, stdout=subprocess.DEVNULL)
    start = time.monotonic()
    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, range(runs)))
    return time.monotonic() - start


def study_run(zavo: str, runs: int, jobs: int, work: Path) -> float:
    study = work / "bench.toml"
    study.write_text(f'[run]\nworld = "{WORLD}"\nvehicle = "{VEHICLE}"\nduration = {DURATION}\n'
                     f'throttle = 0.5\nsteer = 0.05\n[random]\nsamples = {runs}\nseed = 1\n'
                     'vehicle.MU0 = { uniform = [3.9999, 4.0] }\n')
    env = dict(os.environ, ZAVO_BIN=zavo, PYTHONPATH=str(TREE / "python"))
    start = time.monotonic()
    subprocess.run([sys.executable, "-m", "zavo", "sweep", str(study), "--out",
                    str(work / "study"), "-j", str(jobs)], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def startup(zavo: str, work: Path, count: int = 50) -> tuple[float, float]:
    args = [zavo, "--headless", "--duration", "0.004", "--world", str(WORLD), "--vehicle",
            str(VEHICLE), "--settings", str(work / "startup.ini"), "--quiet"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    cpu0, start = children_cpu(), time.monotonic()
    for _ in range(count):
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return (time.monotonic() - start) / count, (children_cpu() - cpu0) / count


def parts(zavo: str, work: Path, count: int) -> None:
    """One worker's run, step by step, in this process, against the same bare runs one
    after the other: where a study's time per run goes."""
    sys.path.insert(0, str(TREE / "python"))
    from zavo.study import runner
    from zavo.study.studyfile import load_study
    study_file = work / "parts.toml"
    study_file.write_text(f'[run]\nworld = "{WORLD}"\nvehicle = "{VEHICLE}"\n'
                          f'duration = {DURATION}\nthrottle = 0.5\nsteer = 0.05\n[random]\n'
                          f'samples = {count}\nseed = 1\n'
                          'vehicle.MU0 = { uniform = [3.9999, 4.0] }\n')
    out = work / "parts"
    out.mkdir()
    plan, _ = runner.save_plan(load_study(study_file), out, runner.simulator_build(zavo))
    spent = {"prepare": 0.0, "process": 0.0}

    def timed(name, fn):
        def wrapper(*a, **k):
            t = time.perf_counter()
            try:
                return fn(*a, **k)
            finally:
                spent[name] += time.perf_counter() - t
        return wrapper

    runner._prepare = timed("prepare", runner._prepare)
    runner.RUN_TYPES["process"] = timed("process", runner.RUN_TYPES["process"])
    context = runner.run_context()
    start = time.perf_counter()
    for i in range(count):
        runner.run_one(out, plan, i, context)
    total = time.perf_counter() - start
    # The bare runs in fresh folders too, as the study's: the simulator writes its settings
    # file there.
    args = json.loads((out / "runs" / "00000" / "command.json").read_text())["args"]
    definition = (out / "runs" / "00000" / "vehicle.def").read_bytes()
    folders = [work / f"parts-bare{i}" for i in range(count)]
    for folder in folders:
        folder.mkdir()
        (folder / "vehicle.def").write_bytes(definition)
    start = time.perf_counter()
    for folder in folders:
        subprocess.run([zavo, *args], cwd=folder, stdout=subprocess.DEVNULL, check=True)
    bare = time.perf_counter() - start
    rest = total - spent["prepare"] - spent["process"]
    ms = lambda v: v / count * 1000  # noqa: E731
    print(f"one worker's run, {count} runs one after the other (wall per run):")
    print(f"  the same command bare      {ms(bare):7.2f} ms")
    print(f"  study run                  {ms(total):7.2f} ms ({(total / bare - 1) * 100:+.0f} %):")
    print(f"    definition and command   {ms(spent['prepare']):7.2f} ms")
    print(f"    simulator process        {ms(spent['process']):7.2f} ms "
          f"({ms(spent['process'] - bare):+.2f} ms over bare: its output file, the wait)")
    print(f"    folder, figures, status  {ms(rest):7.2f} ms")


def cluster_figure(zavo: str, runs: int, nodes: int, root: Path, rounds: int) -> None:
    """A study of `runs` runs of DURATION s with default options on a simulated Slurm
    cluster of `nodes` one-CPU nodes (scripts/slurm-cluster.sh, as root) against the same
    study on the local engine with -j nodes."""
    cluster = root / "cluster"
    script = TREE / "scripts" / "slurm-cluster.sh"
    proc = subprocess.run(["bash", str(script), "start", str(cluster), str(nodes)],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        print(f"cluster figure skipped: {proc.stderr.strip()}")
        return
    env = dict(os.environ, ZAVO_BIN=zavo, PYTHONPATH=str(TREE / "python"),
               SLURM_CONF=str(cluster / "slurm.conf"))
    study = root / "cluster.toml"
    study.write_text(f'[run]\nworld = "{WORLD}"\nvehicle = "{VEHICLE}"\nduration = {DURATION}\n'
                     f'throttle = 0.5\nsteer = 0.05\n[random]\nsamples = {runs}\nseed = 1\n'
                     'vehicle.MU0 = { uniform = [3.9999, 4.0] }\n')
    walls: dict[str, list[float]] = {"local": [], "slurm": []}
    cpus: dict[str, list[float]] = {"local": [], "slurm": []}
    try:
        # Rounds in turn and medians: the machine's speed drifts.
        for k in range(rounds):
            for name, extra in (("local", ["-j", str(nodes)]), ("slurm", ["--engine", "slurm"])):
                folder = root / f"cluster-{name}"
                cpu0, start = children_cpu(), time.monotonic()
                subprocess.run([sys.executable, "-m", "zavo", "sweep", str(study), "--out",
                                str(folder), *extra], env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                walls[name].append(time.monotonic() - start)
                # The tasks' CPU is not ours: each task's output ends with it.
                cpu = children_cpu() - cpu0
                for output in (folder / "slurm").glob("*.out"):
                    for line in output.read_text().splitlines():
                        if line.startswith("== task ended"):
                            cpu += sum(float(v) for v in re.findall(r"([0-9.]+) s", line)[1:])
                cpus[name].append(cpu)
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        subprocess.run(["bash", str(script), "stop", str(cluster)], capture_output=True)
    local, slurm = (statistics.median(walls[n]) for n in ("local", "slurm"))
    print(f"{runs} runs of {DURATION:g} s, default options, median of {rounds} rounds: local "
          f"-j {nodes} wall {local:.1f} s; Slurm on {nodes} simulated one-CPU nodes wall "
          f"{slurm:.1f} s ({slurm / local:.2f}x; goal <= 1.5x); rounds local "
          + ", ".join(f"{w:.1f}" for w in walls["local"]) + " s, Slurm "
          + ", ".join(f"{w:.1f}" for w in walls["slurm"]) + " s")
    local_cpu, slurm_cpu = (statistics.median(cpus[n]) / runs * 1000 for n in ("local", "slurm"))
    print(f"  CPU per run (simulators, workers, the sweep): local {local_cpu:.1f} ms, Slurm "
          f"{slurm_cpu:.1f} ms ({slurm_cpu / local_cpu:.2f}x); under load the wall times favour "
          "Slurm, whose tasks each get their own share of the CPUs (the kernel's autogroups)")


def measure(fn, *args) -> tuple[float, float]:
    cpu0 = all_cpu()
    wall = fn(*args)
    return wall, all_cpu() - cpu0


def main() -> int:
    global DURATION
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=1000)
    p.add_argument("--duration", type=float, default=1.0, help="simulated seconds per run")
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--zavo", default=str(TREE / "build" / "shell" / "zavo"))
    p.add_argument("--cluster", type=int, metavar="NODES",
                   help="only the Slurm figure: the study on a simulated cluster of NODES nodes "
                        "(as root) against local -j NODES (e.g. --cluster 4 --duration 5)")
    args = p.parse_args()
    DURATION = args.duration
    zavo = str(Path(args.zavo).resolve())
    if not os.access(zavo, os.X_OK):
        print(f"study_bench: {zavo} is not built", file=sys.stderr)
        return 1
    root = Path(tempfile.mkdtemp(prefix="zavo-study-bench-"))
    n = args.runs
    try:
        if args.cluster:
            cluster_figure(zavo, n, args.cluster, root, args.rounds)
            return 0
        parts(zavo, root, min(n, 200))
        wall, cpu = startup(zavo, root)
        print(f"headless start to exit (--duration 0.004, demo world): "
              f"wall {wall * 1000:.1f} ms, CPU {cpu * 1000:.1f} ms per run (target < 10 ms)")
        kinds = (("bare", "bare headless runs", bare_runs, ((),)),
                 ("metrics", "bare runs --metrics", bare_runs, (("--metrics",),)),
                 ("logged", "bare runs with log", bare_runs, (("--log", "log.csv"),)),
                 ("study", "study (sweep, local)", study_run, ()))
        # Rounds in turn (bare, ..., study, bare, ...) and medians: the machine's speed drifts.
        rounds: dict[str, list[tuple[float, float]]] = {name: [] for name, *_ in kinds}
        for _ in range(args.rounds):
            for name, _label, fn, extra in kinds:
                work = root / name
                work.mkdir()
                rounds[name].append(measure(fn, zavo, n, args.jobs, work, *extra))
                shutil.rmtree(work, ignore_errors=True)
        figures = {name: (statistics.median(w for w, _ in r), statistics.median(c for _, c in r))
                   for name, r in rounds.items()}
        print(f"{n} runs of {DURATION:g} s on the demo world, {args.jobs} at a time, median of "
              f"{args.rounds} rounds (CPU: all processes, the Python that starts the runs included):")
        for name, label, *_ in kinds:
            wall, cpu = figures[name]
            print(f"  {label:22s} wall {wall:7.2f} s {n / wall:6.1f} runs/s   "
                  f"CPU {cpu / n * 1000:6.1f} ms/run")
        (bw, bc), (sw, sc) = figures["bare"], figures["study"]
        mc, lc = figures["metrics"][1], figures["logged"][1]
        ratios = sorted(s_[1] / b[1] for s_, b in zip(rounds["study"], rounds["bare"]))
        print(f"  overhead per run over a bare run: wall {(sw - bw) / n * 1000:+.1f} ms "
              f"({(sw / bw - 1) * 100:+.0f} %), CPU {(sc - bc) / n * 1000:+.1f} ms "
              f"({(sc / bc - 1) * 100:+.0f} %; rounds {(ratios[0] - 1) * 100:+.0f} to "
              f"{(ratios[-1] - 1) * 100:+.0f} %); target <= 10 %")
        print(f"  of which the simulator's --metrics: CPU {(mc - bc) / n * 1000:+.1f} ms per run; "
              f"the rest is the study's own work ({(sc - mc) / n * 1000:+.1f} ms)")
        print(f"  a run log costs CPU {(lc - bc) / n * 1000:+.1f} ms per run; the study's figures come "
              "from --metrics and need none (run.log = true keeps one)")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
