"""Headless runs, run logs and the learning environment."""

import math

import pytest

import zavo
from zavo.env import DrivingEnv
from zavo.runlog import parse_log

HEADER = b"Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,Wheel_3," \
         b"Steer_0,Steer_1,Steer_2,Steer_3"


def _row(t: float) -> bytes:
    return b"".join(b" %0.3f," % v for v in [t] + [float(k) for k in range(1, 23)])


def test_headless_run_returns_its_summary_and_log(tmp_path, simulator_program):
    rows = [(0, 0.0, -0.6), (1.0, 0.3, -0.6, 0)]
    result = zavo.run(2.0, inputs=rows, log=tmp_path / "run")
    assert result.simulated == pytest.approx(2.0)
    assert result.real_time_factor > 1
    assert result.summary.panes[0] == "Time=0:00:02.00"
    assert result.log_path == tmp_path / "run.csv" and result.log_path.exists()
    log = result.log
    assert len(log) == 500 and log.time[-1] == pytest.approx(2.0)
    assert log["Steer_1"][-1] > log["Steer_0"][-1] > 0.05, "steering left after 1 s"
    # Bytes as the simulator wrote them: header ended by a lone CR, rows by CR LF.
    data = result.log_path.read_bytes()
    assert data.startswith(HEADER + b"\r ") and data.endswith(b",\r\n")

    quiet = zavo.run(0.4, throttle=0.5)
    assert quiet.log_path is None and len(quiet.log) == 100
    with pytest.raises(TypeError, match="unknown option 'gas'"):
        zavo.run(1.0, gas=1)


@pytest.mark.parametrize("ending", [b"\r\n", b"\n", b"\r"])
def test_log_reader_takes_any_line_end(ending):
    data = HEADER + b"\r" + ending.join(_row(t) for t in (0.004, 0.008)) + ending
    log = parse_log(data)
    assert len(log) == 2 and list(log.time) == [0.004, 0.008]
    assert log["SuspForce_3"][1] == 22.0 and log.row(0)["Steer_3"] == 18.0


@pytest.mark.parametrize("data, message", [
    (b"", "not a run log"),
    (b"name,value\r\na,1\r\n", ":1: not a run log"),
    (HEADER + b"\r" + _row(0.004) + b"\r\n 0.008, 1.0,\r\n", ":3: 2 values, a run log row has 23"),
    (HEADER + b"\r" + _row(0.004).replace(b" 5.000", b" abc") + b"\r\n", ":2: 'abc' is not a number"),
])
def test_log_reader_names_the_line_of_a_malformed_row(data, message):
    with pytest.raises(zavo.LogFormatError, match=message):
        parse_log(data, "run.csv")


def test_environment_follows_the_reset_step_contract(simulator_program):
    env = DrivingEnv(max_steps=30, backend="simulator", preview=())
    try:
        assert env.action_space.shape == (2,) and env.observation_space.shape == (6,)
        obs, info = env.reset(seed=3)
        assert obs.shape == (6,) and str(obs.dtype) == "float32"
        assert info["state"]["time"] == 0.0
        first_pid = env.sim.pid
        total, steps = 0.0, 0
        terminated = truncated = False
        while not (terminated or truncated):
            obs, reward, terminated, truncated, info = env.step([0.0, 0.8])
            assert isinstance(reward, float) and -1.0 <= reward <= 1.0
            total += reward
            steps += 1
        assert truncated and not terminated and steps == 30
        assert obs[3] > 3.0 and obs[5] == pytest.approx(0.8), "forward speed and the action held"
        assert math.isfinite(total)
        obs, info = env.reset()
        assert info["state"]["time"] == 0.0 and env.sim.pid != first_pid
        with pytest.raises(ValueError, match="two finite numbers"):
            env.step([0.0])
    finally:
        env.close()
    assert env.sim is None


def test_environment_ends_an_episode_that_leaves_the_road(simulator_program):
    env = DrivingEnv(max_steps=1000, backend="simulator", preview=())
    try:
        env.reset()
        for _ in range(1000):
            _, reward, terminated, truncated, info = env.step([1.0, 1.0])  # full left, full throttle
            if terminated or truncated:
                break
        assert terminated and (info["off_road"] or info["reset_by_simulator"])
        assert reward < 0.5
    finally:
        env.close()
