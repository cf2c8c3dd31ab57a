#!/usr/bin/env python3
"""Figures of zavo.core and the environments on it, paired in one run.

    PYTHONPATH=python:build/python-core python3 bench/python_core_bench.py \
        [--model-step-bench build/bench/model_step_bench] [--seconds 3] [--train]

- Batch of 64 cars, 10 physics steps per environment step: cost per physics
  step against model_step_bench's bare step on the same flat ground (goal:
  within 1.25x).
- VecDrivingEnv(8) on random roads, random actions (many episodes end early,
  so resets are counted in): steps/s (goal: at least 50,000).
- One DrivingEnv step on the in-process model against a step of the
  simulator backend (goal: at least 5x); reset times of both.
- --train: the training example's wall time to beat the PID example and its
  final lane error.
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
if (ROOT / "build" / "python-core").is_dir():
    sys.path.append(str(ROOT / "build" / "python-core"))

from zavo import core  # noqa: E402
from zavo.env import DrivingEnv, VecDrivingEnv  # noqa: E402


CPU = {}  # figure -> its CPU time per call, beside the wall-clock one


def timed(fn, seconds: float, name: str | None = None) -> tuple[int, float]:
    """Calls fn until seconds have passed; (calls, elapsed wall seconds). The CPU seconds
    per call go to CPU[name]: on a loaded machine they show what the wall time hides."""
    calls, start, cpu = 0, time.perf_counter(), time.process_time()
    while True:
        fn()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            if name:
                CPU[name] = (time.process_time() - cpu) / calls
            return calls, elapsed


def bare_step_ns(program: Path) -> tuple[float, float] | None:
    """(wall, CPU) nanoseconds of model_step_bench's step on flat ground."""
    if not program.is_file():
        return None
    out = subprocess.run([str(program), "--benchmark_filter=BM_StepDynamicsFlatWorld$",
                          "--benchmark_format=json", "--benchmark_min_time=1"],
                         capture_output=True, text=True, check=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[bench.get("time_unit", "ns")]
    return bench["real_time"] * scale, bench["cpu_time"] * scale


def batch_step_ns(seconds: float) -> float:
    flat = core.random_road(1)  # a road on flat ground, as model_step_bench's world
    batch = core.Batch(world=flat, n=64)
    actions = np.tile(np.array([[0.15, -0.3]], dtype=np.float32), (64, 1))
    batch.step(actions, substeps=500)  # rolling, as the bare step's model is
    calls, elapsed = timed(lambda: batch.step(actions), seconds, "batch")
    CPU["batch"] *= 1e9 / (64 * batch.subplug)
    return elapsed / (calls * 64 * batch.subplug) * 1e9


def vec_rate(seconds: float, n: int = 8) -> tuple[float, int]:
    env = VecDrivingEnv(n, track="random")
    env.reset(seed=0)
    rng = np.random.default_rng(0)
    actions = rng.uniform(-1, 1, (256, n, 2)).astype(np.float32)
    actions[:, :, 1] = np.abs(actions[:, :, 1])
    k = [0]
    ended = [0]

    def step():
        _, _, terminated, truncated, _ = env.step(actions[k[0] % 256])
        ended[0] += int((terminated | truncated).sum())
        k[0] += 1

    calls, elapsed = timed(step, seconds, "vec")
    CPU["vec"] = n / CPU["vec"]
    return calls * n / elapsed, ended[0]


def single_rates(seconds: float) -> dict:
    figures = {}
    env = DrivingEnv()
    env.reset()
    action = np.array([0.02, 0.4], dtype=np.float32)
    calls, elapsed = timed(lambda: env.step(action), seconds, "core")
    figures["core_steps_per_s"] = calls / elapsed
    resets, elapsed = timed(env.reset, 0.5)
    figures["core_reset_us"] = elapsed / resets * 1e6
    rand = DrivingEnv(track="random")
    rand.reset(seed=0)
    resets, elapsed = timed(rand.reset, 0.5)
    figures["random_road_reset_us"] = elapsed / resets * 1e6

    sim = DrivingEnv(backend="simulator", max_steps=10**9)
    try:
        sim.reset()
        sim.step(action)
        calls, elapsed = timed(lambda: sim.step(action), seconds)
        figures["simulator_steps_per_s"] = calls / elapsed
        t0 = time.perf_counter()
        sim.reset()  # after steps: a fresh simulator
        figures["simulator_reset_after_steps_ms"] = (time.perf_counter() - t0) * 1e3
        t0 = time.perf_counter()
        sim.reset()  # again without a step
        figures["simulator_reset_again_ms"] = (time.perf_counter() - t0) * 1e3
    finally:
        sim.close()
    return figures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--model-step-bench", type=Path,
                        default=ROOT / "build" / "bench" / "model_step_bench")
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--train", action="store_true")
    args = parser.parse_args()

    bare = bare_step_ns(args.model_step_bench)
    batch = batch_step_ns(args.seconds)
    print(f"Batch(64) x 10 physics steps per env step: {batch:.0f} ns per physics step "
          f"({1e9 / (batch * 10):,.0f} env steps/s on one core); CPU {CPU['batch']:.0f} ns")
    if bare is not None:
        print(f"model_step_bench bare step: {bare[0]:.0f} ns, CPU {bare[1]:.0f} ns; ratio "
              f"{batch / bare[0]:.2f}, CPU {CPU['batch'] / bare[1]:.2f} (goal <= 1.25)")
    rate, episodes = vec_rate(args.seconds)
    print(f"VecDrivingEnv(8), random roads, random actions: {rate:,.0f} steps/s "
          f"(per CPU second {CPU['vec']:,.0f}), {episodes} episodes ended and reset "
          f"(goal >= 50,000)")
    s = single_rates(args.seconds)
    print(f"DrivingEnv step: core {s['core_steps_per_s']:,.0f}/s, simulator backend "
          f"{s['simulator_steps_per_s']:,.0f}/s, ratio "
          f"{s['core_steps_per_s'] / s['simulator_steps_per_s']:.1f} (goal >= 5); core per CPU "
          f"second {1 / CPU['core']:,.0f}")
    print(f"reset: core {s['core_reset_us']:.1f} us, random road {s['random_road_reset_us']:.1f} "
          f"us (goal < 1 ms); simulator backend {s['simulator_reset_after_steps_ms']:.1f} ms "
          f"after steps, {s['simulator_reset_again_ms']:.3f} ms again without a step")
    if args.train:
        proc = subprocess.run([sys.executable, str(ROOT / "examples" / "train_lane_keeper.py"),
                               "--out", "/tmp/zavo_bench_keeper.npz"],
                              capture_output=True, text=True)
        print(proc.stdout.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
