"""DIR/summary.csv: one row per run, its parameters and figures."""

from __future__ import annotations

import csv
import io
import math
from pathlib import Path
from typing import Any

from zavo.study import metrics, runner

COLUMNS_AFTER = ["status", *metrics.METRICS, "error"]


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
