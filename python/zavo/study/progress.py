"""Progress of a study: a bar on a terminal (tqdm when installed), plain lines otherwise."""

from __future__ import annotations

import sys
import time


class Progress:
    def __init__(self, total: int, done: int = 0, failed: int = 0, stream=None, label="runs"):
        self.total, self.done, self.failed = total, done, failed
        self.stream = stream or sys.stderr
        self.start = time.monotonic()
        self.start_done = done
        self.last_line = 0.0
        self.last_text = ""
        self.bar = None
        if self.stream.isatty():
            try:
                from tqdm import tqdm
                self.bar = tqdm(total=total, initial=done, unit="run", file=self.stream,
                                dynamic_ncols=True)
            except ImportError:
                self.bar = None
        self.tty = self.stream.isatty()
        self._show(force=True)

    def _eta(self) -> str:
        ran = self.done - self.start_done
        if ran <= 0:
            return "?"
        left = (time.monotonic() - self.start) / ran * (self.total - self.done)
        return f"{left:.0f} s"

    def _show(self, force: bool = False) -> None:
        text = f"{self.done}/{self.total} done, {self.failed} failed, ETA {self._eta()}"
        if self.bar is not None:
            self.bar.set_postfix_str(f"{self.failed} failed", refresh=True)
            return
        now = time.monotonic()
        if self.tty:
            width = 30
            filled = width * self.done // max(self.total, 1)
            self.stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {text}   ")
            self.stream.flush()
        elif (force or now - self.last_line >= 2.0 or self.done == self.total) and \
                text != self.last_text:
            self.stream.write(text + "\n")
            self.stream.flush()
            self.last_line = now
            self.last_text = text

    def update(self, done: int, failed: int) -> None:
        step = done - self.done
        self.done, self.failed = done, failed
        if self.bar is not None and step:
            self.bar.update(step)
        self._show()

    def note(self, text: str) -> None:
        if self.bar is not None:
            self.bar.write(text)
        else:
            self.stream.write(("\n" if self.tty else "") + text + "\n")

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
        elif self.tty:
            self.stream.write("\n")
            self.stream.flush()
