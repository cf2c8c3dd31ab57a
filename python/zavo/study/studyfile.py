"""The study file: a base run and what varies, read and checked before anything runs.

```toml
[study]
name = "grip-speed"
run_type = "process"      # or "core": each run in the worker on zavo.core, no process

[run]                     # the base run
world = "../data/demo/demo.wrl"
duration = 20
throttle = 0.5

[vehicle]                 # changes to the base definition for every run
M = 900

[grid]                    # full factorial
vehicle.MU0 = [0.6, 1.0, 4.0]
run.steer = [0.0, 0.1]

[random]                  # draws, crossed with the grid when both are given
samples = 20
seed = 1
vehicle.M = { uniform = [700, 1000] }
run.throttle = { normal = [0.5, 0.05] }
run.world = { choice = ["a.wrl", "b.wrl"] }
truncate = true           # clip draws to a value's range instead of refusing the study

[slurm]                   # what each array task asks of the cluster
account = "vehicle-lab"
mem = "1G"
```
"""

from __future__ import annotations

import itertools
import math
import os
import random
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable

from zavo.study.vehicle_def import Definition, canonical_keyword


class StudyError(ValueError):
    """A study file that cannot be run; the message names the key or file."""


# Run options: key -> (type, low, high). Paths have type str.
RUN_OPTIONS: dict[str, tuple[type, float | None, float | None]] = {
    "world": (str, None, None),
    "vehicle": (str, None, None),
    "inputs": (str, None, None),
    "duration": (float, 0.0, 1e7),
    "throttle": (float, 0.0, 1.0),
    "brake": (float, 0.0, 1.0),
    "pedal": (float, -1.0, 1.0),
    "steer": (float, -1.0, 1.0),
    "buttons": (int, 0, 15),
    "dt": (float, 0.001, 0.1),
    "subsample": (int, 1, 100),
    "subplug": (int, 1, 10000),
    "vehicle_index": (int, 0, 6),
    "log": (bool, None, None),  # keep each run's log.csv (the figures do not need it)
}
PATH_OPTIONS = ("world", "vehicle", "inputs")
PEDAL_OPTIONS = ("throttle", "brake", "pedal")
DEFAULTS = {"duration": 10.0, "dt": 0.004, "subsample": 10, "subplug": 10, "vehicle_index": 0}
DISTRIBUTIONS = ("uniform", "normal", "choice")
# How runs are carried out (study.run_type).
RUN_TYPES = ("process", "core")
# [slurm] keys: name -> type. Strings go to sbatch as --NAME=VALUE (underscores as dashes).
SLURM_OPTIONS: dict[str, type] = {
    "partition": str, "time": str, "account": str, "qos": str, "mem": str,
    "cpus_per_task": int, "constraint": str, "max_parallel": int, "chunk": int,
    "task_minutes": float, "sbatch": list,
}


@dataclass
class Study:
    """A checked study: the base run and the parameters of every run."""

    path: Path
    name: str
    base: dict[str, Any]             # run options, paths absolute
    vehicle: dict[str, float]        # base definition changes
    keys: list[str]                  # varied keys, "run.X" / "vehicle.X", in file order
    runs: list[dict[str, Any]] = field(default_factory=list)  # per run: key -> value
    draws: list[int | None] = field(default_factory=list)     # per run: its draw number
    seed: int | None = None          # the seed of the draws
    truncate: bool = False           # draws outside a value's range are clipped to it
    run_type: str = "process"        # "process": a simulator per run; "core": zavo.core in the worker
    slurm: dict[str, Any] = field(default_factory=dict)        # the [slurm] table
    warnings: list[str] = field(default_factory=list)

    def run_settings(self, params: dict[str, Any]) -> tuple[dict[str, Any], dict[str, float]]:
        """The run options and definition changes of one run."""
        options = dict(self.base)
        changes = dict(self.vehicle)
        for key, value in params.items():
            kind, name = key.split(".", 1)
            if kind == "run":
                options[name] = value
            else:
                changes[canonical_keyword(name)] = float(value)
        return options, changes


def _flatten(table: dict[str, Any], prefix: str = "") -> dict[str, Any]:
    """Dotted keys of nested tables; a table holding a distribution stays whole."""
    out: dict[str, Any] = {}
    for key, value in table.items():
        name = f"{prefix}{key}"
        if isinstance(value, dict) and not any(d in value for d in DISTRIBUTIONS):
            out.update(_flatten(value, name + "."))
        else:
            out[name] = value
    return out


def _resolve_path(value: str, base_dir: Path) -> str:
    path = Path(os.path.expanduser(value))
    return str(path if path.is_absolute() else (base_dir / path).resolve())


Ranges = dict[str, tuple[float, float, str]]


def _check_value(key: str, value: Any, where: str, ranges: Ranges | None = None) -> Any:
    """Checks one value of a run option or definition keyword; returns it converted."""
    kind, name = key.split(".", 1)
    if kind == "vehicle":
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            raise StudyError(f"{where}: {key} must be a finite number, not {value!r}")
        if ranges and name in ranges:
            low, high, meaning = ranges[name]
            if not low <= value <= high:
                raise StudyError(f"{where}: {key} is {value!r}, outside its range {low:g}..{high:g}"
                                 + (f" ({meaning})" if meaning else ""))
        return float(value)
    typ, low, high = RUN_OPTIONS[name]
    if typ is bool:
        if not isinstance(value, bool):
            raise StudyError(f"{where}: {key} must be true or false, not {value!r}")
        return value
    if typ is str:
        if not isinstance(value, str) or not value:
            raise StudyError(f"{where}: {key} must be a file path (a string), not {value!r}")
        return value
    if typ is int:
        if isinstance(value, float) and value.is_integer():
            value = int(value)
        if isinstance(value, bool) or not isinstance(value, int):
            raise StudyError(f"{where}: {key} must be an integer, not {value!r}")
    else:
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            raise StudyError(f"{where}: {key} must be a number, not {value!r}")
        value = float(value)
    if low is not None and not low <= value <= high:
        raise StudyError(f"{where}: {key} is {value}, outside {low:g}..{high:g}")
    if name == "duration" and value <= 0:
        raise StudyError(f"{where}: {key} must be above 0, not {value}")
    return value


def _check_key(key: str, where: str) -> str:
    """A varied key in its canonical spelling."""
    kind, _, name = key.partition(".")
    if kind == "run" and name in RUN_OPTIONS:
        return key
    if kind == "vehicle" and name and canonical_keyword(name):
        return f"vehicle.{canonical_keyword(name)}"
    raise StudyError(
        f"{where}: unknown key {key!r}; keys are run.<option> ({', '.join(RUN_OPTIONS)}) "
        "or vehicle.<definition keyword> (e.g. vehicle.MU0, vehicle.M)")


def _readable(path: str, what: str) -> None:
    try:
        with open(path, "rb") as f:
            f.read(1)
    except OSError as e:
        raise StudyError(f"{what}: cannot read {path!r}: {e.strerror or e}") from None
    if os.path.isdir(path):
        raise StudyError(f"{what}: {path!r} is a folder, not a file")


def _clip(key: str, value: Any, ranges: Ranges | None) -> Any:
    """A drawn value moved into its key's range (truncate = true)."""
    kind, _, name = key.partition(".")
    if kind == "run":
        typ, low, high = RUN_OPTIONS.get(name, (float, None, None))
    else:
        low, high, _ = (ranges or {}).get(name, (None, None, ""))
    if low is not None and isinstance(value, (int, float)) and not isinstance(value, bool):
        value = min(max(value, low), high)
    return value


def _check_slurm(table: dict[str, Any], where: str) -> dict[str, Any]:
    out: dict[str, Any] = {}
    for key, value in table.items():
        typ = SLURM_OPTIONS.get(key)
        if typ is None:
            raise StudyError(f"{where} [slurm]: unknown key {key!r}; keys are "
                             f"{', '.join(SLURM_OPTIONS)}")
        if typ is list:
            if not isinstance(value, list) or not all(isinstance(v, str) and v.startswith("-")
                                                      for v in value):
                raise StudyError(f"{where} [slurm]: sbatch must be a list of sbatch options "
                                 f'such as ["--gres=gpu:1"], not {value!r}')
        elif typ is str:
            if not isinstance(value, str) or not value or "\n" in value:
                raise StudyError(f"{where} [slurm]: {key} must be a one-line string, not {value!r}")
        else:
            if isinstance(value, bool) or not isinstance(value, (int, float)) or value <= 0 or \
                    (typ is int and not float(value).is_integer()):
                raise StudyError(f"{where} [slurm]: {key} must be a positive "
                                 f"{'whole ' if typ is int else ''}number, not {value!r}")
            value = typ(value)
        out[key] = value
    return out


def _draw(rng: random.Random, key: str, dist: dict[str, Any]) -> Any:
    (kind, args), = dist.items()
    if kind == "choice":
        return rng.choice(args)
    low, high = args
    value = rng.uniform(low, high) if kind == "uniform" else rng.gauss(low, high)
    if RUN_OPTIONS.get(key.partition(".")[2], (float,))[0] is int:
        value = round(value)
    return value


def _check_distribution(key: str, dist: Any) -> None:
    where = f"[random] {key}"
    if not isinstance(dist, dict) or len(dist) != 1 or next(iter(dist)) not in DISTRIBUTIONS:
        raise StudyError(f"{where}: give one of {{ uniform = [low, high] }}, "
                         f"{{ normal = [mean, sd] }} or {{ choice = [values] }}, not {dist!r}")
    (kind, args), = dist.items()
    if not isinstance(args, list) or not args:
        raise StudyError(f"{where}: {kind} needs a non-empty list")
    if kind in ("uniform", "normal"):
        if len(args) != 2 or any(isinstance(a, bool) or not isinstance(a, (int, float)) for a in args):
            raise StudyError(f"{where}: {kind} needs two numbers, not {args!r}")
        if kind == "uniform" and args[0] > args[1]:
            raise StudyError(f"{where}: uniform low {args[0]} is above high {args[1]}")
        if kind == "normal" and args[1] < 0:
            raise StudyError(f"{where}: normal standard deviation {args[1]} is negative")
        if RUN_OPTIONS.get(key.partition(".")[2], (float,))[0] is str:
            raise StudyError(f"{where}: a path takes a choice, not {kind}")


def load_study(path: str | Path, ranges: Ranges | None = None,
               check_definition: Callable[[str], list[str] | None] | None = None) -> Study:
    """Reads and checks a study file; raises StudyError with one clear message.

    ranges (keyword -> (min, max, meaning), as ``zavo-vehicle ranges`` gives them) range-check
    the vehicle values, those of the base definition too; check_definition(path) gives the
    model's problems with a definition file (``zavo-vehicle check``)."""
    path = Path(path)
    try:
        raw = path.read_bytes()
    except OSError as e:
        raise StudyError(f"cannot read the study file {str(path)!r}: {e.strerror or e}") from None
    try:
        doc = tomllib.loads(raw.decode("utf-8"))
    except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
        raise StudyError(f"{path}: not a valid TOML file: {e}") from None
    base_dir = path.resolve().parent
    where = str(path)

    for key in doc:
        if key not in ("study", "run", "vehicle", "grid", "random", "slurm"):
            raise StudyError(f"{where}: unknown table or key {key!r} "
                             "(expected [study], [run], [vehicle], [grid], [random], [slurm])")
    for table in doc:
        if not isinstance(doc[table], dict):
            raise StudyError(f"{where}: {table!r} must be a table ([{table}])")
    meta = doc.get("study", {})
    for key in meta:
        if key not in ("name", "description", "run_type"):
            raise StudyError(f"{where}: unknown key study.{key}")
    name = str(meta.get("name", path.stem))
    run_type = meta.get("run_type", "process")
    if run_type not in RUN_TYPES:
        raise StudyError(f"{where}: study.run_type is {' or '.join(map(repr, RUN_TYPES))}, "
                         f"not {run_type!r}")

    base = dict(DEFAULTS)
    for key, value in _flatten(doc.get("run", {})).items():
        _check_key(f"run.{key}", where)
        base[key] = _check_value(f"run.{key}", value, where)
    vehicle: dict[str, float] = {}
    for key, value in _flatten(doc.get("vehicle", {})).items():
        canon = _check_key(f"vehicle.{key}", where)
        vehicle[canon.split(".", 1)[1]] = _check_value(canon, value, where, ranges)

    grid: dict[str, list[Any]] = {}
    if "grid" in doc:
        flat = _flatten(doc["grid"])
        if not flat:
            raise StudyError(f"{where}: [grid] is empty; give each varied key a list of values")
        for key, values in flat.items():
            canon = _check_key(key, f"{where} [grid]")
            if not isinstance(values, list):
                raise StudyError(f"{where} [grid]: {key} must be a list of values, not {values!r}")
            if not values:
                raise StudyError(f"{where} [grid]: {key} has an empty list of values")
            if canon in grid:
                raise StudyError(f"{where} [grid]: {key} is given twice")
            grid[canon] = [_check_value(canon, v, f"{where} [grid]", ranges) for v in values]

    draws: list[dict[str, Any]] = [{}]
    random_keys: list[str] = []
    seed = None
    truncate = False
    if "random" in doc:
        table = dict(doc["random"])
        samples = table.pop("samples", None)
        seed = table.pop("seed", 0)
        truncate = table.pop("truncate", False)
        if not isinstance(truncate, bool):
            raise StudyError(f"{where} [random]: truncate must be true or false, not {truncate!r}")
        if isinstance(samples, bool) or not isinstance(samples, int) or samples < 1:
            raise StudyError(f"{where} [random]: samples must be a whole number of at least 1, "
                             f"not {samples!r}")
        if isinstance(seed, bool) or not isinstance(seed, int):
            raise StudyError(f"{where} [random]: seed must be an integer, not {seed!r}")
        dists: dict[str, dict[str, Any]] = {}
        for key, dist in _flatten(table).items():
            canon = _check_key(key, f"{where} [random]")
            if canon in grid or canon in dists:
                raise StudyError(f"{where} [random]: {key} is also varied elsewhere")
            _check_distribution(key, dist)
            dists[canon] = dist
        if not dists:
            raise StudyError(f"{where} [random]: no key to draw; add e.g. "
                             "vehicle.MU0 = { uniform = [0.8, 1.2] }")
        rng = random.Random(seed)
        draws = []
        for i in range(samples):
            draw = {}
            for key, dist in dists.items():
                value = _draw(rng, key, dist)
                if truncate:
                    value = _clip(key, value, ranges)
                draw[key] = _check_value(key, value, f"{where} [random] draw {i + 1} of {key} "
                                         "(truncate = true clips draws to the range)", ranges)
            draws.append(draw)
        random_keys = list(dists)

    if not grid and not random_keys:
        raise StudyError(f"{where}: the study varies nothing; give a [grid] or [random] table")

    keys = list(grid) + random_keys
    runs = []
    draw_numbers: list[int | None] = []
    for point in itertools.product(*grid.values()):
        for k, draw in enumerate(draws):
            params = dict(zip(grid, point))
            params.update(draw)
            runs.append(params)
            draw_numbers.append(k if random_keys else None)

    study = Study(path=path.resolve(), name=name, base=base, vehicle=vehicle, keys=keys, runs=runs,
                  draws=draw_numbers, seed=seed if random_keys else None, truncate=truncate,
                  slurm=_check_slurm(doc.get("slurm", {}), where), run_type=run_type)
    _check_runs(study, base_dir, where, ranges, check_definition)
    if run_type == "core":
        _check_core(where)
    return study


def _check_core(where: str) -> None:
    """A study of core runs needs zavo.core."""
    try:
        import zavo.core  # noqa: F401
    except ImportError as e:
        raise StudyError(f"{where}: study.run_type = \"core\" needs zavo.core, which is not "
                         f"built or installed ({e}); use run_type = \"process\"") from None


def bundled_data(relative: str) -> Path | None:
    """A file of the bundled data: $ZAVO_HOME, the source tree's data/, then the data an
    installed package brings (PREFIX/share/zavo next to the package or the simulator)."""
    roots = []
    if os.environ.get("ZAVO_HOME"):
        roots.append(Path(os.environ["ZAVO_HOME"]))
    here = Path(__file__).resolve()
    roots.append(here.parents[3] / "data")
    # PREFIX/lib/python3/dist-packages/zavo/study/studyfile.py
    if len(here.parents) > 5:
        roots.append(here.parents[5] / "share" / "zavo")
    try:
        from zavo._binary import find_simulator
        roots.append(find_simulator().resolve().parents[1] / "share" / "zavo")
    except (OSError, IndexError):
        pass
    for root in roots:
        if (root / relative).is_file():
            return root / relative
    return None


def _check_runs(study: Study, base_dir: Path, where: str, ranges: Ranges | None,
                check_definition: Callable[[str], list[str] | None] | None = None) -> None:
    """Resolves paths and checks what every run needs before anything runs."""
    # Every run names its world and definition, so it does not depend on the user's settings.
    for opt, relative in (("world", "demo/demo.wrl"), ("vehicle", "vehicles/default.def")):
        if opt not in study.base:
            found = bundled_data(relative)
            if found is None:
                raise StudyError(f"{where}: give run.{opt} (the bundled {relative} was not found; "
                                 "set ZAVO_HOME)")
            study.base[opt] = str(found)
    for opt in PATH_OPTIONS:
        if opt in study.base:
            study.base[opt] = _resolve_path(study.base[opt], base_dir)
            _readable(study.base[opt], f"{where}: run.{opt}")
    for params in study.runs:
        for key in list(params):
            if key.partition(".")[2] in PATH_OPTIONS:
                params[key] = _resolve_path(params[key], base_dir)

    pedals = [p for p in PEDAL_OPTIONS if p in study.base or f"run.{p}" in study.keys]
    if len(pedals) > 1:
        raise StudyError(f"{where}: run.{pedals[0]} and run.{pedals[1]} exclude each other")
    constants = [p for p in PEDAL_OPTIONS + ("steer", "buttons")
                 if p in study.base or f"run.{p}" in study.keys]
    if ("inputs" in study.base or "run.inputs" in study.keys) and constants:
        raise StudyError(f"{where}: run.inputs excludes run.{constants[0]} "
                         "(the input file gives steering and pedals)")

    # Definitions: each distinct base file must be complete, and is read once.
    seen: set[str] = set()
    missing_seen: set[str] = set()
    for params in study.runs:
        options, _ = study.run_settings(params)
        for opt in PATH_OPTIONS:
            if opt not in options or opt in study.base and options[opt] == study.base[opt]:
                continue
            p = options[opt]
            if p not in missing_seen and not os.path.isfile(p):
                missing_seen.add(p)
                study.warnings.append(f"run.{opt} {p!r} does not exist: its runs will fail")
        vehicle = options.get("vehicle")
        if vehicle and vehicle not in seen and os.path.isfile(vehicle):
            seen.add(vehicle)
            problems = check_definition(vehicle) if check_definition else None
            if problems:
                raise StudyError(f"{where}: the vehicle definition {vehicle!r} was refused:\n  "
                                 + "\n  ".join(problems))
            try:
                base = Definition.read(vehicle)
            except (OSError, ValueError) as e:
                raise StudyError(f"{where}: the vehicle definition {vehicle!r} cannot be used: "
                                 f"{e}") from None
            for keyword, value in base.values.items():
                if keyword not in study.vehicle:
                    _check_value(f"vehicle.{keyword}", value, f"{where}: {vehicle}", ranges)
