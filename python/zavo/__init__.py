"""Python interface to the zavo driving simulator."""

from zavo._binary import SimulatorNotFound, find_simulator

__all__ = ["SimulatorNotFound", "find_simulator"]
__version__ = "0.1.0"
