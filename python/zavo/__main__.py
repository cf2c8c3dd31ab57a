"""``python3 -m zavo COMMAND ...``: plot a run, make its video, run a study."""

from __future__ import annotations

import sys

USAGE = """usage: python3 -m zavo COMMAND [ARGS...]

commands:
  plot RUN.csv [-o RUN.png]   chart a run log
  video RUN.csv [-o RUN.mp4]  video of a run log (or a study's run folder) in its world
  sweep STUDY.toml --out DIR  run a parameter study (also: sweep collect, sweep plot)
  drive --policy FILE         a saved policy drives the car in the simulator window
"""


def main(argv: list[str] | None = None) -> int:
    args = sys.argv[1:] if argv is None else argv
    if not args or args[0] in ("-h", "--help"):
        print(USAGE, end="")
        return 0
    command, rest = args[0], args[1:]
    if command == "plot":
        from zavo.plot import main as run
    elif command == "video":
        from zavo.video import main as run
    elif command == "sweep":
        from zavo.study.cli import main as run
    elif command == "drive":
        from zavo.drive import main as run
    else:
        print(f"zavo: unknown command {command!r}\n{USAGE}", end="", file=sys.stderr)
        return 2
    return run(rest)


if __name__ == "__main__":
    sys.exit(main())
