"""Headless runs, run logs and the learning environment."""

import math
import warnings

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


# --- logs cut short or still being written -------------------------------------------------------

_WHOLE = HEADER + b"\r" + _row(0.004) + b"\r\n" + _row(0.008).replace(b" 22.000,", b" 2350.921,") \
    + b"\r\n"


@pytest.mark.parametrize("cut, rows, line", [
    (len(_WHOLE) - 6, 1, 3),   # inside the last value: 2350.9 must not pass for a number
    (len(_WHOLE) - 3, 1, 3),   # after the last value, before its comma
    (len(HEADER) + 40, 0, 2),  # inside the first row
    (len(HEADER) - 5, 0, 1),   # inside the header
    (0, 0, 1),                 # nothing written yet
])
def test_an_incomplete_last_row_is_never_taken(cut, rows, line):
    data = _WHOLE[:cut]
    with pytest.raises(zavo.LogFormatError, match=rf"run.csv(:{line})?: .*partial=True"):
        parse_log(data, "run.csv")
    with pytest.warns(zavo.IncompleteLogWarning):
        log = parse_log(data, "run.csv", partial=True)
    assert len(log) == rows and list(log.time) == [0.004][:rows]
    assert len(log.columns) == 23
    # A row cut after its CR is whole.
    assert list(parse_log(_WHOLE[:-1]).time) == [0.004, 0.008]
    assert parse_log(_WHOLE)["SuspForce_3"][1] == 2350.921


def test_a_log_being_written_reads_its_complete_rows(tmp_path, simulator_program):
    path = tmp_path / "live.csv"
    seen = []
    with zavo.Simulator(log=path) as sim:
        for k in range(400):
            sim.step(throttle=0.5)
            if k % 40 == 39:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", zavo.IncompleteLogWarning)
                    seen.append(zavo.read_log(path, partial=True))
    assert any(len(log) for log in seen), "the rows reach the file while the run goes on"
    for log in seen:
        t = list(log.time)
        assert t == pytest.approx([0.004 * (k + 1) for k in range(len(t))], abs=1e-6)
        assert all(math.isfinite(v) for v in log["SuspForce_3"])
    assert len(zavo.read_log(path)) >= max(len(log) for log in seen)


def test_plot_breaks_its_lines_at_a_reset_and_says_why_it_cannot_write(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    import matplotlib.figure
    from zavo.plot import main, plot_run
    times = [0.004 * k for k in range(1, 51)] + [0.004 * k for k in range(1, 31)]
    log = parse_log(HEADER + b"\r" + b"".join(_row(t) + b"\r\n" for t in times))
    drawn = []
    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", lambda fig, out: drawn.append(fig))
    plot_run(log, tmp_path / "x.png")
    xs = list(drawn[0].axes[1].lines[0].get_xdata())  # speed over time
    assert [i for i, t in enumerate(xs) if math.isnan(t)] == [50]
    assert all(b > a for a, b in zip(xs, xs[1:]) if not (math.isnan(a) or math.isnan(b))), \
        "no line runs back to t = 0"
    monkeypatch.undo()

    source = tmp_path / "run.csv"
    source.write_bytes(HEADER + b"\r" + b"".join(_row(t) + b"\r\n" for t in times))
    import contextlib
    import io
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        assert main([str(source), "-o", str(tmp_path / "missing" / "x.png")]) == 1
    assert err.getvalue().count("\n") == 1 and "cannot write" in err.getvalue()
    assert "No such file or directory" in err.getvalue()
