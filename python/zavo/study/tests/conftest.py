import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

TREE = Path(__file__).resolve().parents[4]
sys.path.insert(0, str(TREE / "python"))
# zavo.core of this tree's build (CTest puts it on PYTHONPATH itself).
if (TREE / "build" / "python-core").is_dir():
    sys.path.append(str(TREE / "build" / "python-core"))


@pytest.fixture(scope="session")
def simulator() -> str:
    from zavo._binary import SimulatorNotFound, find_simulator
    try:
        return str(find_simulator().resolve())
    except SimulatorNotFound as e:
        pytest.skip(f"no simulator: {e}")


@pytest.fixture(scope="session")
def slurm_cluster():
    """A simulated four-node Slurm (one CPU each, MaxArraySize 5) on localhost for the
    session, or a skip with the reason."""
    folder = Path(tempfile.mkdtemp(prefix="zavo-slurm-"))
    script = TREE / "scripts" / "slurm-cluster.sh"
    proc = subprocess.run(["bash", str(script), "start", str(folder), "4"], capture_output=True,
                          text=True, timeout=120, env=dict(os.environ, MAX_ARRAY_SIZE="5"))
    if proc.returncode != 0:
        reason = (proc.stderr.strip() or proc.stdout.strip()).splitlines()
        shutil.rmtree(folder, ignore_errors=True)
        pytest.skip("Slurm cases skipped: the simulated cluster did not start: "
                    + (reason[-1] if reason else f"status {proc.returncode}"))
    old = os.environ.get("SLURM_CONF")
    os.environ["SLURM_CONF"] = str(folder / "slurm.conf")
    try:
        yield folder
    finally:
        subprocess.run(["bash", str(script), "stop", str(folder)], timeout=60)
        if old is None:
            os.environ.pop("SLURM_CONF", None)
        else:
            os.environ["SLURM_CONF"] = old
        shutil.rmtree(folder, ignore_errors=True)
