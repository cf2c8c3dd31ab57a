"""Exceptions of the zavo package."""

from __future__ import annotations


class ZavoError(Exception):
    """Base of every error this package raises on purpose."""


class ProtocolError(ZavoError, ConnectionError):
    """The plug-in link failed: refused, closed by the simulator, or a reply that does not fit."""


class SimulatorTimeout(ProtocolError, TimeoutError):
    """The simulator did not answer within the time-out."""


class SimulatorError(ZavoError):
    """The simulator program failed (it could not start, or it ended with an error)."""


class LogFormatError(ZavoError, ValueError):
    """A file is not a run log, or one of its rows is malformed."""
