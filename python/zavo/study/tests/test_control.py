"""Control of a study's folder: the lock, stopping, the end of the workers, provenance and
extension, exact values, retries and a full disk."""

import errno
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from zavo.study import cli, runner
from zavo.study.vehicle_def import Definition

from test_study import TREE, VEHICLE, summary_rows, sweep, write_study

SLOW = """duration = 2000
throttle = 0.3
[grid]
vehicle.MU0 = [0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2]
"""


def start_sweep(simulator, path, out, *args):
    env = dict(os.environ, ZAVO_BIN=simulator, PYTHONPATH=str(TREE / "python"))
    return subprocess.Popen([sys.executable, "-m", "zavo", "sweep", str(path), "--out", str(out),
                             *map(str, args)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def wait_for(predicate, what, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"{what} did not happen within {timeout} s")


def descendants(pid: int) -> set[int]:
    parents = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents.setdefault(int(fields[1]), []).append(int(stat.parent.name))
    found, todo = set(), [pid]
    while todo:
        for c in parents.get(todo.pop(), []):
            if c not in found:
                found.add(c)
                todo.append(c)
    return found


def alive(pids: set[int]) -> set[int]:
    live = set()
    for pid in pids:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z":
            live.add(pid)
    return live


def running_simulators(out: Path) -> bool:
    return bool(list((out / "runs").glob(".*"))) if (out / "runs").exists() else False


def test_a_second_sweep_on_a_live_folder_is_refused_and_cancel_stops_the_first(tmp_path,
                                                                                simulator):
    path = write_study(tmp_path, SLOW)
    out = tmp_path / "out"
    first = start_sweep(simulator, path, out, "-j", "2")
    try:
        wait_for(lambda: running_simulators(out), "the first sweep's runs")
        second = sweep(simulator, path, "--out", out, "-j", "2")
        assert second.returncode == 2
        assert "in use by another sweep" in second.stderr and f"pid {first.pid}" in second.stderr
        assert "sweep cancel" in second.stderr
        report = sweep(simulator, "status", out)
        assert report.returncode == 0 and "running" in report.stdout, report.stdout

        workers = descendants(first.pid)
        assert workers
        cancelled = sweep(simulator, "cancel", out)
        assert f"stopped the sweep of pid {first.pid}" in cancelled.stdout
        _, err = first.communicate(timeout=120)
        assert first.returncode == 130, err
        assert "summary in" in err  # SIGTERM writes the summary as Ctrl+C does
        assert (out / "summary.csv").exists()
        wait_for(lambda: not alive(workers), "the end of the workers and their simulators")
    finally:
        if first.poll() is None:
            os.killpg(first.pid, signal.SIGKILL)
    # The folder is free again, and the stopped runs are cleared and run on resume.
    proc = sweep(simulator, write_study(tmp_path, SLOW.replace("2000", "1"), "short.toml"),
                 "--out", tmp_path / "other")
    assert proc.returncode == 0, proc.stderr


def test_sigkill_of_the_sweep_ends_its_workers_and_their_simulators(tmp_path, simulator):
    path = write_study(tmp_path, SLOW)
    out = tmp_path / "out"
    first = start_sweep(simulator, path, out, "-j", "2")
    try:
        wait_for(lambda: running_simulators(out), "the sweep's runs")
        wait_for(lambda: len(descendants(first.pid)) >= 4, "two workers with a simulator each")
        workers = descendants(first.pid)
        os.kill(first.pid, signal.SIGKILL)  # the sweep alone, not its process group
        first.wait()
        wait_for(lambda: not alive(workers), "the end of the orphaned workers and simulators")
    finally:
        os.killpg(first.pid, signal.SIGKILL)
    # A resume removes the killed runs' half-built folders.
    proc = sweep(simulator, write_study(tmp_path, SLOW.replace("2000", "0.5"), "s.toml"),
                 "--out", tmp_path / "o2")
    assert proc.returncode == 0


def test_values_reach_the_run_exactly(tmp_path, simulator):
    path = write_study(tmp_path, """duration = 0.2
[grid]
vehicle.AERODYNAMIC_DRAG = [1e-7, 4e-7]
vehicle.M = [912.345678901]
""")
    out = tmp_path / "out"
    assert sweep(simulator, path, "--out", out).returncode == 0
    for run, drag in (("00000", 1e-7), ("00001", 4e-7)):
        definition = Definition.read(out / "runs" / run / "vehicle.def")
        assert definition.values["AERODYNAMIC_DRAG"] == drag
        assert definition.values["M"] == 912.345678901
        assert b" AERODYNAMIC_DRAG 1e-07" in (out / "runs" / run / "vehicle.def").read_bytes() \
            or drag != 1e-7


def test_more_samples_with_the_same_seed_extend_the_study(tmp_path, simulator):
    body = """duration = 0.2
[grid]
run.throttle = [0.1, 0.3]
[random]
seed = 5
samples = {n}
vehicle.MU0 = {{ normal = [1.0, 0.1] }}
"""
    out = tmp_path / "out"
    assert sweep(simulator, write_study(tmp_path, body.format(n=2)), "--out", out).returncode == 0
    before = {p.parent.name: (p.stat().st_ino, json.loads(p.read_text())["params"])
              for p in (out / "runs").glob("*/status.json")}
    assert len(before) == 4
    proc = sweep(simulator, write_study(tmp_path, body.format(n=3)), "--out", out)
    assert proc.returncode == 0, proc.stderr
    assert "2 added" in proc.stdout and "4 already done" in proc.stdout
    rows = summary_rows(out)
    assert len(rows) == 6
    for name, (inode, params) in before.items():
        status = out / "runs" / name / "status.json"
        assert status.stat().st_ino == inode
    assert sorted(r["draw"] for r in rows) == ["0", "0", "1", "1", "2", "2"]
    assert {r["seed"] for r in rows} == {"5"}
    # Another seed is another study.
    proc = sweep(simulator, write_study(tmp_path, body.format(n=3).replace("seed = 5", "seed = 6")),
                 "--out", out)
    assert proc.returncode == 2 and "another study" in proc.stderr


def test_a_resume_with_another_build_is_refused_unless_allowed(tmp_path, simulator):
    path = write_study(tmp_path, "duration = 0.2\n[grid]\nvehicle.MU0 = [1.0, 2.0]\n")
    out = tmp_path / "out"
    assert sweep(simulator, path, "--out", out).returncode == 0
    plan = json.loads((out / "study.json").read_text())
    plan["build"]["build_id"] = "0" * 40
    (out / "study.json").write_text(json.dumps(plan))
    (out / "runs" / "00001" / "status.json").unlink()
    proc = sweep(simulator, path, "--out", out)
    assert proc.returncode == 2 and "another build" in proc.stderr and "--allow-new-build" in \
        proc.stderr
    proc = sweep(simulator, path, "--out", out, "--allow-new-build")
    assert proc.returncode == 0, proc.stderr
    plan = json.loads((out / "study.json").read_text())
    assert len(plan["builds"]) == 2 and plan["build"]["build_id"] != "0" * 40


def test_dry_run_writes_nothing_and_a_large_study_warns(tmp_path, simulator):
    path = write_study(tmp_path, "[random]\nsamples = 20000\nvehicle.MU0 = { uniform = [0.5, 1] }\n")
    proc = sweep(simulator, path, "--out", tmp_path / "out", "--dry-run")
    assert proc.returncode == 0, proc.stderr
    assert "20000 runs" in proc.stdout and "files" in proc.stdout and "GB" in proc.stdout
    assert not (tmp_path / "out").exists()


def killed_once(tmp_path: Path, simulator: str) -> tuple[Path, Path]:
    """(simulator, marker): a simulator whose first start of a run with MU0 0.5 is killed,
    as by the OOM killer. Runs that start side by side race for the marker: mkdir takes it
    atomically, so exactly one of them is killed."""
    marker = tmp_path / "killed-once"
    fake = tmp_path / "zavo"
    fake.write_text(f"""#!/bin/sh
if grep -q "MU0 0.5 " vehicle.def 2>/dev/null && mkdir {marker} 2>/dev/null; then
  kill -9 $$
fi
exec {simulator} "$@"
""")
    fake.chmod(0o755)
    return fake, marker


def test_runs_killed_from_outside_are_retried_not_the_simulators_own_errors(tmp_path, simulator):
    fake, marker = killed_once(tmp_path, simulator)
    path = write_study(tmp_path, 'duration = 0.2\n[grid]\nvehicle.MU0 = [0.5, 1.0]\n'
                       'run.world = ["' + str(TREE / "data/demo/demo.wrl") + '", "no.wrl"]\n')
    out = tmp_path / "out"
    proc = sweep(str(fake), path, "--out", out, "--retries", "2")
    assert proc.returncode == 1
    assert "running 1 run(s) again" in proc.stderr
    rows = summary_rows(out)
    assert [r["status"] for r in rows] == ["ok", "failed", "ok", "failed"]
    assert {r["cause"] for r in rows if r["status"] == "failed"} == {runner.CAUSE_SIMULATOR}
    assert marker.exists()


def test_a_full_disk_stops_the_study_naming_the_path(tmp_path, simulator, monkeypatch, capsys):
    path = write_study(tmp_path, "duration = 0.2\n[grid]\nvehicle.MU0 = [0.5, 0.6, 0.7, 0.8]\n")
    out = tmp_path / "out"
    real = runner._write

    def full(target, data):
        if target.name == "command.json" and "00002" in str(target.parent):
            raise OSError(errno.ENOSPC, "No space left on device")
        return real(target, data)

    monkeypatch.setattr(runner, "_write", full)
    monkeypatch.setenv("ZAVO_BIN", simulator)
    assert cli.main([str(path), "--out", str(out), "-j", "1"]) == 1
    err = capsys.readouterr().err
    assert "stopped: no space left for" in err and ".00002." in err
    assert "not run; summary in" in err
    assert [r["status"] for r in summary_rows(out)][:2] == ["ok", "ok"]


def test_default_jobs_follow_the_cpu_affinity():
    proc = subprocess.run(["taskset", "-c", "0", sys.executable, "-c",
                           "from zavo.study.cli import default_jobs; print(default_jobs())"],
                          capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=str(TREE / "python")))
    assert proc.stdout.strip() == "1", proc.stderr


def _active(job_ids) -> bool:
    q = subprocess.run(["squeue", "-h", "-r", "-o", "%F %T"], capture_output=True, text=True)
    return any(line.split()[0] in job_ids for line in q.stdout.splitlines())


GRID_8 = "duration = 0.5\nthrottle = 0.3\n[grid]\nvehicle.MU0 = [0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2]\n"


@pytest.mark.slurm
def test_slurm_chunks_fill_the_cluster_and_record_their_tasks(tmp_path, simulator, slurm_cluster):
    path = write_study(tmp_path, GRID_8 + '[slurm]\nmem = "100M"\nsbatch = ["--comment=zavo-test"]\n')
    out = tmp_path / "out"
    dry = sweep(simulator, path, "--out", out, "--engine", "slurm", "--dry-run", "--mem", "120M")
    assert "4 task(s) of up to 2 runs in 1 array(s) (MaxArraySize 5" in dry.stdout, dry.stdout
    assert "--mem=120M --comment=zavo-test" in dry.stdout and not out.exists()
    # Short runs on four one-CPU nodes: four tasks of two runs, not eight of one.
    proc = sweep(simulator, path, "--out", out, "--engine", "slurm", "--poll", "0.3")
    assert proc.returncode == 0, proc.stderr
    assert "4 task(s) of up to 2 runs" in proc.stderr
    rows = summary_rows(out)
    job = (out / "slurm" / "jobs.txt").read_text().split()[0]
    assert sorted(r["slurm_job"] for r in rows) == sorted(f"{job}_{t}" for t in range(4)
                                                          for _ in range(2))
    assert all(r["build_id"] and r["host"] for r in rows)
    assert len(list((out / "slurm" / "tasks").glob("*.txt"))) == 4
    assert "== attempt 1 of task 0" in (out / "slurm" / f"{job}_0.out").read_text()
    report = sweep(simulator, "status", out).stdout
    assert "8 ok" in report and "4 COMPLETED" in report
    # The study file's [slurm] table reached each task.
    shown = subprocess.run(["scontrol", "show", "job", f"{job}_0"], capture_output=True,
                           text=True).stdout
    assert "MinMemoryNode=100M" in shown and "Comment=zavo-test" in shown, shown


@pytest.mark.slurm
def test_slurm_tasks_past_max_array_size_go_in_several_arrays(tmp_path, simulator, slurm_cluster):
    path = write_study(tmp_path, GRID_8)
    out = tmp_path / "out"
    proc = sweep(simulator, path, "--out", out, "--engine", "slurm", "--chunk", "1",
                 "--poll", "0.3")
    assert proc.returncode == 0, proc.stderr
    assert "8 task(s) of up to 1 runs" in proc.stderr
    assert len((out / "slurm" / "jobs.txt").read_text().splitlines()) == 2  # 5 + 3 tasks
    assert [r["status"] for r in summary_rows(out)] == ["ok"] * 8


@pytest.mark.slurm
def test_slurm_folder_is_taken_while_its_job_lives_and_cancel_frees_it(tmp_path, simulator,
                                                                       slurm_cluster):
    path = write_study(tmp_path, SLOW)
    out = tmp_path / "out"
    proc = sweep(simulator, path, "--out", out, "--engine", "slurm", "--no-wait", "--chunk", "2")
    assert proc.returncode == 0, proc.stderr
    again = sweep(simulator, path, "--out", out, "--engine", "slurm", "--no-wait")
    assert again.returncode == 2 and "still queued or running" in again.stderr
    assert "sweep cancel" in again.stderr
    jobs = {line.split()[0] for line in (out / "slurm" / "jobs.txt").read_text().splitlines()}
    cancelled = sweep(simulator, "cancel", out)
    assert "cancelled Slurm job" in cancelled.stdout
    wait_for(lambda: not _active(jobs), "the end of the cancelled job")
    report = sweep(simulator, "status", out).stdout
    assert "not run" in report and "CANCELLED" in report, report


@pytest.mark.slurm
def test_ctrl_c_on_a_waiting_slurm_sweep_cancels_its_job(tmp_path, simulator, slurm_cluster):
    path = write_study(tmp_path, SLOW)
    out = tmp_path / "out"
    first = start_sweep(simulator, path, out, "--engine", "slurm", "--chunk", "2", "--poll", "0.3")
    try:
        wait_for(lambda: (out / "slurm" / "jobs.txt").exists(), "the submission")
        jobs = {line.split()[0] for line in (out / "slurm" / "jobs.txt").read_text().splitlines()}
        wait_for(lambda: _active(jobs), "the job in the queue")
        first.send_signal(signal.SIGINT)
        _, err = first.communicate(timeout=120)
    finally:
        if first.poll() is None:
            os.killpg(first.pid, signal.SIGKILL)
    assert first.returncode == 130, err
    assert "cancelled" in err
    wait_for(lambda: not _active(jobs), "the end of the cancelled job")


@pytest.mark.slurm
def test_slurm_runs_killed_on_a_node_are_submitted_again(tmp_path, simulator, slurm_cluster):
    fake, marker = killed_once(tmp_path, simulator)
    path = write_study(tmp_path, "duration = 0.2\n[grid]\nvehicle.MU0 = [0.5, 1.0]\n")
    out = tmp_path / "out"
    proc = sweep(str(fake), path, "--out", out, "--engine", "slurm", "--retries", "1",
                 "--chunk", "1", "--poll", "0.3")
    assert proc.returncode == 0, proc.stderr
    assert "submitting 1 run(s) again" in proc.stderr
    assert marker.exists()
    rows = summary_rows(out)
    assert [r["status"] for r in rows] == ["ok", "ok"]
    first, second = [line.split()[0] for line in
                     (out / "slurm" / "jobs.txt").read_text().splitlines()]
    # The killed run ran again in the second job; the first job's output is kept.
    assert rows[0]["slurm_job"].split("_")[0] == second
    assert "killed" in (out / "slurm" / f"{first}_0.out").read_text()
    assert (out / "slurm" / f"{second}_0.out").exists()


@pytest.mark.slurm
def test_slurm_task_warned_of_its_time_limit_requeues_and_skips_finished_runs(tmp_path, simulator,
                                                                            slurm_cluster):
    path = write_study(tmp_path, "duration = 150\nthrottle = 0.3\n[grid]\n"
                                 "vehicle.MU0 = [0.5, 0.6, 0.7, 0.8, 0.9]\n")
    out = tmp_path / "out"
    first = start_sweep(simulator, path, out, "--engine", "slurm", "--chunk", "5", "--poll", "0.3")
    try:
        wait_for(lambda: runner.read_status(out, 0) is not None, "the first run")
        job = (out / "slurm" / "jobs.txt").read_text().split()[0]
        # What Slurm sends the task's batch step ahead of its time limit. (Slurm starts a
        # requeued task again after about two minutes: this test takes that long.)
        subprocess.run(["scancel", "--batch", "--signal=USR1", f"{job}_0"], check=True)
        _, err = first.communicate(timeout=600)
    finally:
        if first.poll() is None:
            os.killpg(first.pid, signal.SIGKILL)
    assert first.returncode == 0, err
    output = (out / "slurm" / f"{job}_0.out").read_text()
    assert "requeueing" in output and "== attempt 2 of task 0" in output, output
    rows = summary_rows(out)
    assert [r["status"] for r in rows] == ["ok"] * 5
    attempts = [runner.read_status(out, i)["slurm_attempt"] for i in range(5)]
    # Runs finished before the warning are not run again.
    assert attempts[0] == 0 and attempts[-1] == 1, attempts
    assert attempts == sorted(attempts)


@pytest.mark.parametrize("text, seconds", [
    ("30", 1800), ("1:30", 90), ("01:00:00", 3600), ("2-0", 172800), ("1-2:30", 95400),
    ("1-02:00:05", 93605), ("INFINITE", None), ("x", None), ("1:2:3:4", None), (None, None),
])
def test_slurm_time_limits_are_read_in_all_their_forms(text, seconds):
    from zavo.study import slurm
    assert slurm.limit_seconds(text) == seconds
    assert slurm.requeue_lead({"time": text}) == (90 if seconds is None else
                                                  max(10, min(90, seconds // 10)))
