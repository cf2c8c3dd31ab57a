"""``python3 -m zavo drive --policy FILE``: a saved policy drives the car in the simulator window.

Starts the simulator's window on the world (a private settings profile, the
plug-in link on a free loopback port) or connects to a running simulator with
``--connect``, then each exchange turns the simulator's state into the
observation the policy was trained on and sends its action back. Ends when the
window is closed, after ``--steps`` exchanges, or on Ctrl-C.
"""

from __future__ import annotations

import argparse
import math
import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from zavo._binary import find_simulator
from zavo.client import PluginClient
from zavo.errors import ProtocolError, ZavoError
from zavo.simulator import MAX_STEER, OBSERVATION, _stop

_READS = sorted({number for number, _ in OBSERVATION.values()})


def _state(reply: dict) -> dict:
    state = {}
    for key, (number, element) in OBSERVATION.items():
        value = reply[number]
        if element is not None:
            state[key] = value[element]
        elif key == "speed":
            state[key] = math.sqrt(sum(v * v for v in value))
        else:
            state[key] = value
    return state


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _settings(folder: Path, world: str, vehicle: str) -> Path:
    """A settings profile that opens the world with the vehicle and no welcome window."""
    path = folder / "zavo.ini"
    path.write_text(f"[General]\nWelcome=0\nVRML%20Scene={world}\nVehicleDef={vehicle}\n",
                    encoding="utf-8")
    return path


def _connect(port: int, window: subprocess.Popen | None, timeout: float, title: str):
    """Connects to the simulator on the loopback port, waiting while the window starts."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            client = PluginClient("127.0.0.1", port, title=title, timeout=15.0)
            client.connect()
            return client
        except (OSError, ProtocolError) as e:
            if window is not None and window.poll() is not None:
                raise ZavoError(f"the simulator window ended (exit status {window.returncode}) "
                                "before it took the plug-in link") from None
            if time.monotonic() > deadline:
                raise ZavoError(f"no simulator answered on port {port} within {timeout:g} s: "
                                f"{e}") from None
            time.sleep(0.2)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m zavo drive", description=__doc__.splitlines()[0])
    parser.add_argument("--policy", required=True,
                        help="policy file: .npz from train_lane_keeper.py, or .py with policy(obs)")
    parser.add_argument("--world", help="world file (default: the demo world)")
    parser.add_argument("--vehicle", help="vehicle definition (default: the bundled one)")
    parser.add_argument("--connect", type=int, metavar="PORT",
                        help="drive a simulator already running with its plug-in link on PORT")
    parser.add_argument("--steps", type=int, help="end after this many exchanges")
    parser.add_argument("--program", help="the zavo program (default: as zavo.run finds it)")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds to wait for the window to take the link")
    args = parser.parse_args(argv)

    from zavo.env import DrivingEnv
    from zavo.policy import load_policy
    try:
        policy = load_policy(args.policy)
        from zavo import core
    except (OSError, ValueError, ImportError) as e:
        print(f"zavo drive: {e}", file=sys.stderr)
        return 2
    world = args.world or str(Path(core.DATA_FOLDER) / "demo" / "demo.wrl")
    vehicle = args.vehicle or str(Path(core.DATA_FOLDER) / "vehicles" / "default.def")
    env_options = dict(getattr(policy, "env_options", {}))
    try:
        env = DrivingEnv(backend="simulator", track=world, vehicle=vehicle, **env_options)
    except (OSError, ValueError, TypeError) as e:
        print(f"zavo drive: {e}", file=sys.stderr)
        return 2
    observe = env._backend.evaluate  # the observation of the simulator backend

    window = None
    folder = tempfile.TemporaryDirectory(prefix="zavo-drive-")
    client = None
    steer = accel = 0.0
    errors = []
    try:
        port = args.connect
        if port is None:
            program = Path(args.program) if args.program else find_simulator()
            port = _free_port()
            environment = {**os.environ, "ZAVO_PLUGIN_PORT": str(port),
                           "ZAVO_SETTINGS": str(_settings(Path(folder.name), world, vehicle))}
            window = subprocess.Popen([str(program)], env=environment, stdin=subprocess.DEVNULL)
            print(f"zavo drive: the simulator window on {world}; close it or press Ctrl-C to end",
                  flush=True)
        client = _connect(port, window, args.timeout, "Policy")
        state = _state(client.register(reads=_READS, writes=[1, 2, 3]))
        steps = 0
        rate = 0.0
        while args.steps is None or steps < args.steps:
            obs, _, _ = observe(state, rate)
            errors.append(float(obs[0]))
            action = [float(a) for a in policy(obs)]
            new_steer, accel = (max(-1.0, min(1.0, a)) for a in action[:2])
            rate = new_steer - steer
            steer = new_steer
            env._backend.steer, env._backend.accel = steer, accel
            try:
                reply = client.step({1: max(accel, 0.0), 2: max(-accel, 0.0), 3: steer * MAX_STEER})
            except ProtocolError:
                break  # the window was closed
            state = _state(reply)
            steps += 1
    except KeyboardInterrupt:
        pass
    except (ZavoError, OSError) as e:
        print(f"zavo drive: {e}", file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
        if window is not None and window.poll() is None:
            window.terminate()
            _stop(window, 10.0)
        folder.cleanup()
    if errors:
        rms = math.sqrt(sum(e * e for e in errors) / len(errors))
        print(f"{len(errors)} exchanges; lane error RMS {rms:.3f} m, largest "
              f"{max(abs(e) for e in errors):.2f} m")
    return 0
