"""Figures of one run, as the simulator prints them on its "Metrics" line."""

from __future__ import annotations

METRICS = [
    "distance_m",          # path length in the horizontal plane (reset jumps left out)
    "top_speed_mps",       # largest horizontal speed
    "peak_lat_acc_mps2",   # largest |lateral acceleration| in the vehicle's heading frame
    "peak_lon_acc_mps2",   # largest |longitudinal acceleration|
    "max_road_offset_m",   # largest |lateral offset| from the road, as the model measures it
    "resets",              # jumps of the vehicle back to its start pose
    "sim_s",               # simulated seconds
    "wall_s",              # wall-clock seconds of the simulator process
]


class LogError(ValueError):
    pass


def from_output(stdout: str) -> dict[str, float]:
    """The figures of METRICS (all but wall_s) from the simulator's "Metrics ..." line."""
    for line in reversed(stdout.splitlines()):
        if line.startswith("Metrics "):
            break
    else:
        raise LogError("the simulator printed no Metrics line")
    values = dict(item.partition("=")[::2] for item in line.split()[1:])
    try:
        out: dict[str, float] = {name: float(values[name]) for name in METRICS[:5]}
        out["resets"] = int(values["resets"])
        out["sim_s"] = round(float(values["sim_s"]), 9)
    except (KeyError, ValueError):
        raise LogError(f"the simulator's Metrics line is malformed: {line!r}") from None
    return out
