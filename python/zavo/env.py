"""Reinforcement-learning environments: keep the lane at a target speed.

`DrivingEnv` follows the reset/step interface of the common environment API
(``reset(seed=None, options=None) -> (obs, info)``, ``step(action) -> (obs,
reward, terminated, truncated, info)``, ``observation_space``,
``action_space``, ``render()``, ``close()``) and `VecDrivingEnv` that of its
vector API. They subclass gymnasium's classes when gymnasium is importable and
are plain classes otherwise; with gymnasium the id ``zavo/LaneKeeping-v0`` is
registered (random roads).

Backends: ``backend="core"`` (the default) steps the simulator's vehicle model
in-process (``zavo.core``); ``backend="simulator"`` steps a headless simulator
process in lock-step, for co-simulation with what the simulator shows.

Roads (``track``): ``"demo"`` the demo world's loop; ``"random"`` a new road
for each episode drawn from a seed (see `ROAD_RANGES`); ``"evaluation"`` the
fixed roads of `EVALUATION_SEEDS` in turn; a world file; or a
``zavo.core.Road``. ``reset(options={"road": SEED})`` drives the random road of
that seed.

Action: ``[steer, accelerator]``, each clipped to -1..1: steer x 0.6545 rad
(+ left); accelerator > 0 is throttle, < 0 brake.

Observation (float32, clipped to `observation_space`): ``[lane_error,
heading_error, speed_error, forward_speed, steer, accelerator, offset_1 ..
offset_k, heading_1 .. heading_k]``: metres left of the lane centre (the
road's centre line moved ``lane`` to the left), the yaw against the road's
direction (rad, + left), forward speed less the target (m/s), the forward speed,
the action in force, then the road preview: the lateral offset (m, + left) and
the heading against the car's yaw (rad, + left) of the road's centre line at
each distance of ``preview`` ahead.

Reward per step, clipped to -1..1::

    1 - lane_weight * (lane_error / half_lane)^2
      - speed_weight * (speed_error / target_speed)^2
      - heading_weight * heading_error^2
      - steer_rate_weight * (steer - previous steer)^2

Terminated when the car leaves the road (its centre more than
``road_half_width`` from the centre line; default half the road's width) or
overturned; truncated after ``max_steps`` or 5 m before an open road's end.

With the core backend an action acts over the step (``subplug`` x ``dt`` =
0.04 s) and the observation is the state at its end. With the simulator
backend each exchange answers with the state at the moment the action arrives,
so an action shows in the observation of the following step.
"""

from __future__ import annotations

import functools
import math
import os
from pathlib import Path

import numpy as np

from zavo.road import road_errors

try:  # gymnasium is optional (not packaged for Debian 12)
    import gymnasium as _gym
    from gymnasium import spaces as _spaces
    from gymnasium.vector import VectorEnv as _VectorBase
    _Base = _gym.Env
except ImportError:
    _gym = None
    _spaces = None
    _Base = object
    _VectorBase = object

#: Radians of steering at steer action 1 (the model's own limit).
MAX_STEER = 0.6545
#: Metres ahead of the car at which the observation previews the road.
PREVIEW = (5.0, 10.0, 20.0, 40.0)
#: The ranges random roads are drawn from (arguments of zavo.core.random_road).
ROAD_RANGES = {"min_length": 400.0, "max_length": 1000.0, "min_width": 7.0, "max_width": 9.0,
               "max_curvature": 1 / 30, "straight_share": 0.3}
#: Training roads are drawn from seeds below this.
TRAINING_SEEDS = 1_000_000
#: The fixed evaluation roads: seeds training never draws.
EVALUATION_SEEDS = tuple(range(TRAINING_SEEDS, TRAINING_SEEDS + 20))
#: Weights of the reward terms (arguments of the environments).
REWARD_WEIGHTS = {"lane_weight": 1.0, "speed_weight": 1.0, "heading_weight": 0.0,
                  "steer_rate_weight": 0.1}
#: End bits of zavo.core.LaneKeeping: off the road, overturned, road's end, max_steps.
_OFF_ROAD, _OVERTURNED, _ROAD_END, _TIME_UP = 1, 2, 4, 8
_TERMINAL = _OFF_ROAD | _OVERTURNED
_HEAD = 6  # observation columns before the preview
_TRACKS = ("demo", "random", "evaluation")


def _core():
    try:
        from zavo import core
    except ImportError as e:
        raise ImportError(f"zavo.core is not built or installed ({e}); the core backend, random "
                          "roads and the road preview need it (backend='simulator', preview=() "
                          "do without)") from None
    return core


@functools.lru_cache(maxsize=256)
def road(seed: int, ranges: tuple = ()):
    """The random road of a seed (zavo.core.Road), drawn within ROAD_RANGES and ranges."""
    return _core().random_road(int(seed), **{**ROAD_RANGES, **dict(ranges)})


def numbered(path, episode: int) -> Path:
    """The log path of an episode: ``run.csv`` -> ``run-001.csv`` (".csv" added without a suffix)."""
    p = Path(os.fspath(path))
    return p.with_name(f"{p.stem if p.suffix else p.name}-{episode:03d}{p.suffix or '.csv'}")


class Box:
    """The bounds and shape of a continuous space (used when gymnasium is missing)."""

    def __init__(self, low, high, shape=None, dtype=np.float32, seed=None):
        shape = tuple(shape if shape is not None else np.shape(low))
        self.low = np.broadcast_to(np.asarray(low, dtype=dtype), shape).copy()
        self.high = np.broadcast_to(np.asarray(high, dtype=dtype), shape).copy()
        self.shape = shape
        self.dtype = np.dtype(dtype)
        self._rng = np.random.default_rng(seed)

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)

    def sample(self):
        return self._rng.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x) -> bool:
        x = np.asarray(x)
        return x.shape == self.shape and bool(np.all((x >= self.low) & (x <= self.high)))

    def __repr__(self):
        return f"Box({self.low.min()}, {self.high.max()}, {self.shape}, {self.dtype})"


def _box(low, high):
    low = np.asarray(low, dtype=np.float32)
    high = np.asarray(high, dtype=np.float32)
    if _spaces is not None:
        return _spaces.Box(low=low, high=high, dtype=np.float32)
    return Box(low, high)


def _bounds(k: int) -> tuple[np.ndarray, np.ndarray]:
    """The observation's bounds with k preview distances (as zavo.core.LaneKeeping's)."""
    high = np.array([20, math.pi, 50, 50, 1, 1] + [100] * k + [math.pi] * k, dtype=np.float32)
    low = -high
    return low, high


class _Options:
    """The settings both environments share, checked once."""

    def __init__(self, track, backend, target_speed, lane, half_lane, road_half_width, max_steps,
                 preview, road_ranges, weights, dt, subplug, vehicle):
        if backend not in ("core", "simulator"):
            raise ValueError(f"backend is 'core' or 'simulator', not {backend!r}")
        if isinstance(track, str) and track not in _TRACKS and not Path(track).is_file():
            raise ValueError(f"track is one of {', '.join(_TRACKS)}, a world file or a "
                             f"zavo.core.Road; {track!r} is none of them")
        unknown = set(weights) - set(REWARD_WEIGHTS)
        if unknown:
            raise TypeError(f"unknown argument(s) {', '.join(sorted(unknown))}")
        self.track = "demo" if track is None else track
        self.backend = backend
        self.target_speed = float(target_speed)
        self.lane = float(lane)
        self.half_lane = float(half_lane)
        self.road_half_width = None if road_half_width is None else float(road_half_width)
        self.max_steps = int(max_steps)
        self.preview = tuple(float(d) for d in preview)
        self.road_ranges = tuple(sorted((road_ranges or {}).items()))
        self.weights = {**REWARD_WEIGHTS, **{k: float(v) for k, v in weights.items()}}
        for name, value in [("target_speed", self.target_speed), ("half_lane", self.half_lane),
                            ("max_steps", self.max_steps)]:
            if not value > 0:
                raise ValueError(f"{name} must be above 0, not {value}")
        if self.road_half_width is not None and not self.road_half_width > 0:
            raise ValueError(f"road_half_width must be above 0, not {self.road_half_width}")
        self.dt, self.subplug, self.vehicle = dt, subplug, vehicle

    @property
    def drawn(self) -> bool:
        """Roads are drawn for each episode."""
        return isinstance(self.track, str) and self.track in ("random", "evaluation")

    def world(self):
        """The world the cars are set up on (a path, a Road, or None for the demo)."""
        if self.drawn:
            return road(EVALUATION_SEEDS[0], self.road_ranges)
        if isinstance(self.track, str):
            return None if self.track == "demo" else self.track
        return self.track

    def task(self, n: int):
        core = _core()
        kwargs = {} if self.dt is None else {"dt": float(self.dt)}
        if self.subplug is not None:
            kwargs["subplug"] = int(self.subplug)
        return core.LaneKeeping(
            world=self.world(), vehicle=self.vehicle, n=n, target_speed=self.target_speed,
            lane=self.lane, half_lane=self.half_lane, road_half_width=self.road_half_width or 0.0,
            max_steps=self.max_steps, preview=list(self.preview), **kwargs, **self.weights)


class _Roads:
    """Which road each episode drives: random seeds from a generator, or the evaluation set."""

    def __init__(self, options: _Options, count: int):
        self.options = options
        self.count = count
        self.rng = np.random.default_rng()
        self.turn = [i for i in range(count)]  # next evaluation road of each environment

    def seed(self, seed):
        self.rng = np.random.default_rng(seed)
        self.turn = [i for i in range(self.count)]

    def next(self, i: int, chosen=None):
        """The road of environment i's next episode (None: the track's own)."""
        if chosen is not None:
            return road(int(chosen), self.options.road_ranges)
        if self.options.track == "random":
            return road(int(self.rng.integers(TRAINING_SEEDS)), self.options.road_ranges)
        if self.options.track == "evaluation":
            seed = EVALUATION_SEEDS[self.turn[i] % len(EVALUATION_SEEDS)]
            self.turn[i] += self.count
            return road(seed, self.options.road_ranges)
        return None


class DrivingEnv(_Base):
    """Keep the lane at a target speed (see the module's text for the details).

    Defaults: the demo world's loop, its right-hand lane (1.75 m right of the
    centre line), 10 m/s, ``max_steps = 2000`` (80 s of 0.04 s steps).
    ``log``: a run log per episode, numbered (``run.csv`` -> ``run-001.csv``,
    ``run-002.csv``, ...).
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 25}

    def __init__(self, target_speed: float = 10.0, lane: float = -1.75, half_lane: float = 1.75,
                 road_half_width: float | None = None, max_steps: int = 2000, *,
                 track="demo", backend: str = "core", preview=PREVIEW, road_ranges=None,
                 render_mode: str | None = None, log=None, dt=None, subplug=None, vehicle=None,
                 **options):
        weights = {k: options.pop(k) for k in list(options) if k in REWARD_WEIGHTS}
        self.options = _Options(track, backend, target_speed, lane, half_lane, road_half_width,
                                max_steps, preview, road_ranges, weights, dt, subplug, vehicle)
        if render_mode not in (None, "rgb_array"):
            raise ValueError(f"render_mode is None or 'rgb_array', not {render_mode!r}")
        self.render_mode = render_mode
        self.log = log
        self.episode = 0
        self.simulator_options = options
        if backend == "core" and options:
            raise TypeError(f"unknown argument(s) {', '.join(sorted(options))} (simulator options "
                            "go with backend='simulator')")
        if backend == "simulator" and self.options.drawn:
            raise ValueError("random and evaluation roads need backend='core'")
        # Kept as attributes: callers read them.
        self.target_speed, self.lane, self.half_lane = target_speed, lane, half_lane
        self.max_steps = self.options.max_steps
        self.action_space = _box([-1.0, -1.0], [1.0, 1.0])
        self.observation_space = _box(*_bounds(len(self.options.preview)))
        self._roads = _Roads(self.options, 1)
        self._backend = (_CoreBackend if backend == "core" else _SimulatorBackend)(self)
        self._obs = None

    @property
    def road(self):
        """The road of the episode (zavo.core.Road; None without zavo.core)."""
        return self._backend.road

    @property
    def sim(self):
        """The simulator session of the simulator backend (None otherwise or when closed)."""
        return getattr(self._backend, "sim", None)

    def state(self) -> dict:
        """The car's state: zavo.core.COLUMNS (core) or the simulator's observation and their values."""
        return self._backend.state()

    def reset(self, *, seed: int | None = None, options: dict | None = None):
        """The car back at the start (of a new road when roads are drawn); (observation, info)."""
        if _gym is not None:
            super().reset(seed=seed)
        if seed is not None:
            self._roads.seed(seed)
            self.action_space.seed(seed)
        chosen = (options or {}).get("road")
        if chosen is not None and self.options.backend != "core":
            raise ValueError("options={'road': ...} needs backend='core'")
        self.episode += 1
        log = None if self.log is None else numbered(self.log, self.episode)
        self._obs, info = self._backend.reset(self._roads.next(0, chosen), log)
        return self._obs, info

    def step(self, action):
        try:
            steer, accel = (float(a) for a in np.asarray(action, dtype=np.float64).reshape(2))
        except (TypeError, ValueError):
            raise ValueError(f"the action is [steer, accelerator], two finite numbers; got "
                             f"{action!r}") from None
        if not (math.isfinite(steer) and math.isfinite(accel)):
            raise ValueError(f"the action is [steer, accelerator], two finite numbers; got {action!r}")
        obs, reward, end, info = self._backend.step(steer, accel)
        self._obs = obs
        terminated = bool(end & _TERMINAL)
        info["off_road"] = bool(end & _OFF_ROAD)
        info["overturned"] = bool(end & _OVERTURNED)
        info["road_end"] = bool(end & _ROAD_END)
        return obs, float(reward), terminated, bool(end) and not terminated, info

    def render(self):
        """A top-down picture of the road and the car (rgb_array: height x width x 3 uint8)."""
        if self.render_mode is None:
            return None
        state = self.state()
        return picture(self.road, state["x"], state["y"], state["yaw"])

    def close(self):
        self._backend.close()


class _CoreBackend:
    def __init__(self, env: DrivingEnv):
        self.env = env
        self.task = env.options.task(1)
        self.road = self.task.road(0)
        self.ready = False
        self.logging = False

    def state(self) -> dict:
        return dict(zip(_core().COLUMNS, self.task.states()[0].tolist()))

    def reset(self, road, log):
        obs = self.task.reset(0, road)
        if road is not None:
            self.road = road
        if log is not None:
            path = self.task.open_log(0, log)
            self.logging = True
        elif self.logging:
            self.task.close_log(0)
            self.logging = False
        self.ready = True
        info = {"road_seed": self.road.seed if self.env.options.drawn else None}
        if log is not None:
            info["log"] = path
        return obs, info

    def step(self, steer, accel):
        if not self.ready:
            raise RuntimeError("call reset() before step()")
        obs, reward, end = self.task.step_one(steer, accel)
        return obs, reward, end, {}

    def close(self):
        if self.logging:
            self.task.close_log(0)
            self.logging = False


class _SimulatorBackend:
    """Lock-step with a headless simulator; a fresh simulator for each episode that stepped."""

    def __init__(self, env: DrivingEnv):
        self.env = env
        self.sim = None
        o = env.options
        self.world = None if o.track == "demo" else o.track
        if not isinstance(self.world, (str, os.PathLike, type(None))):
            raise ValueError("backend='simulator' drives a world file or the demo world")
        self.road = None
        if o.preview or env.render_mode is not None:
            self.road = _core().Model(world=self.world, vehicle=o.vehicle).road
        self.steer = self.accel = 0.0
        self.steps = 0
        self.last_time = 0.0
        self.last = None

    def state(self) -> dict:
        return dict(self.last)

    def reset(self, road, log):
        from zavo.simulator import Simulator
        if self.sim is None or self.sim.steps > 0 or log is not None:
            self.close()
            o = self.env.options
            self.sim = Simulator(world=self.world, vehicle=o.vehicle, dt=o.dt, subplug=o.subplug,
                                 log=log, **self.env.simulator_options)
        self.steer = self.accel = 0.0
        self.steps = 0
        self.last = self.sim.initial_observation
        self.last_time = self.last["time"]
        obs, _, _ = self.evaluate(self.last, 0.0)
        info = {"state": self.last}
        if log is not None:
            info["log"] = str(self.sim.log_path)
        return obs, info

    def evaluate(self, state, steer_rate: float):
        """(observation, reward, off road) of a state, as zavo.core.LaneKeeping computes them."""
        o = self.env.options
        lateral, heading = road_errors(state)
        preview = []
        if o.preview:
            preview = self.road.ahead(state["x"], state["y"], state["yaw"], o.preview)[:-1]
        low, high = self.env.observation_space.low, self.env.observation_space.high
        values = [lateral - o.lane, heading, state["forward_speed"] - o.target_speed,
                  state["forward_speed"], self.steer, self.accel, *preview]
        obs = np.clip(np.array(values, dtype=np.float32), low, high)
        w = o.weights
        reward = (1.0 - w["lane_weight"] * (float(obs[0]) / o.half_lane) ** 2
                  - w["speed_weight"] * (float(obs[2]) / o.target_speed) ** 2
                  - w["heading_weight"] * float(obs[1]) ** 2
                  - w["steer_rate_weight"] * steer_rate ** 2)
        half_width = o.road_half_width or (0.5 * self.road.width if self.road else 3.5)
        return obs, max(-1.0, min(1.0, reward)), abs(lateral) > half_width

    def step(self, steer, accel):
        if self.sim is None:
            raise RuntimeError("call reset() before step()")
        steer, accel = (max(-1.0, min(1.0, v)) for v in (steer, accel))
        rate = steer - self.steer
        self.steer, self.accel = steer, accel
        state = self.sim.step(throttle=max(accel, 0.0), brake=max(-accel, 0.0),
                              steer=steer * MAX_STEER)
        self.steps += 1
        self.last = state
        obs, reward, off_road = self.evaluate(state, rate)
        overturned = state["time"] < self.last_time  # the simulator placed the car back
        self.last_time = state["time"]
        end = (_OFF_ROAD if off_road else 0) | (_OVERTURNED if overturned else 0)
        if self.steps >= self.env.options.max_steps:
            end |= _TIME_UP
        return obs, reward, end, {"state": state, "reset_by_simulator": overturned}

    def close(self):
        if self.sim is not None:
            self.sim.close()
            self.sim = None


class VecDrivingEnv(_VectorBase):
    """``num_envs`` lane-keeping environments stepped together in C++ (zavo.core).

    The vector API of gymnasium 1.x: ``reset(seed=None, options=None) -> (obs,
    infos)``, ``step(actions) -> (obs, rewards, terminations, truncations,
    infos)`` with arrays of ``num_envs`` rows. Takes DrivingEnv's arguments
    (core backend; ``track="random"`` by default).

    ``autoreset_mode``: ``"next_step"`` (gymnasium's default): the step after
    an episode ended resets that environment, ignores its action and returns
    its first observation with reward 0 and neither flag set;
    ``"same_step"``: the ending step returns the next episode's first
    observation and puts the last one in ``infos["final_obs"]`` (rows where
    ``infos["_final_obs"]`` is set); ``"disabled"``: ended environments wait
    for ``reset(options={"reset_mask": mask})``.
    """

    metadata = {"render_modes": ["rgb_array"], "autoreset_mode": "next_step"}

    def __init__(self, num_envs: int = 8, *, track="random", autoreset_mode: str = "next_step",
                 target_speed: float = 10.0, lane: float = -1.75, half_lane: float = 1.75,
                 road_half_width: float | None = None, max_steps: int = 2000, preview=PREVIEW,
                 road_ranges=None, render_mode: str | None = None, dt=None, subplug=None,
                 vehicle=None, **weights):
        mode = str(getattr(autoreset_mode, "value", autoreset_mode)).lower()
        if mode not in ("next_step", "same_step", "disabled"):
            raise ValueError(f"autoreset_mode is next_step, same_step or disabled, not {mode!r}")
        if int(num_envs) < 1:
            raise ValueError("num_envs must be at least 1")
        if render_mode not in (None, "rgb_array"):
            raise ValueError(f"render_mode is None or 'rgb_array', not {render_mode!r}")
        self.options = _Options(track, "core", target_speed, lane, half_lane, road_half_width,
                                max_steps, preview, road_ranges, weights, dt, subplug, vehicle)
        self.num_envs = int(num_envs)
        self.render_mode = render_mode
        self.autoreset_mode = mode
        self.metadata = {**type(self).metadata, "autoreset_mode": self._mode_value(mode)}
        low, high = _bounds(len(self.options.preview))
        self.single_observation_space = _box(low, high)
        self.single_action_space = _box([-1.0, -1.0], [1.0, 1.0])
        n = self.num_envs
        self.observation_space = _box(np.tile(low, (n, 1)), np.tile(high, (n, 1)))
        self.action_space = _box(np.full((n, 2), -1.0), np.full((n, 2), 1.0))
        self.task = self.options.task(n)
        self._roads = _Roads(self.options, n)
        self._action_shape = (n, 2)
        self._ended = np.zeros(n, dtype=bool)
        self._obs = np.zeros((n, self.task.width), dtype=np.float32)
        self._seeds = np.full(n, -1, dtype=np.int64)
        self.closed = False

    @staticmethod
    def _mode_value(mode: str):
        enum = getattr(getattr(_gym, "vector", None), "AutoresetMode", None)
        return enum(mode) if enum is not None else mode

    def _reset_one(self, i: int, chosen=None):
        r = self._roads.next(i, chosen)
        self._obs[i] = self.task.reset(i, r)
        self._seeds[i] = r.seed if r is not None else -1

    def reset(self, *, seed=None, options: dict | None = None):
        """Resets every environment (or those of ``options["reset_mask"]``); (obs, infos).

        ``seed``: an int seeds the road draws; ``options["roads"]``: a road seed
        for each environment.
        """
        if seed is not None:
            self._roads.seed(seed if not isinstance(seed, (list, tuple)) else seed[0])
            self.single_action_space.seed(seed if not isinstance(seed, (list, tuple)) else seed[0])
        options = options or {}
        mask = np.asarray(options.get("reset_mask", np.ones(self.num_envs, dtype=bool)), dtype=bool)
        if mask.shape != (self.num_envs,):
            raise ValueError("reset_mask: a flag for each environment")
        roads = options.get("roads")
        if roads is not None and len(roads) != self.num_envs:
            raise ValueError("roads: a road seed for each environment")
        for i in np.flatnonzero(mask):
            self._reset_one(int(i), None if roads is None else roads[i])
        self._ended[mask] = False
        return self._obs.copy(), {"road_seed": self._seeds.copy(),
                                  "_road_seed": np.ones(self.num_envs, dtype=bool)}

    def step(self, actions):
        actions = np.asarray(actions, dtype=np.float32)
        if actions.shape != self._action_shape:
            raise ValueError(f"actions: an array of {self.num_envs} rows (steer, accelerator), "
                             f"not of shape {actions.shape}")
        hold = None
        ended = self._ended
        if ended.any():
            if self.autoreset_mode == "next_step":
                for i in np.flatnonzero(ended):
                    self._reset_one(int(i))
            hold = ended
        obs, rewards, terminated, truncated, ends = self.task.step(actions, hold)
        done = terminated | truncated
        infos = {}
        if ends.any():
            infos = {"off_road": (ends & _OFF_ROAD) != 0, "road_end": (ends & _ROAD_END) != 0,
                     "overturned": (ends & _OVERTURNED) != 0, "_off_road": done,
                     "_road_end": done, "_overturned": done}
            if self.autoreset_mode == "same_step":
                final = np.empty(self.num_envs, dtype=object)
                for i in np.flatnonzero(done):
                    final[i] = obs[i].copy()
                    self._reset_one(int(i))
                    obs[i] = self._obs[i]
                infos["final_obs"] = final
                infos["_final_obs"] = done
                done = np.zeros_like(done)
        if self.autoreset_mode == "disabled" and hold is not None:
            done = done | ended  # held until reset(options={"reset_mask": ...})
        self._ended = done
        self._obs = obs
        return obs, rewards, terminated, truncated, infos

    def render(self):
        """Pictures of every environment (rgb_array), as DrivingEnv.render draws one."""
        if self.render_mode is None:
            return None
        states = self.task.states()
        x, y, yaw = (_core().COLUMNS.index(c) for c in ("x", "y", "yaw"))
        return tuple(picture(self.task.road(i), s[x], s[y], s[yaw]) for i, s in enumerate(states))

    def close(self, **kwargs):
        self.closed = True


# --- pictures ------------------------------------------------------------------------------


def picture(road, x: float, y: float, yaw: float, size: int = 256, span: float = 64.0) -> np.ndarray:
    """A top-down picture (size x size x 3 uint8) of the road around the car, north up.

    The road's surface is grey with its centre line white, the car red with its
    nose yellow, the ground green; the picture spans ``span`` metres.
    """
    image = np.empty((size, size, 3), dtype=np.uint8)
    image[:] = (70, 120, 60)
    scale = span / size
    axis = (np.arange(size) + 0.5) * scale - span / 2
    px = x + axis[None, :]
    py = y - axis[:, None]  # rows downwards are south
    if road is not None:
        centre = road.centre
        half = 0.5 * road.width if road.width > 0 else 3.5
        near = np.flatnonzero(np.hypot(centre[:, 0] - x, centre[:, 1] - y) < span)
        distance = np.full((size, size), np.inf)
        for k in near:
            if k + 1 >= len(centre):
                continue
            (ax, ay), (bx, by) = centre[k], centre[k + 1]
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            if length2 <= 0:
                continue
            t = np.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0)
            np.minimum(distance, np.hypot(px - ax - t * dx, py - ay - t * dy), out=distance)
        image[distance < half] = (110, 110, 110)
        image[distance < 0.15] = (235, 235, 235)
    c, s = math.cos(yaw), math.sin(yaw)
    along = (px - x) * c + (py - y) * s
    across = -(px - x) * s + (py - y) * c
    body = (np.abs(along) < 2.2) & (np.abs(across) < 0.9)
    image[body] = (200, 30, 30)
    image[body & (along > 1.6)] = (240, 220, 40)
    return image


# --- registration ----------------------------------------------------------------------------


def register_envs() -> None:
    """Registers ``zavo/LaneKeeping-v0`` (random roads) with gymnasium; the package's entry point."""
    if _gym is None:
        return
    from gymnasium.envs.registration import registry, register
    if "zavo/LaneKeeping-v0" in registry:
        return
    register(id="zavo/LaneKeeping-v0", entry_point="zavo.env:DrivingEnv",
             vector_entry_point="zavo.env:VecDrivingEnv", kwargs={"track": "random"})


register_envs()
