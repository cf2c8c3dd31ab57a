"""Saved driving policies: a linear policy in a .npz file, or a Python file's ``policy`` function.

A policy maps an observation of `zavo.env.DrivingEnv` (a float32 array) to an
action ``[steer, accelerator]``. The .npz file keeps the observation layout it
was trained on (preview distances, target speed, lane), so whoever drives it
builds the same observation.
"""

from __future__ import annotations

import importlib.util
import os
from pathlib import Path

import numpy as np

from zavo.env import PREVIEW


def observation_scale(preview) -> np.ndarray:
    """Typical sizes of the observation's numbers, which a linear policy divides them by."""
    preview = tuple(preview)
    head = [1.0, 0.2, 5.0, 10.0, 1.0, 1.0]
    return np.array(head + [max(1.0, d / 5) for d in preview] + [0.3] * len(preview),
                    dtype=np.float32)


class LinearPolicy:
    """``action = clip(W @ (obs / scale) + b, -1, 1)``; ``weights`` is W with b as its last column."""

    def __init__(self, weights, preview=PREVIEW, target_speed: float = 10.0,
                 lane: float = -1.75):
        self.preview = tuple(float(d) for d in preview)
        self.scale = observation_scale(self.preview)
        self.weights = np.asarray(weights, dtype=np.float32).reshape(2, len(self.scale) + 1)
        self.target_speed = float(target_speed)
        self.lane = float(lane)

    @property
    def env_options(self) -> dict:
        """DrivingEnv's arguments that give the observation this policy reads."""
        return {"preview": self.preview, "target_speed": self.target_speed, "lane": self.lane}

    def __call__(self, obs) -> np.ndarray:
        obs = np.asarray(obs, dtype=np.float32)
        return np.clip(obs / self.scale @ self.weights[:, :-1].T + self.weights[:, -1], -1, 1)

    def save(self, path) -> None:
        np.savez(path, weights=self.weights, preview=np.array(self.preview),
                 target_speed=self.target_speed, lane=self.lane, kind="linear")

    @classmethod
    def load(cls, path) -> "LinearPolicy":
        with np.load(path, allow_pickle=False) as f:
            if "weights" not in f or str(f.get("kind", "")) != "linear":
                raise ValueError(f"{path} is no saved linear policy (weights and kind missing)")
            return cls(f["weights"], tuple(f["preview"]), float(f["target_speed"]),
                       float(f["lane"]))


def load_policy(path):
    """A saved policy: a LinearPolicy from .npz, or the ``policy`` function of a .py file
    (which may set ``ENV_OPTIONS``, DrivingEnv's arguments for its observation)."""
    path = Path(os.fspath(path))
    if not path.is_file():
        raise FileNotFoundError(f"no policy file {path}")
    if path.suffix == ".npz":
        return LinearPolicy.load(path)
    if path.suffix == ".py":
        spec = importlib.util.spec_from_file_location(f"zavo_policy_{path.stem}", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        fn = getattr(module, "policy", None)
        if not callable(fn):
            raise ValueError(f"{path} defines no function policy(observation)")
        fn.env_options = dict(getattr(module, "ENV_OPTIONS", {}))
        return fn
    raise ValueError(f"{path}: a policy is a .npz file (train_lane_keeper.py) or a .py file "
                     "with a function policy(observation)")
