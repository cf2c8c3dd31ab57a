"""Python interface to the zavo driving simulator.

- :class:`PluginClient`: the plug-in link to a running simulator.
- :class:`Simulator`: a lock-step session with the headless simulator.
- :func:`run`: one headless run; :func:`read_log`: a run log's columns.
- :mod:`zavo.env`: a reinforcement-learning environment; ``python3 -m zavo plot``.
"""

from zavo._binary import SimulatorNotFound, find_simulator
from zavo.client import PluginClient
from zavo.errors import (LogFormatError, ProtocolError, SimulatorError, SimulatorTimeout,
                         ZavoError)
from zavo.road import road_errors, wrap_angle
from zavo.runlog import COLUMNS, RunLog, read_log
from zavo.simulator import MAX_STEER, OBSERVATION, RunResult, Simulator, Summary, run
from zavo.states import STATES, state_number

__all__ = [
    "COLUMNS", "LogFormatError", "MAX_STEER", "OBSERVATION", "PluginClient", "ProtocolError",
    "RunLog", "RunResult", "STATES", "Simulator", "SimulatorError", "SimulatorNotFound",
    "SimulatorTimeout", "Summary", "ZavoError", "find_simulator", "read_log", "road_errors",
    "run", "state_number", "wrap_angle",
]
__version__ = "0.1.0"
