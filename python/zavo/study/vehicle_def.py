"""Reading and writing vehicle definition files (``.def``) for the runs of a study."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import time
from functools import lru_cache
from pathlib import Path

# (keyword, comment) in the order the simulator writes them.
KEYWORDS: list[tuple[str, str]] = [
    ("VLENGTH", "  // Vehicle length"),
    ("VWIDTH", "  // Vehicle Width"),
    ("VHEIGHT", "  // Vehicle height"),
    ("ALENGTH", "  // Length of CG to center of front axel"),
    ("BLENGTH", "  // Length of CG to center of rear axel"),
    ("ANCHOR_HEIGHT", "  // elevation of the suspension-chassis anchoring"),
    ("TF", "  // Track width of front wheels"),
    ("TR", "  // Track width of rear wheels"),
    ("CG_X", "  // "),
    ("CG_Y", "  // "),
    ("CG_Z", "  // "),
    ("M", "  // Vehicle mass"),
    ("MT", "  // Mass of quarter unsprung mass (wheel and half axel)"),
    ("RMAX", "  // Maximum radius of tires"),
    ("MAX_TIRE_DEFL", "  // Maximum suspension defelction"),
    ("GRAVITY", "  // In positive Z-direction!"),
    ("TIRE_SC", "  // Tire deflection spring constant"),
    ("TIRE_DC", "  // Tire deflection damping coefficient"),
    ("SUSP_SC_F", "  // Suspension spring constant"),
    ("SUSP_DC_F", "  // Suspension damping coefficient"),
    ("SPRING_LENGTH", "  Length of springs in equilibrium// "),
    ("TOE_IN", "  // "),
    ("CS", "  // Longitudinal Tire stiffness"),
    ("CA", "  // Tire Cornering Stiffness"),
    ("MU0", "  // Nominal Friction Coefficient"),
    ("AS", "  // Friction Reduction factor"),
    ("ANTIROLL", "  // Anti-roll Stiffness"),
    ("MAX_SUSPENSION_DEFL", "  // Maximum allowable spring stretch"),
    ("ROLLING_RESISTANCE", "  // Rolling resistance  (F_R = K_R * V)"),
    ("AERODYNAMIC_DRAG", "  // Aerodynamic drag resistance (F_A = K_A * V^2)"),
    ("MAX_SPEED", "  // "),
    ("SUSP_SC_R", "  // Suspension spring constant"),
    ("SUSP_DC_R", "  // Suspension damping coefficient"),
    ("GEO_SCALING", "  // Max 200 mph;"),
    ("INERTIA_X", "  // "),
    ("INERTIA_Y", "  // "),
    ("INERTIA_Z", "  // "),
    ("INERTIA_W", "  // "),
]
NUMERIC = [k for k, _ in KEYWORDS]
# Keywords a complete file may leave out (the simulator keeps or computes them).
OPTIONAL = {"AERODYNAMIC_DRAG", "GEO_SCALING", "INERTIA_X", "INERTIA_Y", "INERTIA_Z", "INERTIA_W"}
# Other names accepted in a study for a keyword.
ALIASES = {"DRIVING_FRICTION": "ROLLING_RESISTANCE", "MASS": "M"}


def vehicle_tool(simulator: str | None) -> str | None:
    """The ``zavo-vehicle`` program: $ZAVO_VEHICLE_BIN, next to the simulator (installed, or
    in the build tree's model/), then PATH."""
    env = os.environ.get("ZAVO_VEHICLE_BIN")
    if env:
        return env
    if simulator:
        here = Path(simulator).resolve().parent
        for candidate in (here / "zavo-vehicle", here.parent / "model" / "zavo-vehicle"):
            if os.access(candidate, os.X_OK):
                return str(candidate)
    return shutil.which("zavo-vehicle")


@lru_cache(maxsize=4)
def value_ranges(simulator: str | None) -> dict[str, tuple[float, float, str]] | None:
    """keyword -> (min, max, meaning) as the model checks definition files
    (``zavo-vehicle ranges``), or None when this build's tool does not tell."""
    tool = vehicle_tool(simulator)
    if not tool:
        return None
    try:
        proc = subprocess.run([tool, "ranges"], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        if proc.returncode != 0:
            return None
        table = json.loads(proc.stdout)
        return {row["keyword"]: (float(row["min"]), float(row["max"]),
                                 str(row.get("description", "")))
                for row in table}
    except (OSError, subprocess.SubprocessError, ValueError, KeyError, TypeError):
        return None


def definition_problems(simulator: str | None, path: str | Path) -> list[str] | None:
    """Why the model refuses the definition file (``zavo-vehicle check``): one line per
    problem, [] for a good file, None when this build has no tool to ask."""
    tool = vehicle_tool(simulator)
    if not tool:
        return None
    try:
        proc = subprocess.run([tool, "check", str(path)], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL, errors="replace")
    except (OSError, subprocess.SubprocessError):
        return None
    if proc.returncode == 0:
        return []
    lines = [line for line in proc.stderr.splitlines()
             if line.strip() and not line.startswith("zavo-vehicle:")]
    return lines or [proc.stderr.strip() or f"zavo-vehicle check exited with {proc.returncode}"]


def number_text(value: float) -> str:
    """The shortest text that reads back as the same number (1e-07, 912.5, 900.0)."""
    return repr(float(value))


def canonical_keyword(name: str) -> str | None:
    """The definition keyword a study key names, or None."""
    name = ALIASES.get(name, name)
    return name if name in NUMERIC else None


class Definition:
    """The name and the numbers of a definition file, as the simulator reads them."""

    def __init__(self, name: str, values: dict[str, float]):
        self.name = name
        self.values = values

    @classmethod
    def read(cls, path: str | Path) -> "Definition":
        """Reads a complete definition; raises ValueError naming what is missing."""
        tokens = Path(path).read_bytes().decode("latin-1").split()
        name = None
        values: dict[str, float] = {}
        current = 0.0
        i = 0
        while i < len(tokens):
            token = tokens[i]
            i += 1
            if token == "VEHICLE":
                if i < len(tokens):
                    name = tokens[i]
                    i += 1
                continue
            if i < len(tokens):
                try:
                    current = float(tokens[i])
                    i += 1
                except ValueError:
                    pass
            key = "ROLLING_RESISTANCE" if token == "DRIVING_FRICTION" else token
            if key in NUMERIC:
                values[key] = current
        missing = [k for k in NUMERIC if k not in values and k not in OPTIONAL]
        if name is None:
            missing.insert(0, "VEHICLE")
        if missing:
            raise ValueError("it lacks " + ", ".join(missing))
        return cls(name, values)

    def with_values(self, overrides: dict[str, float]) -> "Definition":
        values = dict(self.values)
        values.update(overrides)
        return Definition(self.name, values)

    def text(self) -> str:
        """The file as the simulator writes it; optional keywords only when set."""
        stamp = time.strftime("%a %b %d %H:%M:%S %Y")
        out = [
            "Ombrelle Driving Simulator\r\n",
            "for PC Windows\r\n\r\n",
            "Parameter Definitions File\r\n\r\n",
            f"Stored: {stamp}\n \r\n",
            f" VEHICLE {self.name}  // Vehicle model in VRML scenery. See scenery world model file.\r\n\r\n",
        ]
        for key, comment in KEYWORDS:
            if key in self.values:
                out.append(f" {key} {number_text(self.values[key])}{comment}\r\n")
        return "".join(out)

    def write(self, path: str | Path) -> None:
        Path(path).write_bytes(self.text().encode("latin-1"))
