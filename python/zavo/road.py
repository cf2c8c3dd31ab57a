"""The car's place in its lane, from the simulator's road measures."""

from __future__ import annotations

import math


def wrap_angle(a: float) -> float:
    """The angle in [-pi, pi)."""
    return (a + math.pi) % (2 * math.pi) - math.pi


def road_errors(obs: dict) -> tuple[float, float]:
    """(lateral, heading): metres left of the road's centre line and radians
    of the car's yaw left of the road's direction, in the car's direction of travel.

    The simulator's road offset is measured along the road's cross-section
    and its road heading points one way along the road; both are turned
    round when the car drives the other way.
    """
    error = wrap_angle(obs["yaw"] - obs["road_heading"])
    if abs(error) > math.pi / 2:
        return -obs["road_offset"], wrap_angle(error - math.pi)
    return obs["road_offset"], error
