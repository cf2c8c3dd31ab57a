"""Names of the simulator's state numbers.

A state number below 1000 names a single float, from 1000 a 3-vector. On the
plug-in link a negative number reads the state and a positive one writes it.
"""

from __future__ import annotations

SCALARS = {
    "throttle": 1,
    "brake": 2,
    "steer": 3,  # steering angle before the Ackermann split, radians, + left
    "time": 4,
    "road_offset": 5,
    "road_heading": 6,
    "drive_torque": 7,
    "lateral_acceleration": 8,
    "forward_speed": 9,
    "mass": 10,
    "gear": 13,
    "engine_speed": 15,
}

VECTORS = {
    "position": 1001,
    "velocity": 1002,
    "acceleration": 1003,
    "angles": 1004,  # roll, pitch, yaw
    "angle_rates": 1005,
    "angular_velocity": 1006,
    "angular_acceleration": 1007,
    "inertia": 1008,
}

_WHEEL_SCALARS = {
    "wheel_acceleration": 1,
    "wheel_spin": 2,
    "wheel_angle": 3,
    "steer_angle": 4,
    "tire_deflection_rate": 6,
    "tire_deflection": 7,
    "tire_stiffness": 8,
    "tire_damping": 9,
    "unsprung_acceleration": 10,
    "susp_rate": 11,
    "susp": 12,
    "susp_stiffness": 13,
    "susp_damping": 14,
    "unsprung_mass": 15,
    "spin_inertia": 16,
    "friction": 17,
    "brake_torque": 18,
    "wheel_drive_torque": 19,
}

_WHEEL_VECTORS = {
    "anchor": 5,
    "anchor_cg": 6,
    "extra_susp_force": 7,
    "susp_force": 8,
    "tire_force": 9,
    "tire_force_heading": 10,
}


def _table() -> dict[str, int]:
    names = dict(SCALARS)
    names.update(VECTORS)
    for wheel in range(4):
        for name, k in _WHEEL_SCALARS.items():
            names[f"{name}_{wheel}"] = 100 * (wheel + 1) + k
        for name, k in _WHEEL_VECTORS.items():
            names[f"{name}_{wheel}"] = 1000 + 100 * (wheel + 1) + k
    for j in range(100):
        names[f"exchange_{j}"] = 700 + j
    return names


#: Every named state: name -> state number (positive). Wheels 0 right front,
#: 1 left front, 2 right rear, 3 left rear.
STATES: dict[str, int] = _table()


def state_number(name_or_number: str | int) -> int:
    """The (positive) state number of a name from :data:`STATES`, or of a number."""
    if isinstance(name_or_number, bool):
        raise TypeError("a state is a name or a number, not a bool")
    if isinstance(name_or_number, int):
        if name_or_number <= 0:
            raise ValueError(f"state number {name_or_number} names no state (use positive numbers)")
        return name_or_number
    try:
        return STATES[name_or_number]
    except KeyError:
        raise KeyError(f"unknown state name {name_or_number!r}; see zavo.STATES") from None


def is_vector(number: int) -> bool:
    return abs(number) >= 1000
