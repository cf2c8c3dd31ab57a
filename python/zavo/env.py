"""A reinforcement-learning environment: keep the lane of the demo loop at a target speed.

`DrivingEnv` follows the reset/step interface of the common environment API
(``reset(seed=None) -> (obs, info)``, ``step(action) -> (obs, reward,
terminated, truncated, info)``, ``observation_space``, ``action_space``,
``close()``). It subclasses ``gymnasium.Env`` when gymnasium is importable
and is a plain class otherwise.

Action: ``[steer, accelerator]``, each in -1..1: steer × 0.6545 rad (+ left);
accelerator > 0 is throttle, < 0 brake.

Observation (float32): ``[lane_error, heading_error, speed_error,
forward_speed, steer, accelerator]``: metres from the lane centre (+ left of
it), the yaw against the road's direction (radians, + left), forward speed
less the target (m/s), forward speed, and the action in force.

Reward per step: ``1 - (lane_error / half_lane)^2 - (speed_error / target)^2``,
clipped to -1..1. Terminated when the car leaves the road (more than
``road_half_width`` from its centre) or the simulator puts it back at the start
(it overturned); truncated after ``max_steps``.

Each exchange the simulator receives the action and answers with the state at
that moment; the action then acts over the next ``subplug × dt`` seconds, so
its effect shows in the observation of the following step (hence the action in
the observation).
"""

from __future__ import annotations

import math

from zavo.road import road_errors
from zavo.simulator import MAX_STEER, Simulator

try:
    import numpy as np
except ImportError:  # pragma: no cover
    np = None

try:  # pragma: no cover - gymnasium is not packaged for Debian 12
    import gymnasium as _gym
    from gymnasium import spaces as _spaces
    _Base = _gym.Env
except ImportError:
    _gym = None
    _spaces = None
    _Base = object


class Box:
    """The bounds and shape of a continuous space (used when gymnasium is missing)."""

    def __init__(self, low, high, shape, dtype="float32", seed=None):
        self.low = np.full(shape, low, dtype=dtype) if np is not None else [low] * shape[0]
        self.high = np.full(shape, high, dtype=dtype) if np is not None else [high] * shape[0]
        self.shape = tuple(shape)
        self.dtype = np.dtype(dtype) if np is not None else dtype
        self._rng = np.random.default_rng(seed) if np is not None else None

    def seed(self, seed=None):
        if np is not None:
            self._rng = np.random.default_rng(seed)

    def sample(self):
        if np is None:
            import random
            return [random.uniform(lo, hi) for lo, hi in zip(self.low, self.high)]
        return self._rng.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x) -> bool:
        values = list(x)
        return len(values) == self.shape[0] and all(
            lo <= v <= hi for v, lo, hi in zip(values, self.low, self.high))

    def __repr__(self):
        return f"Box({float(self.low[0])}, {float(self.high[0])}, {self.shape}, {self.dtype})"


def _box(low, high, n):
    if _spaces is not None:
        return _spaces.Box(low=low, high=high, shape=(n,), dtype=np.float32)
    return Box(low, high, (n,))


class DrivingEnv(_Base):
    """Keep the lane of the demo loop at a target speed (see the module's text)."""

    metadata = {"render_modes": []}

    def __init__(self, target_speed: float = 10.0, lane: float = -1.75, half_lane: float = 1.75,
                 road_half_width: float = 3.5, max_steps: int = 2000, **simulator_options):
        self.target_speed = float(target_speed)
        self.lane = float(lane)
        self.half_lane = float(half_lane)
        self.road_half_width = float(road_half_width)
        self.max_steps = int(max_steps)
        self.simulator_options = simulator_options
        self.action_space = _box(-1.0, 1.0, 2)
        self.observation_space = _box(-math.inf, math.inf, 6)
        self.sim: Simulator | None = None
        self._action = (0.0, 0.0)
        self._steps = 0
        self._last_time = 0.0

    def _vector(self, obs: dict):
        lateral, heading = road_errors(obs)
        values = [lateral - self.lane, heading, obs["forward_speed"] - self.target_speed,
                  obs["forward_speed"], self._action[0], self._action[1]]
        return np.array(values, dtype=np.float32) if np is not None else values

    def reset(self, *, seed: int | None = None, options: dict | None = None):
        """Starts a fresh simulator (the car at the world's start pose)."""
        if _gym is not None:
            super().reset(seed=seed)
        elif seed is not None:
            self.action_space.seed(seed)
        self.close()
        self.sim = Simulator(**self.simulator_options)
        self._action = (0.0, 0.0)
        self._steps = 0
        obs = self.sim.initial_observation
        self._last_time = obs["time"]
        return self._vector(obs), {"state": obs}

    def step(self, action):
        if self.sim is None:
            raise RuntimeError("call reset() before step()")
        values = [float(a) for a in action]
        if len(values) != 2 or not all(math.isfinite(v) for v in values):
            raise ValueError(f"the action is [steer, accelerator], two finite numbers; got {action!r}")
        steer, accel = (max(-1.0, min(1.0, v)) for v in values)
        self._action = (steer, accel)
        obs = self.sim.step(throttle=max(accel, 0.0), brake=max(-accel, 0.0),
                            steer=steer * MAX_STEER)
        self._steps += 1
        vector = self._vector(obs)
        lateral, _ = road_errors(obs)
        lane_error = lateral - self.lane
        speed_error = obs["forward_speed"] - self.target_speed
        reward = 1.0 - (lane_error / self.half_lane) ** 2 - (speed_error / self.target_speed) ** 2
        reward = max(-1.0, min(1.0, reward))
        was_reset = obs["time"] < self._last_time  # the simulator placed the car back at the start
        self._last_time = obs["time"]
        off_road = abs(lateral) > self.road_half_width
        terminated = off_road or was_reset
        truncated = not terminated and self._steps >= self.max_steps
        info = {"state": obs, "off_road": off_road, "reset_by_simulator": was_reset}
        return vector, float(reward), bool(terminated), bool(truncated), info

    def close(self):
        if self.sim is not None:
            self.sim.close()
            self.sim = None
