"""How sessions and runs end: signals, early exits, stalled clients, log files in use."""

import math
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import zavo
from conftest import alive

PYTHON_DIR = str(Path(zavo.__file__).resolve().parents[1])


def _wait_gone(pid: int, limit: float = 60.0) -> bool:
    """Hang guard only: the mechanism under test ends the process promptly."""
    end = time.monotonic() + limit
    while alive(pid) and time.monotonic() < end:
        time.sleep(0.05)
    return not alive(pid)


def _children_of(pid: int) -> list[int]:
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
                found.append(int(entry.name))
    return found


def _script(tmp_path: Path, body: str, *args: str) -> subprocess.Popen:
    """A Python program in its own process group, as a terminal starts one; it prints
    "ready" once it is under way."""
    path = tmp_path / "controller.py"
    path.write_text(textwrap.dedent(body))
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    return subprocess.Popen([sys.executable, str(path), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env, start_new_session=True)


def _ready(proc: subprocess.Popen) -> str:
    line = proc.stdout.readline()
    assert line.startswith("ready"), line + proc.stderr.read()
    return line


STEPPING = """
    import sys, zavo
    log = sys.argv[0].replace("controller.py", "run.csv")
    def drive(sim):
        for k in range(10 ** 9):
            sim.step(throttle=0.4, steer=0.05)
            if k == 50:
                print("ready", sim.pid, flush=True)
    if sys.argv[1:] == ["with"]:
        try:
            with zavo.Simulator(log=log) as sim:
                drive(sim)
        except KeyboardInterrupt:
            print("summary", sim.summary, flush=True)
            raise
    else:
        drive(zavo.Simulator(log=log))  # closed as the interpreter exits
"""


@pytest.mark.parametrize("how, form", [
    ("SIGINT to the group", "with"),
    ("SIGINT to the group", "plain"),
    ("SIGTERM to the group", "with"),
    ("SIGKILL to Python", "with"),
])
def test_a_signal_to_the_controller_ends_the_session_with_a_whole_log(tmp_path, how, form,
                                                                      simulator_program):
    proc = _script(tmp_path, STEPPING, form)
    try:
        simulator = int(_ready(proc).split()[1])
        if how == "SIGINT to the group":
            os.killpg(proc.pid, signal.SIGINT)
        elif how == "SIGTERM to the group":
            os.killpg(proc.pid, signal.SIGTERM)
        else:
            proc.kill()
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert _wait_gone(simulator), "the simulator ended with its controller"
    if how == "SIGINT to the group":
        assert "KeyboardInterrupt" in err and proc.returncode == -signal.SIGINT
    if how == "SIGINT to the group" and form == "with":
        assert "summary Summary(simulated=" in out, "the session was closed before Python ended"
    log = zavo.read_log(tmp_path / "run.csv")  # whole: no partial row
    assert len(log) > 500 and all(math.isfinite(v) for v in log["SuspForce_3"])


@pytest.mark.parametrize("how", ["SIGKILL to Python", "SIGINT to the group"])
def test_a_run_ends_with_its_python_process_and_keeps_its_log(tmp_path, how, simulator_program):
    # SIGKILL: no socket ties this simulator to Python, the parent-death signal does.
    proc = _script(tmp_path, """
        import sys, zavo
        print("ready", flush=True)
        zavo.run(1e6, log=sys.argv[0].replace("controller.py", "run.csv"), throttle=0.3)
    """)
    log = tmp_path / "run.csv"
    try:
        _ready(proc)
        end = time.monotonic() + 60  # hang guard
        while not (log.exists() and log.stat().st_size > 10000) and time.monotonic() < end:
            time.sleep(0.05)
        simulators = _children_of(proc.pid)
        assert len(simulators) == 1
        if how == "SIGKILL to Python":
            proc.kill()
        else:
            os.killpg(proc.pid, signal.SIGINT)
        _, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert _wait_gone(simulators[0])
    if how == "SIGINT to the group":
        assert "KeyboardInterrupt" in err
    assert len(zavo.read_log(log)) > 0


def test_ctrl_c_ends_a_headless_run_as_its_end_would(tmp_path, simulator_program):
    log = tmp_path / "run.csv"
    proc = subprocess.Popen([str(simulator_program), "--headless", "--duration", "1e6",
                             "--log", str(log)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    try:
        while not log.exists() or log.stat().st_size < 100000:
            assert proc.poll() is None, proc.communicate()
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 128 + signal.SIGINT
    assert "stopped by Interrupt" in err and "Simulated " in out
    run = zavo.read_log(log)
    assert float(run.time[-1]) == pytest.approx(float(out.split("Simulated ")[1].split()[0]),
                                                abs=0.01)


@pytest.mark.parametrize("leave", ["with block", "exception"])
def test_leaving_before_the_first_step_ends_at_once_with_a_header_only_log(tmp_path, leave):
    log = tmp_path / "early.csv"
    sim = None
    try:
        with zavo.Simulator(log=log) as sim:
            if leave == "exception":
                raise RuntimeError("the controller's first line")
    except RuntimeError:
        pass
    # The simulator ended on its own (not ended by the package after a grace time).
    assert sim.returncode == 0 and sim.summary.simulated == 0.0
    assert len(zavo.read_log(log)) == 0


def test_lock_step_waits_for_a_slow_client_and_an_idle_one_is_ended(tmp_path, simulator_program):
    log = tmp_path / "idle.csv"
    with zavo.Simulator(log=log, idle_timeout=600) as sim:
        times = [sim.step(throttle=0.3)["time"]]
        for pause in (0.3, 0.3, 0.3, 0.3):  # more misses than a run once passed over
            time.sleep(pause)
            times.append(sim.step(throttle=0.3)["time"])
    assert times == pytest.approx([0.04 * (k + 1) for k in range(5)], abs=1e-4)
    assert float(zavo.read_log(log).time[-1]) < 0.25, "the simulator did not run on meanwhile"

    with zavo.Simulator(log=log, idle_timeout=0.2) as sim:
        sim.step(throttle=0.3)
        assert _wait_gone(sim.pid)
        with pytest.raises(zavo.ProtocolError, match=r"exit status 0: .*sent nothing for 0.2 s"):
            sim.step()
    assert float(zavo.read_log(log).time[-1]) < 1.0
    with pytest.raises(ValueError, match="idle_timeout"):
        zavo.Simulator(idle_timeout=0)


def test_a_log_the_simulator_cannot_write_is_refused_with_its_reason(tmp_path, simulator_program):
    with pytest.raises(zavo.SimulatorError,
                       match=r"cannot create the run log .*missing/x.csv.*No such file or directory"):
        zavo.Simulator(log=tmp_path / "missing" / "x.csv")
    log = tmp_path / "shared.csv"
    with zavo.Simulator(log=log) as first:
        for _ in range(20):
            first.step(throttle=0.5)
        with pytest.raises(zavo.SimulatorError, match="another run is logging into it"):
            zavo.Simulator(log=log)
        with pytest.raises(zavo.SimulatorError, match="another run is logging into it"):
            zavo.run(1.0, log=log)
        first.step()
    # The first session's log is whole: every exchange's rows, none cut by the second.
    assert len(zavo.read_log(log)) >= 210
