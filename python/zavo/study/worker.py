"""``python3 -m zavo.study.worker DIR BATCH TASK``: one Slurm array task's share of a batch."""

from __future__ import annotations

import json
import sys
from pathlib import Path

from zavo.study import runner


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: python3 -m zavo.study.worker DIR BATCH.json TASK", file=sys.stderr)
        return 2
    out, batch_file, task = Path(argv[0]), Path(argv[1]), int(argv[2])
    plan = runner.load_plan(out)
    batch = json.loads(batch_file.read_text(encoding="utf-8"))
    chunk = batch["chunk"]
    failed = 0
    for i in batch["runs"][task * chunk:(task + 1) * chunk]:
        status = runner.read_status(out, i)
        if status and status.get("status") == "ok":
            continue  # finished by an earlier submission
        status = runner.run_one(out, plan, i)
        print(f"run {runner.run_name(i)}: {status['status']} {status.get('error', '')}", flush=True)
        failed += status["status"] != "ok"
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
