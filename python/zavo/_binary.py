"""Finding the simulator program."""

from __future__ import annotations

import os
import shutil
from pathlib import Path


class SimulatorNotFound(FileNotFoundError):
    """The zavo program could not be found."""


def find_simulator() -> Path:
    """Path of the ``zavo`` program: ``$ZAVO_BIN``, then ``PATH``, then the source tree's ``build/``."""
    env = os.environ.get("ZAVO_BIN")
    if env:
        path = Path(env)
        if path.is_file() and os.access(path, os.X_OK):
            return path
        raise SimulatorNotFound(f"ZAVO_BIN names {env!r}, which is not an executable file")
    found = shutil.which("zavo")
    if found:
        return Path(found)
    tree = Path(__file__).resolve().parents[2]
    for candidate in (tree / "build" / "shell" / "zavo",):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    raise SimulatorNotFound(
        "cannot find the zavo program: set ZAVO_BIN, put zavo on PATH, or build the source tree "
        "into build/")
