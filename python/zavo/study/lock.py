"""The study folder's lock: one live sweep per folder.

The sweep that runs or follows a folder's runs holds ``DIR/lock`` (flock) for its life;
its workers inherit it, so the folder stays taken until the last of them has ended. The
file names the holder (pid, host, start) for the message a second sweep gets and for
``sweep cancel``.
"""

from __future__ import annotations

import fcntl
import json
import os
import time
from pathlib import Path
from typing import Any

LOCK_FILE = "lock"


class FolderBusy(RuntimeError):
    """Another sweep holds the folder."""


def holder(out: Path) -> dict[str, Any] | None:
    """Who holds the folder's lock, or None when nobody does."""
    path = out / LOCK_FILE
    try:
        fd = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        return None
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except BlockingIOError:
            try:
                return json.loads(os.read(fd, 4096) or b"{}")
            except ValueError:
                return {}
        fcntl.flock(fd, fcntl.LOCK_UN)
        return None
    finally:
        os.close(fd)


class FolderLock:
    """Takes the folder's lock or raises FolderBusy naming its holder."""

    def __init__(self, out: Path, command: str):
        self.fd = os.open(out / LOCK_FILE, os.O_RDWR | os.O_CREAT, 0o666)
        try:
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            try:
                info = json.loads(os.read(self.fd, 4096) or b"{}")
            except ValueError:
                info = {}
            os.close(self.fd)
            who = (f" (pid {info.get('pid')} on {info.get('host')}, since {info.get('since')})"
                   if info else "")
            raise FolderBusy(f"{out} is in use by another sweep{who}; wait for it to end or stop "
                             f"it with: python3 -m zavo sweep cancel {out}") from None
        info = {"pid": os.getpid(), "host": os.uname().nodename, "command": command,
                "since": time.strftime("%Y-%m-%d %H:%M:%S")}
        os.ftruncate(self.fd, 0)
        os.pwrite(self.fd, json.dumps(info).encode(), 0)

    def release(self) -> None:
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
