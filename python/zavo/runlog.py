"""Reading run logs.

A run log's header line names 19 columns and ends in a lone carriage return;
every row holds 23 values, each followed by a comma, and ends in CR LF. The
four values the header leaves unnamed are the vertical (Z) suspension forces
of wheels 0..3, here named ``SuspForce_0`` .. ``SuspForce_3``.
"""

from __future__ import annotations

import os
import warnings
from pathlib import Path

from zavo.errors import LogFormatError

try:
    import numpy as _np
except ImportError:  # pragma: no cover - numpy is optional
    _np = None

#: The names the file's header gives.
HEADER_COLUMNS = ("Time", "X", "Y", "Z", "roll", "pitch", "yaw",
                  "Susp_0", "Susp_1", "Susp_2", "Susp_3",
                  "Wheel_0", "Wheel_1", "Wheel_2", "Wheel_3",
                  "Steer_0", "Steer_1", "Steer_2", "Steer_3")
#: All 23 columns of a row.
COLUMNS = HEADER_COLUMNS + ("SuspForce_0", "SuspForce_1", "SuspForce_2", "SuspForce_3")


class IncompleteLogWarning(UserWarning):
    """read_log(partial=True) left out an incomplete header or last row."""


class RunLog:
    """The columns of a run log; ``log["X"]``, ``log.time``, ``len(log)`` rows.

    Columns are numpy arrays when numpy is installed, else lists of floats.
    """

    def __init__(self, columns: dict, path: Path | None = None):
        self._columns = columns
        self.path = path

    @property
    def columns(self) -> tuple[str, ...]:
        return tuple(self._columns)

    def __getitem__(self, name: str):
        try:
            return self._columns[name]
        except KeyError:
            raise KeyError(f"no column {name!r} in the run log; columns: {', '.join(self._columns)}") from None

    def __contains__(self, name: str) -> bool:
        return name in self._columns

    def __len__(self) -> int:
        return len(self._columns["Time"])

    @property
    def time(self):
        return self._columns["Time"]

    def row(self, index: int) -> dict[str, float]:
        return {name: float(col[index]) for name, col in self._columns.items()}

    def to_numpy(self):
        """A (rows, 23) float array."""
        if _np is None:
            raise ImportError("to_numpy() needs numpy (Debian package python3-numpy)")
        return _np.column_stack([self._columns[c] for c in COLUMNS]) if len(self) else _np.zeros((0, 23))

    def to_pandas(self):
        """A pandas DataFrame with the 23 named columns."""
        try:
            import pandas
        except ImportError:
            raise ImportError("to_pandas() needs pandas (Debian package python3-pandas)") from None
        return pandas.DataFrame({name: self._columns[name] for name in COLUMNS})

    def __repr__(self) -> str:
        where = f" {self.path}" if self.path else ""
        return f"<RunLog{where}: {len(self)} rows>"


_PARTIAL_HINT = "read_log(path, partial=True) reads the complete rows"


def _incomplete(source: str, line: int, what: str, partial: bool) -> None:
    """An incomplete header or last row: an error, or with partial a warning."""
    text = (f"{source}:{line}: {what} is incomplete (the run was cut there, or the log is still "
            "being written)")
    if not partial:
        raise LogFormatError(f"{text}; {_PARTIAL_HINT}")
    warnings.warn(f"{text}; left out", IncompleteLogWarning, stacklevel=4)


def parse_log(data: bytes, source: str = "<log>", partial: bool = False) -> RunLog:
    """Parses the bytes of a run log (see :func:`read_log`)."""
    if not data.endswith((b"\n", b"\r")):
        # Every line the simulator writes ends with its line end: the last one was cut.
        cut = max(data.rfind(b"\n"), data.rfind(b"\r")) + 1
        if cut == 0:
            if not data:
                if not partial:
                    raise LogFormatError(f"{source}:1: not a run log: the file is empty (a run "
                                         f"that has not started writing?); {_PARTIAL_HINT}")
                warnings.warn(f"{source}: the file is empty", IncompleteLogWarning, stacklevel=3)
                return RunLog(_empty_columns())
            header = ",".join(HEADER_COLUMNS).encode()
            if header.startswith(data) or data.startswith(header):
                _incomplete(source, 1, "the header", partial)
                return RunLog(_empty_columns())
        else:
            _incomplete(source, len(data[:cut].splitlines()) + 1, "the last row", partial)
            data = data[:cut]
    lines = data.splitlines() or [b""]  # CR LF, lone CR and LF alike
    header = lines[0].decode("latin-1").strip()
    names = tuple(p.strip() for p in header.split(","))
    if names[:4] != HEADER_COLUMNS[:4] or any(
            n not in COLUMNS for n in names if n) or len(names) > len(COLUMNS):
        shown = header if len(header) <= 60 else header[:57] + "..."
        raise LogFormatError(f"{source}:1: not a run log (its header is {shown!r}, "
                             f"expected 'Time,X,Y,Z,...')")
    if _np is not None:
        fast = _parse_numpy(lines[1:])
        if fast is not None:
            return RunLog({name: fast[:, i].copy() for i, name in enumerate(COLUMNS)})
    rows: list[list[float]] = []
    for number, raw in enumerate(lines[1:], start=2):
        if not raw.strip():
            continue
        pieces = raw.split(b",")
        if pieces and not pieces[-1].strip():
            pieces.pop()  # the comma after the last value
        if len(pieces) != len(COLUMNS):
            raise LogFormatError(f"{source}:{number}: {len(pieces)} values, "
                                 f"a run log row has {len(COLUMNS)}")
        try:
            rows.append([float(p) for p in pieces])
        except ValueError:
            bad = next(p for p in pieces if not _is_number(p))
            raise LogFormatError(f"{source}:{number}: {bad.strip().decode('latin-1')!r} "
                                 "is not a number") from None
    if _np is not None:
        table = _np.array(rows, dtype=float).reshape(len(rows), len(COLUMNS))
        columns = {name: table[:, i].copy() for i, name in enumerate(COLUMNS)}
    else:
        columns = {name: [r[i] for r in rows] for i, name in enumerate(COLUMNS)}
    return RunLog(columns)


def _empty_columns() -> dict:
    return {name: (_np.zeros(0) if _np is not None else []) for name in COLUMNS}


def _parse_numpy(lines: list[bytes]):
    """All rows at once, or None when some row is not 23 numbers (the slow path then names it)."""
    rows = [line for line in lines if line.strip()]
    for line in rows:
        commas = line.count(b",")
        if commas != len(COLUMNS) and commas != len(COLUMNS) - 1:
            return None
        if commas == len(COLUMNS) and not line.rstrip().endswith(b","):
            return None
    text = b" ".join(rows).replace(b",", b" ").decode("latin-1")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            values = _np.fromstring(text, dtype=float, sep=" ")
        except ValueError:
            return None
    if values.size != len(rows) * len(COLUMNS) or (rows and not text.split(None, 1)):
        return None
    return values.reshape(len(rows), len(COLUMNS))


def _is_number(piece: bytes) -> bool:
    try:
        float(piece)
        return True
    except ValueError:
        return False


def read_log(path, partial: bool = False) -> RunLog:
    """Reads a run log written by the simulator.

    Takes the file's own bytes (a header ending in a lone CR, rows ending in
    CR LF; LF alone is read too) and raises :class:`LogFormatError` naming the
    line of a malformed row, or when the file is no run log.

    A last row without its line end (a run that was killed, or a log still
    being written) is never taken as data: it raises :class:`LogFormatError`,
    or with ``partial=True`` it is left out with an :class:`IncompleteLogWarning`
    and the complete rows are returned (an empty log while even the header is
    incomplete).
    """
    path = Path(os.fspath(path))
    try:
        data = path.read_bytes()
    except OSError as e:
        raise LogFormatError(f"cannot read the run log {path}: {e.strerror or e}") from None
    log = parse_log(data, str(path), partial)
    log.path = path
    return log
