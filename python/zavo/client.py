"""The plug-in link's client: one TCP connection that reads and writes simulator states."""

from __future__ import annotations

import math
import socket
import struct
from typing import Iterable, Sequence

from zavo.errors import ProtocolError, SimulatorTimeout
from zavo.states import is_vector

DEFAULT_PORT = 9001
#: Largest message either end sends: 250 floats per direction and step.
MAX_FLOATS = 250
#: Blocks (state numbers) the simulator registers per connection.
MAX_BLOCKS = 100
#: Title characters before the carriage return.
MAX_TITLE = 48

Value = float | tuple[float, float, float]


def _floats_of(number: int) -> int:
    return 3 if is_vector(number) else 1


def _refuse(number: int, value) -> None:
    """A ValueError naming a write value that is not a finite number (nothing is sent)."""
    values = value if isinstance(value, tuple) else (value,)
    if not all(map(math.isfinite, values)):
        raise ValueError(f"state {number}: write values must be finite numbers, not {value!r}")


class PluginClient:
    """One plug-in connection to a running simulator.

    ``register(reads=[...], writes=[...])`` names the states by number
    (positive, or with the sign of the wire: reads negative, writes positive)
    and returns their initial values; ``step(values)`` sends the write values
    and returns the read values, both keyed by state number (3-tuples for
    vectors). Every wait is bounded by ``timeout`` seconds.
    """

    def __init__(self, host: str = "localhost", port: int = DEFAULT_PORT, title: str = "Python",
                 timeout: float = 15.0):
        if "\r" in title:
            raise ValueError("the title must not hold a carriage return (it ends the greeting)")
        self.host = host
        self.port = int(port)
        self.title = title
        self.timeout = timeout
        self._sock: socket.socket | None = None
        self._reads: list[int] = []
        self._writes: list[int] = []
        self._read_floats = 0
        self._write_floats = 0
        self._ended = False  # registration end sent
        self._last: dict[int, Value] = {}
        self._reply = bytearray()
        self._unpack: struct.Struct | None = None
        self._pack: struct.Struct | None = None

    # --- connection ---------------------------------------------------------------------------

    def connect(self) -> None:
        if self._sock is not None:
            return
        try:
            sock = socket.create_connection((self.host, self.port), timeout=self.timeout)
        except socket.timeout:
            raise SimulatorTimeout(
                f"no answer from {self.host}:{self.port} within {self.timeout:g} s") from None
        except ConnectionRefusedError:
            raise ProtocolError(
                f"{self.host}:{self.port} refused the connection: is the simulator running and "
                "listening on that port?") from None
        except OSError as e:
            raise ProtocolError(f"cannot connect to {self.host}:{self.port}: {e.strerror or e}") from None
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.settimeout(self.timeout)
        self._sock = sock
        self._send(self.title[:MAX_TITLE].encode("latin-1", "replace") + b"\r")

    def close(self) -> None:
        """Ends the connection (the simulator keeps the last written values)."""
        sock, self._sock = self._sock, None
        if sock is None:
            return
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        sock.close()

    @property
    def connected(self) -> bool:
        return self._sock is not None

    def __enter__(self) -> "PluginClient":
        self.connect()
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    # --- registration -------------------------------------------------------------------------

    def register(self, reads: Iterable[int] = (), writes: Iterable[int] = ()) -> dict[int, Value]:
        """Registers the read and write states; returns the reads' initial values.

        Keys of the result and of ``step`` are the positive state numbers.
        """
        if self._reads or self._writes:
            raise ProtocolError("this connection is registered already (open a new one)")
        reads = [self._number(n, read=True) for n in reads]
        writes = [self._number(n, read=False) for n in writes]
        if len(set(writes)) != len(writes):
            raise ValueError("Duplicate Output node. Can only write a ZAVO state once in a Simulink model.")
        if len(set(reads)) != len(reads):
            raise ValueError("a state is read twice")
        if len(reads) + len(writes) > MAX_BLOCKS:
            raise ValueError(f"at most {MAX_BLOCKS} states per connection")
        read_floats = sum(_floats_of(n) for n in reads)
        write_floats = sum(_floats_of(n) for n in writes)
        if read_floats > MAX_FLOATS or write_floats > MAX_FLOATS:
            raise ValueError(f"too many states: at most {MAX_FLOATS} values per step in each direction")
        self.connect()
        initial: dict[int, Value] = {}
        for n in reads:
            self._send(struct.pack("<f", -n))
            data = self._receive(4 * _floats_of(n))
            values = struct.unpack(f"<{_floats_of(n)}f", data)
            initial[n] = values if is_vector(n) else values[0]
        for n in writes:
            self._send(struct.pack("<f", n))
        self._reads, self._writes = reads, writes
        self._read_floats, self._write_floats = read_floats, write_floats
        self._unpack = struct.Struct(f"<{read_floats}f")
        self._pack = struct.Struct(f"<{write_floats}f")
        self._last = {n: ((0.0, 0.0, 0.0) if is_vector(n) else 0.0) for n in writes}
        return initial

    @staticmethod
    def _number(n, read: bool) -> int:
        """The positive state number; reads may carry the wire's minus sign, writes may not."""
        if isinstance(n, bool) or not isinstance(n, (int, float)) or int(n) != n:
            raise ValueError(f"a state number must be a whole number, not {n!r}")
        n = int(n)
        if n == 0:
            raise ValueError("state number 0 names no state")
        if not read and n < 0:
            raise ValueError(f"write state {n} must be positive (negative numbers read)")
        return abs(n)

    # --- stepping -----------------------------------------------------------------------------

    def step(self, values: dict[int, Value] | Sequence[float] | None = None) -> dict[int, Value]:
        """One exchange: sends the write values, returns the read values.

        ``values`` maps write state numbers to floats (3 for vectors); states
        not given keep the value sent last (0 at first). A flat sequence of
        all write floats in registration order is taken as well.
        """
        if self._sock is None:
            raise ProtocolError("not connected")
        if self._unpack is None:
            raise ProtocolError("register() first")
        if not self._ended:
            # The first request after the registration end carries no values.
            self._send(b"\0" + b"\0\0")
            self._ended = True
            self._receive_reply()
        return self._exchange(values)

    def _exchange(self, values) -> dict[int, Value]:
        if self._write_floats:
            flat = self._flat_writes(values)
            try:
                payload = self._pack.pack(*flat)
            except (struct.error, OverflowError) as e:
                raise ValueError(f"write values do not fit single-precision floats: {e}") from None
        else:
            payload = b"\0\0"
        self._send(payload)
        return self._receive_reply()

    def _flat_writes(self, values) -> list[float]:
        last = self._last
        if values is None:
            pass
        elif isinstance(values, dict):
            for n, v in values.items():
                key = abs(n) if isinstance(n, int) else n
                if key not in last:
                    raise KeyError(f"state {n!r} is not registered for writing "
                                   f"(writes: {sorted(last)})")
                if is_vector(key):
                    v = tuple(float(x) for x in v)
                    if len(v) != 3:
                        raise ValueError(f"vector state {key} takes 3 values")
                    if not all(map(math.isfinite, v)):
                        _refuse(key, v)
                    last[key] = v
                else:
                    v = float(v)
                    if not math.isfinite(v):
                        _refuse(key, v)
                    last[key] = v
        else:
            flat = [float(v) for v in values]
            if len(flat) != self._write_floats:
                raise ValueError(f"{len(flat)} write values given, {self._write_floats} expected")
            if not all(map(math.isfinite, flat)):
                i = 0
                for n in self._writes:
                    k = _floats_of(n)
                    _refuse(n, tuple(flat[i:i + k]) if k == 3 else flat[i])
                    i += k
            i = 0
            for n in self._writes:
                if is_vector(n):
                    last[n] = tuple(flat[i:i + 3])
                    i += 3
                else:
                    last[n] = flat[i]
                    i += 1
            return flat
        out = []
        for n in self._writes:
            v = last[n]
            if isinstance(v, tuple):
                out.extend(v)
            else:
                out.append(v)
        return out

    def _receive_reply(self) -> dict[int, Value]:
        if not self._read_floats:
            self._receive(1)
            return {}
        flat = self._unpack.unpack(self._receive(4 * self._read_floats))
        out: dict[int, Value] = {}
        i = 0
        for n in self._reads:
            if n >= 1000:
                out[n] = flat[i:i + 3]
                i += 3
            else:
                out[n] = flat[i]
                i += 1
        return out

    # --- bytes ----------------------------------------------------------------------------------

    def _send(self, data: bytes) -> None:
        try:
            self._sock.sendall(data)
        except socket.timeout:
            self._abort()
            raise SimulatorTimeout(f"the simulator took no data for {self.timeout:g} s") from None
        except OSError as e:
            self._abort()
            raise ProtocolError(f"the simulator closed the connection ({e.strerror or e})") from None

    def _receive(self, size: int) -> bytes:
        buf = self._reply
        del buf[:]
        sock = self._sock
        while len(buf) < size:
            try:
                chunk = sock.recv(size - len(buf))
            except socket.timeout:
                self._abort()
                raise SimulatorTimeout(
                    f"The ZAVO host does not respond: no reply within {self.timeout:g} s") from None
            except OSError as e:
                self._abort()
                raise ProtocolError(f"the simulator closed the connection ({e.strerror or e})") from None
            if not chunk:
                self._abort()
                raise ProtocolError("the simulator closed the connection")
            buf += chunk
        return bytes(buf)

    def _abort(self) -> None:
        sock, self._sock = self._sock, None
        if sock is not None:
            sock.close()
