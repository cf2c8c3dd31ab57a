"""Lock-step sessions with the real headless simulator."""

import math
import socket
import threading

import pytest

import zavo
from conftest import alive
from pid_lap import drive_lap


def test_lockstep_session_accelerates_and_turns_left(simulator_program):
    with zavo.Simulator() as sim:
        start = sim.initial_observation
        assert start["time"] == 0.0 and start["speed"] == 0.0
        times = []
        for _ in range(100):
            obs = sim.step(throttle=0.6, steer=0.15)
            times.append(obs["time"])
        pid = sim.pid
    # One exchange every subplug x dt = 0.04 s, none skipped or repeated.
    assert times == pytest.approx([0.04 * (k + 1) for k in range(100)], abs=1e-4)
    assert obs["forward_speed"] > 5.0
    assert obs["speed"] == pytest.approx(obs["forward_speed"], rel=0.1)
    assert obs["gear"] == 1.0
    assert obs["engine_speed"] == pytest.approx(100 * obs["speed"], rel=0.05)
    assert zavo.wrap_angle(obs["yaw"] - start["yaw"]) > 0.3, "positive steer turns left"
    assert math.dist((obs["x"], obs["y"]), (start["x"], start["y"])) > 10
    # The simulator ended on its own once the session closed, and said how far it ran.
    assert sim.returncode == 0 and sim.pid is None
    assert not alive(pid)
    assert sim.summary is not None and sim.summary.simulated == pytest.approx(4.04, abs=0.05)


@pytest.fixture(scope="module")
def lap(tmp_path_factory, simulator_program):
    folder = tmp_path_factory.mktemp("lap")
    settings = folder / "zavo.ini"
    observations = []
    with zavo.Simulator(log=folder / "lap.csv", settings=settings) as sim:
        original = sim.step

        def recording_step(**inputs):
            obs = original(**inputs)
            observations.append(obs)
            return obs

        sim.step = recording_step
        figures = drive_lap(sim)
    return figures, observations, sim.log_path


def test_pid_controller_drives_a_full_lap_in_its_lane(lap):
    figures, observations, _ = lap
    assert figures["lap_done"]
    assert 300 < figures["distance"] < 400
    # Half a lane (1.75 m) either way keeps the car in its lane, well on the road.
    assert figures["worst_lane_error"] < 1.5
    assert all(abs(zavo.road_errors(o)[0]) < 3.5 for o in observations)
    assert all(o["time"] > p["time"] for p, o in zip(observations, observations[1:])), \
        "the simulator never put the car back at the start"


def test_run_log_of_the_session_matches_what_the_client_saw(lap):
    _, observations, log_path = lap
    log = zavo.read_log(log_path)
    assert log.columns == zavo.COLUMNS
    # The log has a row per substep (dt 0.004), up to the tick after the last exchange.
    assert len(log) >= 10 * len(observations)
    assert log.time[0] == pytest.approx(0.004)
    rows = {round(float(t), 3): i for i, t in enumerate(log.time)}
    for obs in observations[::50]:
        i = rows[round(obs["time"], 3)]
        for column, key in (("X", "x"), ("Y", "y"), ("Z", "z"), ("yaw", "yaw"), ("roll", "roll")):
            assert log[column][i] == pytest.approx(obs[key], abs=2e-3), (column, obs["time"])
    frame = log.to_pandas()
    assert list(frame.columns) == list(zavo.COLUMNS) and len(frame) == len(log)
    # Wheels carry the car: the unnamed columns are the suspension forces, about m g in all.
    total = sum(frame[f"SuspForce_{k}"].iloc[-1] for k in range(4))
    assert 5000 < total < 20000


def test_plot_command_writes_png_and_svg(lap, tmp_path):
    import subprocess
    import sys
    _, _, log_path = lap
    for name in ("lap.png", "lap.svg"):
        out = tmp_path / name
        done = subprocess.run([sys.executable, "-m", "zavo", "plot", str(log_path), "-o", str(out),
                               "--columns", "Z,pitch"], capture_output=True, text=True,
                              timeout=120, env=_env())
        assert done.returncode == 0, done.stderr
        data = out.read_bytes()
        assert data.startswith(b"\x89PNG") if name.endswith("png") else b"<svg" in data[:2000]
    bad = subprocess.run([sys.executable, "-m", "zavo", "plot", str(log_path), "-o",
                          str(tmp_path / "x.png"), "--columns", "Speed"],
                         capture_output=True, text=True, timeout=120, env=_env())
    assert bad.returncode == 1 and "no column 'Speed'" in bad.stderr


def _env():
    import os
    from pathlib import Path
    env = dict(os.environ)
    env["PYTHONPATH"] = str(Path(zavo.__file__).resolve().parents[1])
    return env


# --- bad input ------------------------------------------------------------------------------

def test_unknown_names_are_refused_before_or_during_a_session(simulator_program):
    with pytest.raises(KeyError, match="nope"):
        zavo.Simulator(observe=["nope"])
    with zavo.Simulator(observe=["lateral_acceleration", "steer_angle_0"],
                        writes=["exchange_0"]) as sim:
        obs = sim.step(throttle=0.2, exchange_0=1.5)
        assert "lateral_acceleration" in obs and "steer_angle_0" in obs
        with pytest.raises(KeyError, match="no observation 'lateral_accel'; there are time, x"):
            obs["lateral_accel"]
        with pytest.raises(KeyError, match="unknown input 'clutch'"):
            sim.step(clutch=1.0)


def test_a_simulator_that_cannot_start_names_the_cause(tmp_path, simulator_program):
    with pytest.raises(zavo.SimulatorError, match="does not exist"):
        zavo.Simulator(world=tmp_path / "missing.wrl")
    with pytest.raises(zavo.SimulatorError, match="exit status 1"):
        zavo.run(1.0, world=tmp_path / "missing.wrl")


def test_a_simulator_that_dies_or_runs_out_ends_the_session_with_a_clear_error(simulator_program):
    with zavo.Simulator() as sim:
        sim.step(throttle=0.3)
        sim._proc.kill()
        with pytest.raises(zavo.ProtocolError, match="closed the connection.*exit status -9"):
            for _ in range(10):
                sim.step()
    with zavo.Simulator(duration=0.2) as sim:
        with pytest.raises(zavo.ProtocolError, match="exit status 0"):
            for _ in range(10):
                sim.step()
        assert sim.steps == 5


def test_a_refusing_port_and_a_silent_peer_fail_within_the_time_out():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    with pytest.raises(zavo.ProtocolError, match="refused"):
        zavo.PluginClient("127.0.0.1", port).connect()

    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen()
    held = []
    thread = threading.Thread(target=lambda: held.append(server.accept()[0]), daemon=True)
    thread.start()
    try:
        client = zavo.PluginClient("127.0.0.1", server.getsockname()[1], timeout=0.3)
        with client, pytest.raises(zavo.SimulatorTimeout, match="does not respond"):
            client.register(reads=[-1001])
    finally:
        thread.join(5)
        for conn in held:
            conn.close()
        server.close()


@pytest.mark.parametrize("reads, writes, message", [
    ([0], [], "names no state"),
    ([], [-3], "must be positive"),
    ([], [1, 1], "Duplicate Output node"),
    ([-(1000 + k) for k in range(1, 85)], [], "at most 250 values"),
    ([-k for k in range(1, 102)], [], "at most 100 states"),
    ([1.5], [], "whole number"),
])
def test_registrations_outside_the_protocol_limits_are_refused(reads, writes, message):
    client = zavo.PluginClient("127.0.0.1", 1)  # never connects: refused before any byte
    with pytest.raises(ValueError, match=message):
        client.register(reads=reads, writes=writes)
    assert not client.connected


# --- values -----------------------------------------------------------------------------------

@pytest.mark.parametrize("inputs, message", [
    ({"steer": math.nan}, "steer must be a finite number, not nan"),
    ({"throttle": math.inf}, "throttle must be a finite number, not inf"),
    ({"brake": -math.inf}, "brake must be a finite number, not -inf"),
    ({"exchange_0": "nan"}, "exchange_0 must be a finite number, not nan"),
])
def test_non_finite_inputs_are_refused_and_the_session_goes_on(inputs, message, simulator_program):
    with zavo.Simulator(writes=["exchange_0"]) as sim:
        sim.step(throttle=0.5, steer=0.1)
        with pytest.raises(ValueError, match=message):
            sim.step(**inputs)
        client = sim._client
        for values in ({3: math.nan}, [0.5, 0.0, math.inf, 0.0]):
            with pytest.raises(ValueError, match=r"state 3: write values must be finite .*(nan|inf)"):
                client.step(values)
        obs = sim.step()
        assert obs["time"] == pytest.approx(0.08, abs=1e-4), "nothing was sent for the refusals"
        # The inputs in force are the last finite ones.
        assert sim._values[1] == 0.5 and sim._values[3] == pytest.approx(0.1)


def test_non_finite_writes_of_a_plug_in_are_not_taken_and_reported(simulator_program):
    with zavo.Simulator() as sim:
        start = sim.step(throttle=0.6)
        client = sim._client
        for _ in range(25):  # bypassing the package's own check, as a C plug-in might
            client._send(client._pack.pack(0.6, 0.0, math.nan))
            obs = client._receive_reply()
        assert "wrote NaN to state 3" in sim._stderr_hint()
        moved = math.dist((obs[1001][0], obs[1001][1]), (start["x"], start["y"]))
        assert moved > 1.0, "the car drives on: the state kept its last finite value"
    assert "non-finite values not taken: 25" in sim.summary.panes[1]


def test_the_first_observation_holds_the_road_measures(simulator_program):
    with zavo.Simulator() as sim:
        first = sim.initial_observation
        after = sim.step()
    assert abs(first["road_heading"]) > 0.1, "the demo start is not along the X axis"
    for key in ("road_offset", "road_heading"):
        assert first[key] == pytest.approx(after[key], abs=0.01), key
