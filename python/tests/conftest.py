import os
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "examples"))
# zavo.core of this tree's build (CTest puts it on PYTHONPATH itself).
if (ROOT / "build" / "python-core").is_dir():
    sys.path.append(str(ROOT / "build" / "python-core"))

import zavo  # noqa: E402

# Outside CTest (which sets it), test the program of this tree, not one on PATH.
if "ZAVO_BIN" not in os.environ and (ROOT / "build" / "shell" / "zavo").is_file():
    os.environ["ZAVO_BIN"] = str(ROOT / "build" / "shell" / "zavo")
os.environ.setdefault("ZAVO_HOME", str(ROOT / "data"))


def _children() -> list[tuple[int, str]]:
    """Live child processes of this one (zombies are reaped already by Popen.wait)."""
    me = os.getpid()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # pid (comm) state ppid ...
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == me and fields[0] != "Z":
            found.append((int(entry.name), stat[stat.index("(") + 1:stat.rindex(")")]))
    return found


def alive(pid: int) -> bool:
    """The process runs (a zombie does not count)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


@pytest.fixture(autouse=True)
def no_orphans():
    """Every test leaves no simulator process behind."""
    yield
    assert _children() == []


@pytest.fixture(autouse=True)
def isolated_settings(tmp_path, monkeypatch):
    """The simulator reads a fresh settings profile, so the bundled demo world and vehicle run."""
    monkeypatch.setenv("ZAVO_SETTINGS", str(tmp_path / "zavo.ini"))


@pytest.fixture(scope="session")
def simulator_program():
    try:
        return zavo.find_simulator()
    except zavo.SimulatorNotFound as e:
        pytest.skip(str(e))
