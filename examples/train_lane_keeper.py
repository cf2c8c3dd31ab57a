#!/usr/bin/env python3
"""Trains a lane keeper on random roads with the cross-entropy method, NumPy only,
and compares its lane error on the unseen evaluation roads with the PID example's.

    PYTHONPATH=python python3 examples/train_lane_keeper.py --out keeper.npz
    PYTHONPATH=python python3 -m zavo drive --policy keeper.npz

The policy is linear in the observation of zavo.env (lane and heading errors,
speed, the action in force and the preview of the road ahead). Each generation
draws candidates around the present mean, drives each on the same few random
roads (all cars of a generation in C++ batches, one per core) and moves the
mean to the best quarter. Every few generations the mean drives the evaluation
roads, which training never draws.
"""

from __future__ import annotations

import argparse
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from pid_lap import PID  # noqa: E402

from zavo.env import EVALUATION_SEEDS, MAX_STEER, PREVIEW, TRAINING_SEEDS, VecDrivingEnv  # noqa: E402
from zavo.policy import LinearPolicy, observation_scale  # noqa: E402

WARM_UP = 50  # steps (2 s) from rest left out of the lane error, as pid_lap leaves them out


def drive(env: VecDrivingEnv, roads, act, steps: int):
    """Drives every car of env on its road until its episode ends or steps run out.

    act(obs) gives the actions. Returns (returns per car, lane errors: steps x cars
    with NaN after a car's end, and which cars left the road or overturned). The
    steps a car that left the road did not drive count -1 each in its return, so
    that leaving early never pays.
    """
    obs, _ = env.reset(options={"roads": list(roads)})
    n = env.num_envs
    returns = np.zeros(n)
    errors = np.full((steps, n), np.nan, dtype=np.float32)
    going = np.ones(n, dtype=bool)
    failed = np.zeros(n, dtype=bool)
    for t in range(steps):
        obs, rewards, terminated, truncated, _ = env.step(act(obs))
        returns += np.where(going, rewards, 0.0)
        errors[t, going] = obs[going, 0]
        returns -= np.where(going & terminated, steps - t - 1, 0)
        failed |= going & terminated
        going &= ~(terminated | truncated)
        if not going.any():
            break
    return returns, errors, failed


def lane_error(errors: np.ndarray, failed: np.ndarray) -> dict:
    """RMS and largest lane error after the warm-up, over all roads; roads left."""
    e = errors[WARM_UP:]
    e = e[~np.isnan(e)]
    return {"rms": float(np.sqrt(np.mean(e * e))) if e.size else float("inf"),
            "worst": float(np.max(np.abs(e))) if e.size else float("inf"),
            "failed": int(failed.sum())}


class PidDriver:
    """pid_lap.py's controllers, one pair per car, on DrivingEnv's observation."""

    def __init__(self, n: int):
        self.steering = [PID(kp=0.08, ki=0.005, kd=0.01, dt=0.04, limit=MAX_STEER) for _ in range(n)]
        self.throttle = [PID(kp=0.3, ki=0.05, kd=0.0, dt=0.04, limit=1.0) for _ in range(n)]

    def __call__(self, obs):
        actions = np.zeros((len(obs), 2), dtype=np.float32)
        for i, row in enumerate(obs):
            lane_error, heading, speed_error = float(row[0]), float(row[1]), float(row[2])
            actions[i, 0] = self.steering[i](-lane_error - 4.0 * np.sin(heading)) / MAX_STEER
            actions[i, 1] = self.throttle[i](-speed_error)
        return actions


def evaluate(act, roads, steps: int, make_act=None) -> dict:
    env = VecDrivingEnv(len(roads), track="evaluation", autoreset_mode="disabled",
                        max_steps=steps)
    _, errors, failed = drive(env, roads, make_act(len(roads)) if make_act else act, steps)
    return lane_error(errors, failed)


class Trainer:
    def __init__(self, population: int, roads: int, steps: int, seed: int, workers: int = 2):
        self.population, self.roads, self.steps = population, roads, steps
        self.rng = np.random.default_rng(seed)
        self.scale = observation_scale(PREVIEW)
        self.shape = (2, len(self.scale) + 1)
        self.mean = np.zeros(self.shape)
        self.std = np.full(self.shape, 0.5)
        self.elite = max(2, population // 4)
        # Candidates split between the workers, each a batch of candidates x roads.
        sizes = [len(part) for part in np.array_split(np.arange(population), workers) if len(part)]
        self.parts = sizes
        self.envs = [VecDrivingEnv(k * roads, track="random", autoreset_mode="disabled",
                                   max_steps=steps) for k in sizes]
        self.pool = ThreadPoolExecutor(len(sizes))

    def fitness(self, candidates: np.ndarray, seeds) -> np.ndarray:
        """Mean return of each candidate over the roads of the seeds."""
        def run(env, weights):
            k = len(weights)

            def act(obs):
                x = (obs / self.scale).reshape(k, self.roads, -1)
                a = np.einsum("crd,cad->cra", x, weights[:, :, :-1]) + weights[:, None, :, -1]
                return np.clip(a, -1, 1).reshape(k * self.roads, 2).astype(np.float32)

            returns, _, _ = drive(env, np.tile(seeds, k), act, self.steps)
            return returns.reshape(k, self.roads).mean(axis=1)

        parts = np.split(candidates, np.cumsum(self.parts)[:-1])
        return np.concatenate(list(self.pool.map(run, self.envs, parts)))

    def generation(self, noise: float) -> float:
        seeds = self.rng.integers(TRAINING_SEEDS, size=self.roads)
        candidates = self.mean + self.std * self.rng.standard_normal(
            (self.population,) + self.shape)
        candidates[0] = self.mean  # the mean itself competes
        scores = self.fitness(candidates, seeds)
        best = candidates[np.argsort(scores)[-self.elite:]]
        self.mean = best.mean(axis=0)
        self.std = best.std(axis=0) + noise
        return float(scores.max())

    def policy(self) -> LinearPolicy:
        return LinearPolicy(self.mean, PREVIEW)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="lane_keeper.npz", help="policy file to write (.npz)")
    parser.add_argument("--minutes", type=float, default=5.0, help="training time budget")
    parser.add_argument("--generations", type=int, default=1000, help="at most this many")
    parser.add_argument("--population", type=int, default=32)
    parser.add_argument("--roads", type=int, default=4, help="training roads per generation")
    parser.add_argument("--steps", type=int, default=500, help="steps per training episode")
    parser.add_argument("--eval-roads", type=int, default=len(EVALUATION_SEEDS))
    parser.add_argument("--eval-steps", type=int, default=2500, help="steps per evaluation road")
    parser.add_argument("--eval-every", type=int, default=5, help="generations between evaluations")
    parser.add_argument("--seed", type=int, default=0)
    args = parser.parse_args(argv)

    started = time.monotonic()
    roads = EVALUATION_SEEDS[:args.eval_roads]
    pid = evaluate(None, roads, args.eval_steps, make_act=PidDriver)
    print(f"PID example on {len(roads)} evaluation roads: lane error RMS {pid['rms']:.3f} m, "
          f"largest {pid['worst']:.2f} m, roads left {pid['failed']}", flush=True)

    trainer = Trainer(args.population, args.roads, args.steps, args.seed)
    beaten_at = None
    result = None
    budget = started + 60 * args.minutes
    for g in range(1, args.generations + 1):
        noise = 0.05 * max(0.0, 1 - g / 40)
        best = trainer.generation(noise)
        last = g == args.generations or time.monotonic() > budget
        if g % args.eval_every == 0 or last:
            result = evaluate(trainer.policy(), roads, args.eval_steps)
            wall = time.monotonic() - started
            beats = result["failed"] <= pid["failed"] and result["rms"] < pid["rms"]
            if beats and beaten_at is None:
                beaten_at = wall
            print(f"generation {g:3d} {wall:6.1f} s: best return {best:7.1f}, evaluation lane "
                  f"error RMS {result['rms']:.3f} m, largest {result['worst']:.2f} m, roads left "
                  f"{result['failed']}{'  (beats PID)' if beats else ''}", flush=True)
        if last:
            break
    trainer.policy().save(args.out)
    wall = time.monotonic() - started
    print(f"policy: {args.out}; {wall:.1f} s; final lane error RMS {result['rms']:.3f} m against "
          f"PID {pid['rms']:.3f} m; " + (f"PID beaten after {beaten_at:.1f} s" if beaten_at
                                         else "PID not beaten"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
