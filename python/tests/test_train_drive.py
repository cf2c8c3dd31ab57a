"""The lane keeper's training example, saved policies, and driving one in the simulator."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

core = pytest.importorskip("zavo.core", reason="zavo.core is not built")

import train_lane_keeper as train  # noqa: E402  (examples/ is on sys.path)
from zavo.env import DrivingEnv, PREVIEW  # noqa: E402
from zavo.policy import LinearPolicy, load_policy  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

# A hand-made lane keeper on DrivingEnv's observation: steer towards the lane, hold the speed.
KEEPER = """
import numpy as np
def policy(obs):
    return np.array([-0.4 * obs[0] - 1.2 * obs[1], -0.3 * obs[2]])
"""


def _return(policy, seed: int, steps: int) -> float:
    env = DrivingEnv(track="random", max_steps=steps, **policy.env_options)
    obs, _ = env.reset(options={"road": seed})
    total = 0.0
    for _ in range(steps):
        obs, reward, terminated, truncated, _ = env.step(policy(obs))
        total += reward
        if terminated or truncated:
            break
    return total


def test_a_short_training_saves_a_policy_that_drives_better_than_it_started(tmp_path, capsys):
    out = tmp_path / "keeper.npz"
    assert train.main(["--generations", "6", "--population", "8", "--roads", "2", "--steps", "150",
                       "--eval-roads", "2", "--eval-steps", "200", "--eval-every", "3",
                       "--validation-roads", "2", "--out", str(out)]) == 0
    printed = capsys.readouterr().out
    assert re.search(r"PID example on 2 evaluation roads: lane error RMS \d", printed)
    assert re.search(r"generation \d+, chosen on 2 held-back training roads\); [\d.]+ s; its "
                     r"evaluation lane error RMS \d", printed)
    policy = load_policy(out)
    assert isinstance(policy, LinearPolicy) and policy.preview == PREVIEW
    start = train.Trainer(8, 2, 150, seed=0).policy()
    assert not np.array_equal(policy.weights, start.weights)
    assert _return(policy, 123, 300) > _return(start, 123, 300)


def test_lane_error_leaves_out_the_warm_up_and_the_steps_after_an_end():
    errors = np.full((train.WARM_UP + 3, 2), np.nan, dtype=np.float32)
    errors[:train.WARM_UP] = 5.0  # from rest: not counted
    errors[train.WARM_UP:, 0] = [0.3, -0.4, 0.0]
    errors[train.WARM_UP, 1] = 0.0  # the second car ended there
    speeds = np.where(np.isnan(errors), np.nan, 10.0).astype(np.float32)
    speeds[:train.WARM_UP] = 1.0
    figures = train.lane_error(errors, speeds, np.array([False, True]))
    assert figures["rms"] == pytest.approx(np.sqrt((0.09 + 0.16) / 4))
    assert figures["worst"] == pytest.approx(0.4) and figures["failed"] == 1
    assert figures["speed"] == pytest.approx(10.0)
    # Better only at the PID's pace and leaving the road no more often.
    pid = {"rms": 0.3, "speed": 10.0, "failed": 1}
    for result, better in [({"rms": 0.1, "speed": 9.6, "failed": 1}, True),
                           ({"rms": 0.1, "speed": 2.0, "failed": 0}, False),
                           ({"rms": 0.1, "speed": 10.0, "failed": 2}, False),
                           ({"rms": 0.4, "speed": 10.0, "failed": 0}, False)]:
        assert train.beats(result, pid) == better


@pytest.mark.parametrize("name, text, message", [
    ("p.npz", None, "no saved linear policy"),
    ("p.py", "x = 1\n", "defines no function policy"),
    ("p.txt", "", "a policy is a .npz file"),
    ("missing.npz", "", "no policy file"),
])
def test_policy_files_that_are_not_policies_are_refused(tmp_path, name, text, message):
    path = tmp_path / name
    if name == "p.npz":
        np.savez(path, other=np.zeros(3))
    elif not name.startswith("missing"):
        path.write_text(text)
    with pytest.raises((ValueError, FileNotFoundError), match=message):
        load_policy(path)


def _drive(*args, env=None, timeout=120):
    return subprocess.run([sys.executable, "-m", "zavo", "drive", *map(str, args)],
                          capture_output=True, text=True, timeout=timeout,
                          env={**os.environ, **(env or {}),
                               "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)})


def test_drive_keeps_the_lane_of_a_running_simulator(tmp_path, simulator_program):
    policy = tmp_path / "keeper.py"
    policy.write_text(KEEPER)
    sim = subprocess.Popen([str(simulator_program), "--headless", "--lockstep", "--plugin-address",
                            "127.0.0.1", "--plugin-port", "0", "--wait-plugins", "1",
                            "--end-with-plugins", "--duration", "1000"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(re.match(r"Plug-in port (\d+)", sim.stdout.readline()).group(1))
        proc = _drive("--policy", policy, "--connect", port, "--steps", 600)
        assert proc.returncode == 0, proc.stderr
        exchanges, rms = re.search(r"(\d+) exchanges; lane error RMS ([\d.]+) m", proc.stdout).groups()
        assert int(exchanges) == 600
        # From the centre line into the right-hand lane, then in it.
        assert float(rms) < 0.6
    finally:
        sim.wait(timeout=30)


def test_drive_opens_the_simulator_window(tmp_path, simulator_program):
    window = Path(simulator_program).with_name("zavo-window")
    if not window.exists() or shutil.which("xvfb-run") is None:
        pytest.skip("no zavo-window or no xvfb-run")
    policy = tmp_path / "keeper.py"
    policy.write_text(KEEPER)
    proc = subprocess.run(["xvfb-run", "-a", sys.executable, "-m", "zavo", "drive", "--policy",
                           str(policy), "--steps", "50"],
                          capture_output=True, text=True, timeout=180,
                          env={**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p),
                               "XDG_RUNTIME_DIR": str(tmp_path)})
    assert proc.returncode == 0, proc.stderr
    assert "50 exchanges" in proc.stdout


def test_drive_says_what_is_wrong_with_its_policy(tmp_path):
    proc = _drive("--policy", tmp_path / "none.npz")
    assert proc.returncode == 2 and "no policy file" in proc.stderr
