"""Python interface to the zavo driving simulator.

- :class:`PluginClient`: the plug-in link to a running simulator.
- :class:`Simulator`: a lock-step session with the headless simulator.
- :func:`run`: one headless run; :func:`read_log`: a run log's columns.
- :mod:`zavo.core`: the vehicle model in-process (``Model``, ``Batch``, ``random_road``).
- :mod:`zavo.env`: reinforcement-learning environments; ``python3 -m zavo plot``.
"""

import importlib
import pkgutil

# The compiled zavo.core may sit in a build tree's python-core/zavo beside this folder's copy.
__path__ = pkgutil.extend_path(__path__, __name__)

# Names load their module on first use, so `python3 -m zavo sweep` and a study's workers
# start without numpy and the client modules.
_WHERE = {
    "SimulatorNotFound": "_binary", "find_simulator": "_binary",
    "PluginClient": "client",
    "LogFormatError": "errors", "ProtocolError": "errors", "SimulatorError": "errors",
    "SimulatorTimeout": "errors", "ZavoError": "errors",
    "road_errors": "road", "wrap_angle": "road",
    "COLUMNS": "runlog", "IncompleteLogWarning": "runlog", "RunLog": "runlog",
    "read_log": "runlog",
    "MAX_STEER": "simulator", "OBSERVATION": "simulator", "RunResult": "simulator",
    "Simulator": "simulator", "Summary": "simulator", "run": "simulator",
    "STATES": "states", "state_number": "states",
}


def __getattr__(name: str):
    module = _WHERE.get(name)
    if module is None:
        raise AttributeError(f"module 'zavo' has no attribute {name!r}")
    value = getattr(importlib.import_module(f"zavo.{module}"), name)
    globals()[name] = value
    return value


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(_WHERE))


__all__ = [
    "COLUMNS", "IncompleteLogWarning", "LogFormatError", "MAX_STEER", "OBSERVATION", "PluginClient", "ProtocolError",
    "RunLog", "RunResult", "STATES", "Simulator", "SimulatorError", "SimulatorNotFound",
    "SimulatorTimeout", "Summary", "ZavoError", "find_simulator", "read_log", "road_errors",
    "run", "state_number", "wrap_angle",
]
__version__ = "0.1.0"
