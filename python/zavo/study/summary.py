"""DIR/summary.csv: one row per run, its parameters and figures."""

from __future__ import annotations

import csv
import json
import io
import math
from pathlib import Path
from typing import Any

from zavo.study import metrics, runner

# What made each run, after its figures.
PROVENANCE = ["simulator_version", "build_id", "package_version", "host", "slurm_job", "seed",
              "draw"]
COLUMNS_AFTER = ["status", *metrics.METRICS, "error", "cause", *PROVENANCE]


def _cell(value: Any) -> str:
    if value is None:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else repr(round(value, 6))
    return str(value)


def collect(out: Path, plan: dict[str, Any] | None = None) -> dict[str, int]:
    """Writes DIR/summary.csv from the runs' status files; returns counts by status."""
    plan = plan or runner.load_plan(out)
    keys = plan["keys"]
    buf = io.StringIO()
    writer = csv.writer(buf, lineterminator="\n")
    writer.writerow(["run", *keys, *COLUMNS_AFTER])
    counts = {"ok": 0, "failed": 0, "missing": 0}
    for i, params in enumerate(plan["runs"]):
        status = runner.read_status(out, i) or {"status": "missing"}
        counts[status["status"] if status["status"] in counts else "failed"] += 1
        writer.writerow([runner.run_name(i), *(_cell(params.get(k)) for k in keys),
                         *(_cell(status.get(c)) for c in COLUMNS_AFTER)])
    runner.write_atomic(out / "summary.csv", buf.getvalue())
    return counts


def read(out: Path) -> list[dict[str, str]]:
    with open(out / "summary.csv", newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def report(out: Path, plan: dict[str, Any]) -> str:
    """``sweep status``: runs by state, failures grouped by cause, the Slurm tasks."""
    runs = out / "runs"
    in_progress = {p.name.split(".")[1] for p in runs.glob(".*") if p.name.count(".") >= 2}
    by_state = {"ok": 0, "failed": 0, "running": 0, "not run": 0}
    causes: dict[str, list[str]] = {}
    missing: list[int] = []
    for i in range(len(plan["runs"])):
        status = runner.read_status(out, i)
        name = runner.run_name(i)
        if status and status.get("status") == "ok":
            by_state["ok"] += 1
        elif name in in_progress:
            by_state["running"] += 1
        elif status:
            by_state["failed"] += 1
            causes.setdefault(status.get("cause") or "error", []).append(
                f"{name}: {status.get('error')}")
        else:
            by_state["not run"] += 1
            missing.append(i)
    lines = [f"{plan['name']}: {len(plan['runs'])} runs: "
             + ", ".join(f"{n} {state}" for state, n in by_state.items())]
    for cause, items in sorted(causes.items()):
        lines.append(f"  failed, {cause}: {len(items)}, e.g. " + "; ".join(items[:3]))
    # Runs without a status whose Slurm task ended badly: the task's state is the cause.
    tasks = _task_report(out, missing)
    return "\n".join(lines + tasks) + "\n"


def _task_report(out: Path, missing: list[int]) -> list[str]:
    from zavo.study import slurm
    folder = out / "slurm"
    if not folder.is_dir():
        return []
    try:
        known = json.loads((folder / "tasks.json").read_text(encoding="utf-8"))
    except (FileNotFoundError, ValueError):
        known = {}
    try:
        live = slurm.task_states(slurm._jobs(out))
    except (slurm.EngineError, OSError):
        live = {}
    known.update(live)
    lines = []
    by_state: dict[str, int] = {}
    for state in known.values():
        by_state[state] = by_state.get(state, 0) + 1
    if by_state:
        lines.append("  Slurm tasks: " + ", ".join(f"{n} {s}" for s, n in sorted(by_state.items())))
    lost: dict[str, int] = {}
    left = set(missing)
    for batch_file in folder.glob("batch-*.json"):
        try:
            batch = json.loads(batch_file.read_text(encoding="utf-8"))
        except ValueError:
            continue
        if "arrays" not in batch:
            continue
        for position, i in enumerate(batch["runs"]):
            if i in left:
                state = known.get(slurm.task_of(batch, position))
                if state and state not in slurm.ACTIVE_STATES and state != "COMPLETED":
                    lost[state] = lost.get(state, 0) + 1
    for state, n in sorted(lost.items()):
        lines.append(f"  not run, task {state}: {n} (the task's output: {folder}/JOB_TASK.out)")
    return lines
