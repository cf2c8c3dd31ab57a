"""The study runner against the real headless simulator (and a real one-node Slurm)."""

import csv
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from zavo.study import metrics, runner
from zavo.study.studyfile import StudyError, load_study
from zavo.study.vehicle_def import Definition

TREE = Path(__file__).resolve().parents[4]
WORLD = TREE / "data" / "demo" / "demo.wrl"
VEHICLE = TREE / "data" / "vehicles" / "default.def"
COMPARED = ["run", "status", "distance_m", "top_speed_mps", "peak_lat_acc_mps2",
            "peak_lon_acc_mps2", "max_road_offset_m", "resets", "sim_s"]


def write_study(folder: Path, body: str, name="study.toml") -> Path:
    path = folder / name
    path.write_text(f'[run]\nworld = "{WORLD}"\nvehicle = "{VEHICLE}"\n' + body)
    return path


def sweep(simulator, *args, timeout=300, **kw):
    # zavo.core's folder (from CTest or the conftest) goes along.
    env = dict(os.environ, ZAVO_BIN=simulator,
               PYTHONPATH=os.pathsep.join([str(TREE / "python")] + [p for p in sys.path
                                                                    if p.endswith("python-core")]))
    return subprocess.run([sys.executable, "-m", "zavo", "sweep", *map(str, args)], env=env,
                          capture_output=True, text=True, timeout=timeout, **kw)


def summary_rows(out: Path) -> list[dict]:
    with open(out / "summary.csv", newline="") as f:
        return list(csv.DictReader(f))


GRID_2X2 = """duration = 2
steer = 0.05
[grid]
vehicle.MU0 = [0.5, 1.0]
run.throttle = [0.2, 0.4]
"""


@pytest.mark.parametrize("body, named", [
    ("[grid]\nrun.throttel = [0.1]\n", "run.throttel"),
    ("[grid]\nvehicle.GRIP = [0.1]\n", "vehicle.GRIP"),
    ("[grid]\nrun.throttle = ['fast']\n", "run.throttle"),
    ("[grid]\nrun.throttle = [1.5]\n", "run.throttle"),
    ("[grid]\nrun.subsample = [2.5]\n", "run.subsample"),
    ("[grid]\n", "[grid] is empty"),
    ("[grid]\nvehicle.MU0 = []\n", "vehicle.MU0"),
    ("[grid]\nvehicle.MU0 = 1.0\n", "vehicle.MU0"),
    ("duration = -1\n[grid]\nvehicle.MU0 = [1]\n", "run.duration"),
    ("brake = 0.1\n[grid]\nrun.throttle = [0.2]\n", "exclude each other"),
    ("[random]\nsamples = 3\nvehicle.MU0 = { triangle = [0, 1] }\n", "vehicle.MU0"),
    ("[random]\nsamples = 0\nvehicle.MU0 = { uniform = [0, 1] }\n", "samples"),
    ("[random]\nsamples = 50\nseed = 1\nrun.throttle = { normal = [0.9, 0.5] }\n", "run.throttle"),
    ("[sweep]\nx = 1\n", "'sweep'"),
    ("", "varies nothing"),
])
def test_bad_study_is_refused_naming_the_key_before_anything_runs(tmp_path, simulator, body, named):
    path = write_study(tmp_path, body)
    with pytest.raises(StudyError) as err:
        load_study(path)
    assert named in str(err.value)
    proc = sweep(simulator, path, "--out", tmp_path / "out")
    assert proc.returncode == 2
    assert named in proc.stderr
    assert not (tmp_path / "out" / "runs").exists()


@pytest.mark.parametrize("line, named", [
    ('world = "/no/such/world.wrl"', "/no/such/world.wrl"),
    ('vehicle = "/no/such/car.def"', "/no/such/car.def"),
    ('inputs = "/no/such/inputs.csv"', "/no/such/inputs.csv"),
])
def test_unreadable_base_file_is_refused(tmp_path, line, named):
    path = tmp_path / "s.toml"
    path.write_text(f"[run]\n{line}\n[grid]\nvehicle.MU0 = [1.0]\n")
    with pytest.raises(StudyError, match=named):
        load_study(path)


def test_incomplete_definition_is_refused(tmp_path):
    bad = tmp_path / "bad.def"
    bad.write_text(" VEHICLE x\n VLENGTH 4\n")
    path = tmp_path / "s.toml"
    path.write_text(f'[run]\nvehicle = "{bad}"\n[grid]\nvehicle.MU0 = [1.0]\n')
    with pytest.raises(StudyError, match="lacks"):
        load_study(path)


def test_grid_crossed_with_seeded_draws(tmp_path):
    path = write_study(tmp_path, """[grid]
run.throttle = [0.1, 0.2]
vehicle.MASS = [800, 900, 1000]
[random]
samples = 4
seed = 7
vehicle.MU0 = { uniform = [0.5, 1.5] }
run.steer = { choice = [-0.1, 0.1] }
""")
    study = load_study(path)
    assert study.keys == ["run.throttle", "vehicle.M", "vehicle.MU0", "run.steer"]
    assert len(study.runs) == 2 * 3 * 4
    assert all(0.5 <= r["vehicle.MU0"] <= 1.5 and r["run.steer"] in (-0.1, 0.1) for r in study.runs)
    assert study.runs == load_study(path).runs  # the seed fixes the draws


def test_definition_round_trip_keeps_what_is_not_changed(tmp_path):
    base = Definition.read(VEHICLE)
    base.with_values({"MU0": 0.75, "M": 912.5}).write(tmp_path / "v.def")
    again = Definition.read(tmp_path / "v.def")
    assert again.name == base.name
    assert again.values["MU0"] == 0.75 and again.values["M"] == 912.5
    assert {k: v for k, v in again.values.items() if k not in ("MU0", "M")} == \
        {k: v for k, v in base.values.items() if k not in ("MU0", "M")}


@pytest.mark.parametrize("stdout", [
    "Time=0\n",
    "Metrics distance_m=1 top_speed_mps=2\n",
    "Metrics distance_m=x top_speed_mps=1 peak_lat_acc_mps2=1 peak_lon_acc_mps2=1 "
    "max_road_offset_m=1 resets=0 sim_s=1\n",
])
def test_missing_or_malformed_metrics_line_is_an_error(stdout):
    with pytest.raises(metrics.LogError):
        metrics.from_output(stdout)


def test_local_study_runs_fails_one_and_is_reproducible_from_its_folder(tmp_path, simulator):
    path = write_study(tmp_path, "log = true\n" + GRID_2X2.replace(
        "[grid]", '[grid]\nrun.world = ["' + str(WORLD) + '", "missing.wrl"]'))
    out = tmp_path / "out"
    proc = sweep(simulator, path, "--out", out, "-j", "2")
    assert proc.returncode == 1, proc.stderr
    assert "missing.wrl" in proc.stderr  # warned before, reported after
    rows = summary_rows(out)
    assert len(rows) == 8
    failed = [r for r in rows if r["status"] == "failed"]
    assert len(failed) == 4 and all("missing.wrl" in r["run.world"] for r in failed)
    assert all("does not exist" in r["error"] for r in failed)
    ok = [r for r in rows if r["status"] == "ok"]
    assert all(float(r["sim_s"]) == pytest.approx(2.0, abs=0.01) for r in ok)
    # Both throttles spin the wheels from a standing start: more grip goes further.
    by = {(r["vehicle.MU0"], r["run.throttle"]): float(r["distance_m"]) for r in ok}
    assert by[("1.0", "0.4")] > by[("0.5", "0.4")] > 1.0
    assert by[("1.0", "0.2")] > by[("0.5", "0.2")] > 1.0

    # The figures are those of the simulator's Metrics line, exactly.
    for r in ok:
        folder = out / "runs" / r["run"]
        status = json.loads((folder / "status.json").read_text())
        printed = metrics.from_output((folder / "output.txt").read_text())
        assert {k: status[k] for k in printed} == printed
        assert 0 <= printed["max_road_offset_m"] < 50

    # The folder alone repeats the run: the same command in it writes the same log and
    # prints the same figures.
    folder = out / "runs" / ok[0]["run"]
    printed = (folder / "output.txt").read_text().splitlines()[-1]
    assert printed.startswith("Metrics ")
    command = json.loads((folder / "command.json").read_text())
    status = json.loads((folder / "status.json").read_text())
    assert status["params"]["vehicle.MU0"] == float(ok[0]["vehicle.MU0"])
    # What made it: the simulator's build, this package, the host; no Slurm here.
    version = subprocess.run([simulator, "--version"], capture_output=True, text=True).stdout
    assert version.splitlines()[0] == status["simulator_version"] == ok[0]["simulator_version"]
    assert f"build {status['build_id']}" in version.splitlines()
    assert status["host"] == os.uname().nodename and status["slurm_job"] == ""
    assert status["package_version"] == ok[0]["package_version"] != ""
    plan = json.loads((out / "study.json").read_text())
    assert plan["build"]["build_id"] == status["build_id"]
    assert (out / "study.toml").read_bytes() == path.read_bytes()
    assert Definition.read(folder / "vehicle.def").values["MU0"] == float(ok[0]["vehicle.MU0"])
    log = (folder / "log.csv").read_bytes()
    (folder / "log.csv").unlink()
    again = subprocess.run([simulator, *command["args"]], cwd=folder, check=True,
                           capture_output=True, text=True)
    assert (folder / "log.csv").read_bytes() == log
    assert again.stdout.splitlines()[-1] == printed


def test_interrupted_local_study_resumes_without_redoing_finished_runs(tmp_path, simulator):
    path = write_study(tmp_path, """duration = 3
throttle = 0.3
[grid]
vehicle.MU0 = [0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2]
""")
    out = tmp_path / "out"
    env = dict(os.environ, ZAVO_BIN=simulator, PYTHONPATH=str(TREE / "python"))
    first = subprocess.Popen([sys.executable, "-m", "zavo", "sweep", str(path), "--out", str(out),
                              "-j", "1"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        if len(list((out / "runs").glob("*/status.json"))) >= 2 if (out / "runs").exists() else 0:
            break
        time.sleep(0.05)
    os.killpg(first.pid, signal.SIGKILL)  # a machine that dies mid-study
    first.wait()
    finished = {p.parent.name: (p.stat().st_ino, p.read_bytes())
                for p in (out / "runs").glob("*/status.json")}
    assert 2 <= len(finished) < 8

    proc = sweep(simulator, path, "--out", out, "-j", "2")
    assert proc.returncode == 0, proc.stderr
    assert f"{len(finished)} already done" in proc.stdout
    for name, (inode, content) in finished.items():
        status = out / "runs" / name / "status.json"
        assert (status.stat().st_ino, status.read_bytes()) == (inode, content)
    assert [r["status"] for r in summary_rows(out)] == ["ok"] * 8
    assert not list(out.glob("runs/*/log.csv"))  # no run.log: the figures need no log
    assert not [p for p in (out / "runs").iterdir() if p.name.startswith(".")]


def test_a_folder_of_another_study_is_refused(tmp_path, simulator):
    out = tmp_path / "out"
    a = write_study(tmp_path, "duration = 1\n[grid]\nvehicle.MU0 = [1.0]\n", "a.toml")
    b = write_study(tmp_path, "duration = 1\n[grid]\nvehicle.MU0 = [2.0]\n", "b.toml")
    assert sweep(simulator, a, "--out", out).returncode == 0
    proc = sweep(simulator, b, "--out", out)
    assert proc.returncode == 2 and "another study" in proc.stderr


def test_plot_writes_an_image(tmp_path, simulator):
    pytest.importorskip("matplotlib")
    path = write_study(tmp_path, GRID_2X2)
    out = tmp_path / "out"
    assert sweep(simulator, path, "--out", out).returncode == 0
    proc = sweep(simulator, "plot", out, "-x", "run.throttle", "-y", "top_speed_mps",
                 "-o", tmp_path / "p.png")
    assert proc.returncode == 0, proc.stderr
    assert (tmp_path / "p.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    proc = sweep(simulator, "plot", out, "-x", "run.throttle", "-y", "distance_m",
                 "--colour", "vehicle.MU0", "-o", tmp_path / "c.png")
    assert proc.returncode == 0, proc.stderr
    assert (tmp_path / "c.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    for bad in (("-y", "nonsense"), ("-y", "distance_m", "--colour", "nonsense")):
        proc = sweep(simulator, "plot", out, "-x", "run.throttle", *bad)
        assert proc.returncode == 2 and "nonsense" in proc.stderr


def test_plot_legends_follow_the_values_as_numbers():
    from zavo.study.plot import _order
    labels = [("10", "b"), ("9.5", "b"), ("-1", "b"), ("9.5", "a"), ("x.wrl", "a")]
    assert sorted(labels, key=_order) == [("-1", "b"), ("9.5", "a"), ("9.5", "b"), ("10", "b"),
                                          ("x.wrl", "a")]


@pytest.mark.slurm
def test_slurm_and_local_engines_give_the_same_summary(tmp_path, simulator, slurm_cluster):
    path = write_study(tmp_path, GRID_2X2.replace(
        "[grid]", '[grid]\nrun.world = ["' + str(WORLD) + '", "missing.wrl"]'))
    local, slurm = tmp_path / "local", tmp_path / "slurm"
    assert sweep(simulator, path, "--out", local, "-j", "2").returncode == 1
    proc = sweep(simulator, path, "--out", slurm, "--engine", "slurm", "--poll", "0.3",
                 "--chunk", "3", "--max-parallel", "2", "--time", "00:05:00")
    assert proc.returncode == 1, proc.stderr
    assert "Slurm job" in proc.stderr and "failed: " in proc.stderr
    pick = lambda rows: [{k: r[k] for k in COMPARED + ["error"]} for r in rows]
    assert pick(summary_rows(slurm)) == pick(summary_rows(local))
    assert list((slurm / "slurm").glob("*.out"))


def test_core_runs_give_the_figures_of_process_runs(tmp_path, simulator):
    pytest.importorskip("zavo.core", reason="zavo.core is not built")
    inputs = tmp_path / "inputs.csv"
    inputs.write_text("time,steer,pedal,buttons\n0,0,-0.6,0\n1.02,0.4,-0.3,0\n2.02,-0.2,0.3,0\n"
                      "2.5,0,0.5,1\n2.8,0,0,4\n")
    body = (GRID_2X2.replace("duration = 2", "duration = 3.3")
            .replace("[grid]", '[grid]\nrun.world = ["' + str(WORLD) + '", "missing.wrl"]'))
    tables = f'duration = 3.3\ninputs = "{inputs}"\nlog = true\n[grid]\nvehicle.M = [900, 1400]\n'
    for name, text in [("constant", body), ("table", tables)]:
        figures = {}
        for run_type in ("process", "core"):
            path = write_study(tmp_path, text + f'[study]\nrun_type = "{run_type}"\n',
                               name=f"{name}-{run_type}.toml")
            out = tmp_path / f"{name}-{run_type}"
            proc = sweep(simulator, path, "--out", out, "-j", "2")
            figures[run_type] = [{k: r[k] for k in COMPARED} for r in summary_rows(out)]
            failed = [r for r in summary_rows(out) if r["status"] == "failed"]
            assert all("does not exist" in r["error"] for r in failed)
            assert proc.returncode == (1 if failed else 0), proc.stderr
        assert figures["core"] == figures["process"]
        assert any(r["status"] == "ok" for r in figures["core"])
    # The core runs' logs are the logs the simulator writes.
    for run in ("00000", "00001"):
        core_log = (tmp_path / "table-core" / "runs" / run / "log.csv").read_bytes()
        assert core_log == (tmp_path / "table-process" / "runs" / run / "log.csv").read_bytes()
    with pytest.raises(StudyError, match="run_type"):
        load_study(write_study(tmp_path, GRID_2X2 + '[study]\nrun_type = "thread"\n'))


@pytest.mark.slurm
def test_slurm_no_wait_then_collect(tmp_path, simulator, slurm_cluster):
    path = write_study(tmp_path, GRID_2X2)
    out = tmp_path / "out"
    proc = sweep(simulator, path, "--out", out, "--engine", "slurm", "--no-wait")
    assert proc.returncode == 0, proc.stderr
    assert "sweep collect" in proc.stdout
    job = (out / "slurm" / "jobs.txt").read_text().split()[0]
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        q = subprocess.run(["squeue", "-h", "-j", job], capture_output=True, text=True)
        if not q.stdout.strip():
            break
        time.sleep(0.3)
    proc = sweep(simulator, "collect", out)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert [r["status"] for r in summary_rows(out)] == ["ok"] * 4


def test_waiting_ends_with_the_process_or_kills_it_at_the_time_limit():
    start = time.monotonic()
    proc = subprocess.Popen(["sleep", "30"])
    runner._wait_or_kill(proc, 0.3)
    assert proc.returncode == -signal.SIGKILL
    assert 0.3 <= time.monotonic() - start < 10
    start = time.monotonic()
    proc = subprocess.Popen(["true"])
    runner._wait_or_kill(proc, 30)
    assert proc.returncode == 0 and time.monotonic() - start < 10


@pytest.fixture(scope="module")
def ranges(simulator):
    from zavo.study.vehicle_def import value_ranges
    table = value_ranges(simulator)
    if not table:
        pytest.skip("this build's zavo-vehicle does not answer 'ranges'")
    return table


@pytest.mark.parametrize("body, named", [
    ("[grid]\nvehicle.M = [0, 900]\n", "vehicle.M is 0"),
    ("[vehicle]\nM = -800\n[grid]\nrun.throttle = [0.1]\n", "vehicle.M is -800"),
    ("[random]\nsamples = 200\nseed = 3\nvehicle.MU0 = { normal = [0.2, 0.5] }\n",
     "truncate = true"),
])
def test_vehicle_values_outside_the_models_ranges_are_refused(tmp_path, simulator, ranges,
                                                              body, named):
    path = write_study(tmp_path, body)
    with pytest.raises(StudyError, match="outside its range") as err:
        load_study(path, ranges)
    assert named in str(err.value)
    proc = sweep(simulator, path, "--out", tmp_path / "out")
    assert proc.returncode == 2 and named in proc.stderr
    assert not (tmp_path / "out" / "runs").exists()


def test_truncate_clips_draws_to_the_models_ranges(tmp_path, ranges):
    path = write_study(tmp_path, "[random]\nsamples = 200\nseed = 3\ntruncate = true\n"
                                 "vehicle.MU0 = { normal = [0.2, 0.5] }\n")
    low, high, _ = ranges["MU0"]
    values = [r["vehicle.MU0"] for r in load_study(path, ranges).runs]
    assert min(values) == low and all(low <= v <= high for v in values)


def test_a_definition_the_model_refuses_stops_the_study_before_anything_runs(tmp_path, simulator,
                                                                            ranges):
    # Mistakes the study's own reading lets through: a misspelled keyword and a number
    # with a thousands separator.
    bad = tmp_path / "bad.def"
    text = Path(VEHICLE).read_text(encoding="latin-1")
    bad.write_text(text.replace(" M 800.000000", " M 1,600") + " MU 1.0\n", encoding="latin-1")
    path = tmp_path / "study.toml"
    path.write_text(f'[run]\nworld = "{WORLD}"\nvehicle = "{bad}"\n'
                    "[grid]\nvehicle.MU0 = [0.8, 1.0]\n")
    proc = sweep(simulator, path, "--out", tmp_path / "out")
    assert proc.returncode == 2, proc.stderr
    assert "was refused" in proc.stderr
    assert "M 1,600: not a number" in proc.stderr
    assert "MU 1.0: unknown keyword; did you mean MU0?" in proc.stderr
    assert not (tmp_path / "out" / "runs").exists()
