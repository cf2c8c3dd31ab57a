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
roads, which training never draws, and ten training roads held back; the policy
saved is the one that did best on those.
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
# Training roads held back to choose the policy by: training draws below them.
VALIDATION_SEEDS = tuple(range(TRAINING_SEEDS - 10, TRAINING_SEEDS))


def drive(env: VecDrivingEnv, roads, act, steps: int):
    """Drives every car of env on its road until its episode ends or steps run out.

    act(obs) gives the actions. Returns (returns per car, lane errors and forward
    speeds: steps x cars with NaN after a car's end, and which cars left the road
    or overturned). Each step adds its progress (forward speed / target speed, at
    most 1) to the return besides its reward: the reward of a car standing in its lane is
    0, no worse than that of one that drives off the road, and standing still
    must not pay.
    """
    obs, _ = env.reset(options={"roads": list(roads)})
    n = env.num_envs
    returns = np.zeros(n)
    errors = np.full((steps, n), np.nan, dtype=np.float32)
    speeds = np.full((steps, n), np.nan, dtype=np.float32)
    going = np.ones(n, dtype=bool)
    failed = np.zeros(n, dtype=bool)
    for t in range(steps):
        obs, rewards, terminated, truncated, _ = env.step(act(obs))
        target = env.options.target_speed
        returns += np.where(going, rewards + np.minimum(obs[:, 3], target) / target, 0.0)
        errors[t, going] = obs[going, 0]
        speeds[t, going] = obs[going, 3]
        failed |= going & terminated
        going &= ~(terminated | truncated)
        if not going.any():
            break
    return returns, errors, speeds, failed


def lane_error(errors: np.ndarray, speeds: np.ndarray, failed: np.ndarray) -> dict:
    """RMS and largest lane error and the mean forward speed after the warm-up, over all
    roads; roads left."""
    e = errors[WARM_UP:]
    e = e[~np.isnan(e)]
    v = speeds[WARM_UP:]
    v = v[~np.isnan(v)]
    return {"rms": float(np.sqrt(np.mean(e * e))) if e.size else float("inf"),
            "worst": float(np.max(np.abs(e))) if e.size else float("inf"),
            "speed": float(np.mean(v)) if v.size else 0.0,
            "failed": int(failed.sum())}


def beats(result: dict, pid: dict) -> bool:
    """A smaller lane error at the PID's pace (at least 95 % of its mean speed), leaving the
    road no more often."""
    return result["failed"] <= pid["failed"] and result["rms"] < pid["rms"] and \
        result["speed"] >= 0.95 * pid["speed"]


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
    _, errors, speeds, failed = drive(env, roads, make_act(len(roads)) if make_act else act,
                                      steps)
    return lane_error(errors, speeds, failed)


class Trainer:
    def __init__(self, population: int, roads: int, steps: int, seed: int, workers: int = 2):
        self.population, self.roads, self.steps = population, roads, steps
        self.rng = np.random.default_rng(seed)
        self.scale = observation_scale(PREVIEW)
        self.shape = (2, len(self.scale) + 1)
        # The mean starts with the accelerator holding the target speed; the steering and
        # the rest are learnt.
        self.mean = np.zeros(self.shape)
        self.mean[1, 2] = -0.5
        self.std = np.full(self.shape, 0.3)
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

            returns, _, _, _ = drive(env, np.tile(seeds, k), act, self.steps)
            return returns.reshape(k, self.roads).mean(axis=1)

        parts = np.split(candidates, np.cumsum(self.parts)[:-1])
        return np.concatenate(list(self.pool.map(run, self.envs, parts)))

    def generation(self, noise: float) -> float:
        seeds = self.rng.integers(VALIDATION_SEEDS[0], size=self.roads)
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
    parser.add_argument("--steps", type=int, default=1000, help="steps per training episode")
    parser.add_argument("--eval-roads", type=int, default=len(EVALUATION_SEEDS))
    parser.add_argument("--eval-steps", type=int, default=2500, help="steps per evaluation road")
    parser.add_argument("--eval-every", type=int, default=5, help="generations between evaluations")
    parser.add_argument("--validation-roads", type=int, default=len(VALIDATION_SEEDS),
                        help="held-back training roads the saved policy is chosen on")
    parser.add_argument("--seed", type=int, default=0)
    args = parser.parse_args(argv)

    started = time.monotonic()
    roads = EVALUATION_SEEDS[:args.eval_roads]
    pid = evaluate(None, roads, args.eval_steps, make_act=PidDriver)
    print(f"PID example on {len(roads)} evaluation roads: lane error RMS {pid['rms']:.3f} m, "
          f"largest {pid['worst']:.2f} m, mean speed {pid['speed']:.2f} m/s, roads left "
          f"{pid['failed']}", flush=True)

    trainer = Trainer(args.population, args.roads, args.steps, args.seed)
    validation = VALIDATION_SEEDS[:args.validation_roads]
    beaten_at = None
    chosen = None  # (validation key, generation, policy, evaluation figures)
    budget = started + 60 * args.minutes
    for g in range(1, args.generations + 1):
        noise = 0.05 * max(0.0, 1 - g / 40)
        best = trainer.generation(noise)
        last = g == args.generations or time.monotonic() > budget
        if g % args.eval_every == 0 or last:
            policy = trainer.policy()
            result = evaluate(policy, roads, args.eval_steps)
            # Chosen on the validation roads: fewest left, at the target's pace, smallest error.
            held = evaluate(policy, validation, args.eval_steps)
            key = (held["failed"], held["speed"] < 0.95 * pid["speed"], held["rms"])
            if chosen is None or key < chosen[0]:
                chosen = (key, g, policy, result)
            wall = time.monotonic() - started
            better = beats(result, pid)
            if better and beaten_at is None:
                beaten_at = wall
            print(f"generation {g:3d} {wall:6.1f} s: best return {best:7.1f}, evaluation lane "
                  f"error RMS {result['rms']:.3f} m, largest {result['worst']:.2f} m, mean speed "
                  f"{result['speed']:.2f} m/s, roads left {result['failed']}"
                  f"{'  (beats PID)' if better else ''}", flush=True)
        if last:
            break
    _, generation, policy, result = chosen
    policy.save(args.out)
    wall = time.monotonic() - started
    print(f"policy: {args.out} (generation {generation}, chosen on {len(validation)} held-back "
          f"training roads); {wall:.1f} s; its evaluation lane error RMS {result['rms']:.3f} m, "
          f"roads left {result['failed']}, against PID {pid['rms']:.3f} m, {pid['failed']}; "
          + (f"PID beaten after {beaten_at:.1f} s" if beaten_at else "PID not beaten"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
