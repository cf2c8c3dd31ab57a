"""Finding the simulator program."""

from __future__ import annotations

import os
import shutil
from pathlib import Path


class SimulatorNotFound(FileNotFoundError):
    """The zavo program could not be found."""


def _candidates() -> list[Path]:
    """Beside the package: the source tree's build, and an installed prefix's bin/."""
    here = Path(__file__).resolve()
    places = [here.parents[2] / "build" / "shell" / "zavo"]
    if len(here.parents) > 4 and here.parents[1].name in ("dist-packages", "site-packages"):
        places.append(here.parents[4] / "bin" / "zavo")  # PREFIX/lib/python3/dist-packages/zavo
    return places


def find_simulator() -> Path:
    """Path of the ``zavo`` program: ``$ZAVO_BIN``, then ``PATH``, then beside the package
    (an install prefix's ``bin/``, or the source tree's ``build/``)."""
    env = os.environ.get("ZAVO_BIN")
    if env:
        path = Path(env)
        if path.is_file() and os.access(path, os.X_OK):
            return path
        raise SimulatorNotFound(f"ZAVO_BIN names {env!r}, which is not an executable file")
    found = shutil.which("zavo")
    if found:
        return Path(found)
    candidates = _candidates()
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    raise SimulatorNotFound(
        "cannot find the zavo program: ZAVO_BIN is not set, there is no zavo on PATH "
        f"({os.environ.get('PATH', '')}), nor at {' or '.join(map(str, candidates))}; set ZAVO_BIN "
        "to the program, or put the folder that holds it on PATH")
