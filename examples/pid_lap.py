#!/usr/bin/env python3
"""Lane keeping in lock-step: a PID steering controller and a PI speed controller
drive one lap of the demo loop in the right-hand lane and write the run log.

    PYTHONPATH=python python3 examples/pid_lap.py --log lap.csv
    PYTHONPATH=python python3 examples/plot_lap.py lap.csv -o lap.png
"""

from __future__ import annotations

import argparse
import math
import sys

import zavo


class PID:
    def __init__(self, kp: float, ki: float, kd: float, dt: float, limit: float):
        self.kp, self.ki, self.kd, self.dt, self.limit = kp, ki, kd, dt, limit
        self.integral = 0.0
        self.previous: float | None = None

    def __call__(self, error: float) -> float:
        derivative = 0.0 if self.previous is None else (error - self.previous) / self.dt
        self.previous = error
        out = self.kp * error + self.ki * self.integral + self.kd * derivative
        if abs(out) < self.limit:  # no wind-up while saturated
            self.integral += error * self.dt
        return max(-self.limit, min(self.limit, out))


def drive_lap(sim: zavo.Simulator, speed: float = 10.0, lane: float = -1.75,
              max_time: float = 120.0) -> dict:
    """Drives until the car is back at its start after a lap; returns figures of the lap."""
    dt = 0.04  # one exchange: subplug (10) x dt (0.004 s)
    steering = PID(kp=0.08, ki=0.005, kd=0.01, dt=dt, limit=zavo.MAX_STEER)
    throttle = PID(kp=0.3, ki=0.05, kd=0.0, dt=dt, limit=1.0)
    obs = sim.initial_observation
    start = (obs["x"], obs["y"])
    travelled, worst, left_start = 0.0, 0.0, False
    previous = start
    steer_cmd, pedal = 0.0, 0.0
    while obs["time"] < max_time:
        obs = sim.step(throttle=max(pedal, 0.0), brake=max(-pedal, 0.0), steer=steer_cmd)
        lateral, heading = zavo.road_errors(obs)
        # Aim at the lane centre a little ahead: lateral error plus the heading's share.
        lane_error = lane - lateral
        steer_cmd = steering(lane_error - 4.0 * math.sin(heading))
        pedal = throttle(speed - obs["forward_speed"])
        position = (obs["x"], obs["y"])
        travelled += math.dist(position, previous)
        previous = position
        if obs["time"] > 2.0:
            worst = max(worst, abs(lane_error))
        away = math.dist(position, start)
        left_start = left_start or away > 30.0
        if left_start and away < 5.0 and travelled > 100.0:
            break
    return {"time": obs["time"], "distance": travelled, "worst_lane_error": worst,
            "lap_done": left_start and math.dist((obs["x"], obs["y"]), start) < 5.0}


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", help="run log to write (CSV)")
    parser.add_argument("--speed", type=float, default=10.0, help="target speed, m/s (default 10)")
    parser.add_argument("--world", help="scenery world (default: the simulator's, the demo loop)")
    parser.add_argument("--settings", help="settings profile for the simulator")
    args = parser.parse_args(argv)
    with zavo.Simulator(world=args.world, log=args.log, settings=args.settings) as sim:
        lap = drive_lap(sim, speed=args.speed)
    print(f"lap {'done' if lap['lap_done'] else 'NOT done'}: {lap['distance']:.1f} m in "
          f"{lap['time']:.2f} s, largest lane error {lap['worst_lane_error']:.2f} m, "
          f"{sim.steps} steps")
    if args.log:
        print(f"run log: {sim.log_path}")
    return 0 if lap["lap_done"] else 1


if __name__ == "__main__":
    sys.exit(main())
