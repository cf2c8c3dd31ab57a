"""Running the simulator: a lock-step session (`Simulator`) and a whole headless run (`run`)."""

from __future__ import annotations

import atexit
import math
import os
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import threading
import time
import weakref
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Sequence

from zavo._binary import find_simulator
from zavo.client import PluginClient
from zavo.errors import ProtocolError, SimulatorError, SimulatorTimeout
from zavo.runlog import RunLog, read_log
from zavo.states import is_vector, state_number

#: The observation of `Simulator.step`: key -> (state number, element or None).
OBSERVATION = {
    "time": (4, None),
    "x": (1001, 0), "y": (1001, 1), "z": (1001, 2),
    "roll": (1004, 0), "pitch": (1004, 1), "yaw": (1004, 2),
    "speed": (1002, None),  # length of the velocity vector
    "forward_speed": (9, None),
    "road_offset": (5, None),
    "road_heading": (6, None),
    "engine_speed": (15, None),
    "gear": (13, None),
}
_BASE_READS = (4, 1001, 1004, 1002, 9, 5, 6, 15, 13)
#: The model's own steering limit, radians.
MAX_STEER = 0.6545
_SUMMARY = re.compile(
    r"Simulated ([-\d.]+) s in ([-\d.]+) s wall time, real-time factor ([-\d.]+)")


def _finite(name: str, value) -> float:
    """value as a float; a ValueError naming it when it is not a finite number."""
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(f"{name} must be a finite number, not {number!r}")
    return number


def _add(cmd: list[str], flag: str, value) -> None:
    if value is not None:
        cmd += [flag, str(value)]


def _common_options(cmd: list[str], world, vehicle, dt, subsample, subplug, settings,
                    vehicle_index) -> None:
    _add(cmd, "--world", None if world is None else os.fspath(world))
    _add(cmd, "--vehicle", None if vehicle is None else os.fspath(vehicle))
    _add(cmd, "--dt", dt)
    _add(cmd, "--subsample", subsample)
    _add(cmd, "--subplug", subplug)
    _add(cmd, "--settings", None if settings is None else os.fspath(settings))
    _add(cmd, "--vehicle-index", vehicle_index)


class Observation(dict):
    """The observation of one step; an unknown key names the keys there are."""

    def __missing__(self, key):
        raise KeyError(f"no observation {key!r}; there are {', '.join(self)} "
                       "(add states with Simulator(observe=[...]))")


def _log_name(log) -> Path:
    """The simulator appends ".csv" to a log path that holds no "."; so do we, to find it."""
    text = os.fspath(log)
    return Path(text if "." in text else text + ".csv")


@dataclass
class Summary:
    """What a headless run prints at its end."""
    simulated: float = 0.0         # simulated seconds
    wall: float = 0.0              # wall-clock seconds of the ticks
    real_time_factor: float = 0.0
    panes: list[str] = field(default_factory=list)  # the five status-bar texts


def _parse_summary(text: str) -> Summary | None:
    lines = [l for l in text.splitlines() if l and not l.startswith("Plug-in port ")]
    for i, line in enumerate(lines):
        m = _SUMMARY.match(line)
        if m:
            return Summary(float(m.group(1)), float(m.group(2)), float(m.group(3)),
                           lines[max(0, i - 5):i])
    return None


def _die_with_parent():
    """For the child: the kernel sends it SIGTERM when this process dies (Linux), which
    ends a headless run as its end does. Tied to the thread that starts the child, so
    taken only from the main thread."""
    if not sys.platform.startswith("linux"):
        return None
    if threading.current_thread() is not threading.main_thread():
        return None
    try:
        import ctypes
        prctl = ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError):
        return None
    parent = os.getpid()

    def in_child():
        prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
        if os.getppid() != parent:  # the parent died before the call
            os.kill(os.getpid(), signal.SIGTERM)
    return in_child


def _child_options() -> dict:
    """The simulator in a process group of its own: the terminal's Ctrl-C and a signal to
    Python's group reach Python alone, which then closes the session."""
    if sys.version_info >= (3, 11):
        options = {"process_group": 0}
    else:  # pragma: no cover
        options = {"start_new_session": True}
    return {**options, "preexec_fn": _die_with_parent()}


#: Sessions still open, closed when the interpreter exits (an uncaught Ctrl-C, sys.exit).
_OPEN: "weakref.WeakSet[Simulator]" = weakref.WeakSet()


@atexit.register
def _close_open_sessions() -> None:
    for sim in list(_OPEN):
        try:
            sim.close()
        except Exception:
            pass


def _stop(proc: subprocess.Popen, grace: float) -> None:
    """Waits up to grace seconds for the process to end, then ends it."""
    try:
        proc.wait(timeout=grace)
        return
    except subprocess.TimeoutExpired:
        pass
    proc.terminate()
    try:
        proc.wait(timeout=2)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Simulator:
    """A lock-step co-simulation with the headless simulator.

    Starts ``zavo --headless --lockstep`` on a free loopback port, connects,
    and steps it: each `step` sends the driver inputs and returns the
    observation (a dict, see :data:`OBSERVATION` plus the names in
    ``observe``) at that exchange; the simulator then runs ``subplug``
    substeps of ``dt`` with those inputs until the next `step`. The process
    ends with `close` (or the ``with`` block), also on an exception, Ctrl-C
    or the interpreter's exit; its log is then complete. The simulator runs in
    its own process group, so the terminal's Ctrl-C reaches only Python, and it ends
    when this process dies.

    Lock-step holds however long the program takes between steps; a session
    whose program sends nothing for ``idle_timeout`` seconds (default 600;
    None waits for ever) is ended by the simulator, and the next `step`
    raises `ProtocolError` saying so.
    """

    def __init__(self, world=None, vehicle=None, dt: float | None = None,
                 subplug: int | None = None, log=None, *, subsample: int | None = None,
                 settings=None, vehicle_index: int | None = None, duration: float | None = None,
                 observe: Iterable[str | int] = (), writes: Iterable[str | int] = (),
                 timeout: float = 15.0, start_timeout: float = 30.0, program=None,
                 title: str = "Python", idle_timeout: float | None = 600.0):
        self._observe = {}
        for item in observe:
            number = state_number(item)
            self._observe[item if isinstance(item, str) else f"state_{number}"] = number
        extra_writes = {}
        for item in writes:
            number = state_number(item)
            if number in (1, 2, 3):
                raise ValueError(f"{item!r} is written through step()'s throttle, brake and steer")
            extra_writes[item if isinstance(item, str) else f"state_{number}"] = number
        self._writes = {"throttle": 1, "brake": 2, "steer": 3, **extra_writes}
        self._values = {n: ((0.0,) * 3 if is_vector(n) else 0.0) for n in self._writes.values()}
        self.program = Path(program) if program else find_simulator()
        self.log_path = None if log is None else _log_name(log)
        self.summary: Summary | None = None
        self.steps = 0
        self._proc: subprocess.Popen | None = None
        self._client: PluginClient | None = None
        self._stderr = tempfile.TemporaryFile()

        if idle_timeout is not None and not idle_timeout > 0:
            raise ValueError(f"idle_timeout must be a positive number of seconds or None, "
                             f"not {idle_timeout!r}")
        cmd = [str(self.program), "--headless", "--lockstep",
               "--idle-timeout", str(1e7 if idle_timeout is None else float(idle_timeout)),
               "--plugin-address", "127.0.0.1", "--plugin-port", "0", "--wait-plugins", "1",
               "--end-with-plugins", "--duration", str(1e7 if duration is None else duration)]
        _common_options(cmd, world, vehicle, dt, subsample, subplug, settings, vehicle_index)
        _add(cmd, "--log", self.log_path)
        self.command = cmd
        try:
            self._proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=self._stderr, **_child_options())
        except OSError as e:
            raise SimulatorError(f"cannot start {self.program}: {e.strerror or e}") from None
        _OPEN.add(self)
        try:
            port = self._read_port(start_timeout)
            self._client = PluginClient("127.0.0.1", port, title=title, timeout=timeout)
            reads = list(_BASE_READS) + [n for n in self._observe.values() if n not in _BASE_READS]
            try:
                initial = self._client.register(reads=reads, writes=list(self._writes.values()))
            except ProtocolError as e:
                raise self._explain(e, 5.0) from None
            self.initial_observation = self._observation(initial)
        except BaseException:
            self.close()
            raise

    # --- start and end ----------------------------------------------------------------------

    def _read_port(self, timeout: float) -> int:
        deadline = time.monotonic() + timeout
        line = b""
        with selectors.DefaultSelector() as sel:
            sel.register(self._proc.stdout, selectors.EVENT_READ)
            while not line.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise SimulatorTimeout(
                        f"the simulator did not print its plug-in port within {timeout:g} s"
                        + self._stderr_hint())
                if not sel.select(left):
                    continue
                byte = os.read(self._proc.stdout.fileno(), 1)
                if not byte:
                    self._proc.wait(timeout=5)
                    raise SimulatorError(
                        f"the simulator ended (exit status {self._proc.returncode}) before it "
                        f"listened for plug-ins{self._stderr_hint()}")
                line += byte
        m = re.match(rb"Plug-in port (\d+)", line)
        if not m:
            raise SimulatorError(f"unexpected first line from the simulator: {line!r}")
        return int(m.group(1))

    def _stderr_hint(self) -> str:
        self._stderr.seek(0)
        text = self._stderr.read().decode("utf-8", "replace").strip()
        lines = [l for l in text.splitlines() if "not found; using" not in l]
        return (": " + " / ".join(lines[-3:])) if lines else ""

    def close(self) -> None:
        """Ends the session: disconnects, lets the simulator close its log, ends the process."""
        _OPEN.discard(self)
        client, self._client = self._client, None
        if client is not None:
            client.close()
        proc, self._proc = self._proc, None
        if proc is not None:
            # Without a connection it would wait for one: SIGTERM ends it as cleanly.
            if client is None and proc.poll() is None:
                proc.terminate()
            _stop(proc, 10.0)
            out = proc.stdout.read().decode("utf-8", "replace") if proc.stdout else ""
            if proc.stdout:
                proc.stdout.close()
            self.summary = _parse_summary(out)
            self.returncode = proc.returncode
        if not self._stderr.closed:
            self._stderr.close()

    def __enter__(self) -> "Simulator":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # --- stepping -----------------------------------------------------------------------------

    def step(self, throttle: float | None = None, brake: float | None = None,
             steer: float | None = None, **states) -> dict:
        """One lock-step exchange; returns the observation.

        throttle and brake 0..1, steer in radians (+ left, clipped to the
        model's ±0.6545); further inputs by the names given as ``writes``.
        Inputs not given keep their last value.
        """
        if self._client is None:
            raise ProtocolError("the session is closed")
        v = self._values
        if throttle is not None:
            v[1] = min(1.0, max(0.0, _finite("throttle", throttle)))
        if brake is not None:
            v[2] = min(1.0, max(0.0, _finite("brake", brake)))
        if steer is not None:
            v[3] = min(MAX_STEER, max(-MAX_STEER, _finite("steer", steer)))
        for name, value in states.items():
            number = self._writes.get(name)
            if number is None:
                raise KeyError(f"unknown input {name!r}: this session writes "
                               f"{', '.join(self._writes)} (add names with writes=...)")
            if is_vector(number):
                v[number] = tuple(_finite(name, x) for x in value)
            else:
                v[number] = _finite(name, value)
        try:
            reply = self._client.step(v)
        except ProtocolError as e:
            raise self._explain(e) from None
        self.steps += 1
        return self._observation(reply)

    def _explain(self, error: ProtocolError, wait: float = 0.5) -> ProtocolError:
        proc = self._proc
        if proc is not None:
            try:
                proc.wait(timeout=wait)
            except subprocess.TimeoutExpired:
                return error
            return type(error)(f"{error}: the simulator ended with exit status {proc.returncode}"
                               f"{self._stderr_hint() or ' (its duration may have run out)'}")
        return error

    def _observation(self, reply: dict) -> Observation:
        obs = Observation()
        for key, (number, element) in OBSERVATION.items():
            value = reply[number]
            if element is not None:
                obs[key] = value[element]
            elif key == "speed":
                obs[key] = math.sqrt(value[0] ** 2 + value[1] ** 2 + value[2] ** 2)
            else:
                obs[key] = value
        for name, number in self._observe.items():
            obs[name] = reply[number]
        return obs

    @property
    def port(self) -> int | None:
        return self._client.port if self._client else None

    @property
    def pid(self) -> int | None:
        return self._proc.pid if self._proc else None


@dataclass
class RunResult:
    """A finished headless run."""
    summary: Summary
    log: RunLog | None
    log_path: Path | None
    stdout: str
    stderr: str

    @property
    def simulated(self) -> float:
        return self.summary.simulated

    @property
    def wall(self) -> float:
        return self.summary.wall

    @property
    def real_time_factor(self) -> float:
        return self.summary.real_time_factor


_CONSTANTS = ("steer", "throttle", "brake", "pedal", "buttons")


def _write_inputs(rows: Sequence[Sequence[float]], path: Path) -> None:
    with open(path, "w", encoding="ascii") as f:
        f.write("time,steer,pedal,buttons\n")
        for i, row in enumerate(rows):
            if len(row) not in (3, 4):
                raise ValueError(f"input row {i}: (time, steer, pedal[, buttons]) expected, got {row!r}")
            t, steer, pedal = (float(x) for x in row[:3])
            buttons = int(row[3]) if len(row) == 4 else 0
            if not all(math.isfinite(x) for x in (t, steer, pedal)):
                raise ValueError(f"input row {i}: values must be finite: {row!r}")
            f.write(f"{t!r},{steer!r},{pedal!r},{buttons}\n")


def run(duration: float, world=None, vehicle=None, inputs=None, log=None, *, dt=None,
        subsample=None, subplug=None, settings=None, vehicle_index=None, realtime=False,
        timeout: float | None = None, program=None, **constants) -> RunResult:
    """One headless run of ``duration`` simulated seconds.

    ``inputs``: a CSV file of ``time,steer,pedal[,buttons]`` rows, a list of
    such rows (steer -1..1, +1 full left; pedal -1..1, negative throttle,
    positive brake), or a dict of constants (``steer``, ``throttle``,
    ``brake``, ``pedal``, ``buttons``), which may also be given as keywords.
    ``log``: where to keep the run log; without it the log is written to a
    temporary file, read into the result and removed.
    """
    program = Path(program) if program else find_simulator()
    cmd = [str(program), "--headless", "--duration", str(float(duration))]
    _common_options(cmd, world, vehicle, dt, subsample, subplug, settings, vehicle_index)
    if realtime:
        cmd.append("--realtime")
    with tempfile.TemporaryDirectory(prefix="zavo-run-") as tmp:
        if isinstance(inputs, dict):
            constants = {**inputs, **constants}
        elif isinstance(inputs, (str, os.PathLike)):
            cmd += ["--input", os.fspath(inputs)]
        elif inputs is not None:
            path = Path(tmp) / "inputs.csv"
            _write_inputs(list(inputs), path)
            cmd += ["--input", str(path)]
        for name, value in constants.items():
            if name not in _CONSTANTS:
                raise TypeError(f"run() got an unknown option {name!r}")
            _add(cmd, "--" + name, value)
        log_path = _log_name(log) if log is not None else Path(tmp) / "run.csv"
        cmd += ["--log", str(log_path)]
        try:
            proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, **_child_options())
        except OSError as e:
            raise SimulatorError(f"cannot start {program}: {e.strerror or e}") from None
        try:
            stdout, stderr = proc.communicate(timeout=timeout)
        except BaseException as e:
            # Ctrl-C or the time-out: SIGTERM ends the run as its end would (log complete).
            proc.terminate()
            _stop(proc, 10.0)
            proc.communicate()
            if isinstance(e, subprocess.TimeoutExpired):
                raise SimulatorTimeout(f"the run did not end within {timeout:g} s") from None
            raise
        out = stdout.decode("utf-8", "replace")
        err = stderr.decode("utf-8", "replace")
        if proc.returncode != 0:
            raise SimulatorError(f"the simulator failed (exit status {proc.returncode}): "
                                 f"{err.strip() or out.strip()}")
        summary = _parse_summary(out) or Summary()
        run_log = read_log(log_path)
        return RunResult(summary, run_log, log_path if log is not None else None, out, err)
