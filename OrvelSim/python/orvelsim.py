"""Control of the simulated Raspberry Pi (libOrvelSim.so) from Python.

The simulator stands in place of the Pi's device nodes for every call of the process.
It must be loaded before anything else, with LD_PRELOAD (``./run sim -- python3 ...``
does that); this module then drives it through its C control API::

    import orvelsim
    sim = orvelsim.Simulator()
    sim.start("OrvelSim/scenarios/default.json")
    board = sim.board(1, 0x20)
    print(board.get_bytes("info"))
    for entry in sim.log():
        print(entry)

Each process has a simulated Pi of its own, unless its environment names a shared one
(ORVELSIM_SHARED): then its calls, and this module's, reach that one Pi, which several
programs use at once. ``orvelsim start`` starts a shared Pi and prints the environment
that puts a program on it; ``orvelsim status`` shows its boards, faults and log;
``orvelsim stop`` ends it. From Python, start_shared() and SharedPi do the same.
"""

import argparse
import ctypes
import ctypes.util
import errno as _errno
import json
import os
import shlex
import shutil
import signal
import socket as _socket
import struct
import subprocess
import sys
import sysconfig
import tempfile
import time

__all__ = ["Simulator", "Board", "SerialPort", "SerialLine", "Transaction", "SimulatorError",
           "SharedPi", "start_shared", "default_socket", "library_path", "server_path",
           "default_scenario", "use_prefix", "per_process_environment", "run_command",
           "build_parser", "main",
           "OP_ANY", "OP_OPEN", "OP_CLOSE", "OP_IOCTL", "OP_TRANSFER", "OP_MMAP",
           "OP_MUNMAP", "OP_CLOCK", "OP_SEND", "OP_RECEIVE", "OP_BIND", "OP_SOCKOPT",
           "OP_THREAD", "can_frame", "parse_can_frame"]

(OP_ANY, OP_OPEN, OP_CLOSE, OP_IOCTL, OP_TRANSFER, OP_MMAP, OP_MUNMAP, OP_CLOCK, OP_SEND,
 OP_RECEIVE, OP_BIND, OP_SOCKOPT, OP_THREAD) = range(13)
_OP_NAMES = ["any", "open", "close", "ioctl", "transfer", "mmap", "munmap", "clock", "send",
             "receive", "bind", "sockopt", "thread"]
_EDGE_NAMES = ["none", "rising", "falling", "both"]

(_FAULT_ERRNO, _FAULT_NACK, _FAULT_COUNT, _FAULT_DROP, _FAULT_SHORT, _FAULT_PARTIAL,
 _FAULT_LENGTH, _FAULT_ERROR_FRAME) = range(1, 9)


class SimulatorError(OSError):
    """A control call of the simulator failed."""


class _LogEntry(ctypes.Structure):
    _fields_ = [
        ("sequence", ctypes.c_uint64),
        ("op", ctypes.c_int),
        ("device", ctypes.c_char_p),
        ("request", ctypes.c_ulong),
        ("argument", ctypes.c_uint64),
        ("address", ctypes.c_int),
        ("reg", ctypes.c_int),
        ("readFlg", ctypes.c_int),
        ("out", ctypes.POINTER(ctypes.c_uint8)),
        ("outLen", ctypes.c_size_t),
        ("in_", ctypes.POINTER(ctypes.c_uint8)),
        ("inLen", ctypes.c_size_t),
        ("speedHz", ctypes.c_uint32),
        ("delayUsecs", ctypes.c_uint16),
        ("bitsPerWord", ctypes.c_uint8),
        ("mode", ctypes.c_uint8),
        ("result", ctypes.c_long),
        ("timeNs", ctypes.c_int64),
    ]


class _Fault(ctypes.Structure):
    _fields_ = [
        ("device", ctypes.c_char_p),
        ("op", ctypes.c_int),
        ("request", ctypes.c_ulong),
        ("address", ctypes.c_int),
        ("reg", ctypes.c_int),
        ("kind", ctypes.c_int),
        ("value", ctypes.c_long),
        ("times", ctypes.c_int),
        ("skip", ctypes.c_int),
        ("level", ctypes.c_int),
        ("data", ctypes.c_char_p),
        ("dataLength", ctypes.c_size_t),
    ]


class _SerialLine(ctypes.Structure):
    _fields_ = [
        ("baud", ctypes.c_uint32),
        ("iflag", ctypes.c_uint32),
        ("oflag", ctypes.c_uint32),
        ("cflag", ctypes.c_uint32),
        ("lflag", ctypes.c_uint32),
        ("vmin", ctypes.c_uint8),
        ("vtime", ctypes.c_uint8),
        ("modem_lines", ctypes.c_int),
        ("rs485_flags", ctypes.c_uint32),
        ("rs485_delay_before", ctypes.c_uint32),
        ("rs485_delay_after", ctypes.c_uint32),
    ]


class SerialLine:
    """The line settings a program chose on a serial port, with its modem and RS-485
    state: baud, iflag, oflag, cflag, lflag, vmin, vtime, modem_lines (TIOCM_* bits),
    rs485_flags, rs485_delay_before, rs485_delay_after."""

    def __init__(self, line):
        for name, _ in _SerialLine._fields_:
            setattr(self, name, getattr(line, name))

    def __repr__(self):
        return "<SerialLine %d baud cflag=0o%o lflag=0o%o vmin=%d vtime=%d>" % (
            self.baud, self.cflag, self.lflag, self.vmin, self.vtime)


def can_frame(identifier, data=b"", extended=False, remote=False, error=False):
    """The 16 bytes of a SocketCAN can_frame."""
    can_id = identifier | (0x80000000 if extended else 0) | (0x40000000 if remote else 0) | \
        (0x20000000 if error else 0)
    data = bytes(data)
    return can_id.to_bytes(4, "little") + bytes([len(data), 0, 0, 0]) + data.ljust(8, b"\0")


def parse_can_frame(frame):
    """(can_id with its flag bits, data) of a 16-byte can_frame."""
    return int.from_bytes(frame[:4], "little"), bytes(frame[8:8 + min(frame[4], 8)])


class Transaction:
    """One simulated system call or transfer, with the bytes that crossed."""

    __slots__ = ("sequence", "op", "device", "request", "argument", "address", "reg",
                 "read", "out", "in_", "speed_hz", "delay_usecs", "bits_per_word", "mode",
                 "result", "time_ns")

    def __init__(self, entry):
        self.sequence = entry.sequence
        self.op = entry.op
        self.device = entry.device.decode()
        self.request = entry.request
        self.argument = entry.argument
        self.address = entry.address
        self.reg = entry.reg
        self.read = bool(entry.readFlg)
        self.out = ctypes.string_at(entry.out, entry.outLen) if entry.outLen else b""
        self.in_ = ctypes.string_at(entry.in_, entry.inLen) if entry.inLen else b""
        self.speed_hz = entry.speedHz
        self.delay_usecs = entry.delayUsecs
        self.bits_per_word = entry.bitsPerWord
        self.mode = entry.mode
        self.result = entry.result
        self.time_ns = entry.timeNs

    def __repr__(self):
        parts = [_OP_NAMES[self.op], self.device]
        if self.address >= 0:
            parts.append("address=0x%02x" % self.address)
        if self.reg >= 0:
            parts.append("reg=%d" % self.reg)
        if self.out:
            parts.append("out=" + self.out.hex(" "))
        if self.in_:
            parts.append("in=" + self.in_.hex(" "))
        parts.append("result=%d" % self.result)
        return "<Transaction %s>" % " ".join(parts)


_LIBRARY = "libOrvelSim.so"
_HERE = os.path.dirname(os.path.abspath(__file__))
# The build tree holds this module in build/python; an install in PREFIX/lib/python3.X/...
_BUILD_TREE = os.path.normpath(os.path.join(_HERE, os.pardir))
_PREFIXES = (os.path.normpath(os.path.join(_HERE, os.pardir, os.pardir, os.pardir)),
             sys.prefix, "/usr/local", "/usr")

# Where an install keeps the simulator's files under its prefix, when an installed orvelsim
# command has named them (use_prefix); otherwise they are looked for in the build tree
# beside this module, then under the usual prefixes.
_installed = None


def use_prefix(prefix, library, server, scenarios):
    """Makes the simulator library, the shared Pi's server and the scenarios those of the
    install under `prefix`, where they are at the relative paths given (the installed
    orvelsim command calls it)."""
    global _installed
    _installed = {name: os.path.join(prefix, path) for name, path in
                  (("library", library), ("server", server), ("scenarios", scenarios))}


def _first_existing(candidates, test=os.path.exists):
    for candidate in candidates:
        if test(candidate):
            return os.path.realpath(candidate)
    return None


def library_path():
    """The simulator library's path: the preloaded one's, else the install's that the
    orvelsim command runs from, the build tree's, or one under this module's prefix or
    the usual ones."""
    try:
        with open("/proc/self/maps") as maps:
            for line in maps:
                if line.rstrip().endswith("/" + _LIBRARY):
                    return line.split(None, 5)[5].strip()
    except OSError:
        pass
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    found = _first_existing(([_installed["library"]] if _installed else [])
                            + [os.path.join(_BUILD_TREE, "lib", _LIBRARY)]
                            + [os.path.join(prefix, "lib", libdir, "orvelsim", _LIBRARY)
                               for prefix in _PREFIXES for libdir in (multiarch, "")])
    if found is None:
        raise SimulatorError(_errno.ENOENT, "cannot find " + _LIBRARY)
    return found


def default_scenario():
    """The default stack's scenario: the install's, the build tree's, or one under this
    module's prefix or the usual ones."""
    found = _first_existing(([os.path.join(_installed["scenarios"], "default.json")]
                             if _installed else [])
                            + [os.path.join(prefix, "share", "orvelsim", "scenarios",
                                            "default.json")
                               for prefix in (_BUILD_TREE,) + _PREFIXES])
    if found is None:
        raise SimulatorError(_errno.ENOENT, "cannot find the default scenario, default.json")
    return found


def _load_library():
    # A preloaded simulator is found by its name; otherwise the build tree's copy.
    try:
        return ctypes.CDLL(_LIBRARY)
    except OSError:
        return ctypes.CDLL(library_path())


def _declare(lib):
    c = ctypes
    signatures = {
        "OrvelSimStart": (c.c_int, [c.c_char_p]),
        "OrvelSimStop": (None, []),
        "OrvelSimIsActive": (c.c_int, []),
        "OrvelSimIsInterposing": (c.c_int, []),
        "OrvelSimLastError": (c.c_char_p, []),
        "OrvelSimLogCount": (c.c_size_t, []),
        "OrvelSimLogGet": (c.c_int, [c.c_size_t, c.POINTER(_LogEntry)]),
        "OrvelSimLogClear": (None, []),
        "OrvelSimLogLimit": (c.c_size_t, []),
        "OrvelSimLogSetLimit": (c.c_int, [c.c_size_t]),
        "OrvelSimFaultAdd": (c.c_int, [c.POINTER(_Fault)]),
        "OrvelSimFaultClear": (None, []),
        "OrvelSimClockFreeze": (c.c_int, [c.c_int64, c.c_long]),
        "OrvelSimClockSimulate": (c.c_int, [c.c_int64, c.c_long]),
        "OrvelSimClockRelease": (None, []),
        "OrvelSimGpioSetInput": (c.c_int, [c.c_int, c.c_int]),
        "OrvelSimGpioGetLevel": (c.c_int, [c.c_int, c.POINTER(c.c_int)]),
        "OrvelSimGpioGetMode": (c.c_int, [c.c_int, c.POINTER(c.c_int)]),
        "OrvelSimGpioIsOutput": (c.c_int, [c.c_int, c.POINTER(c.c_int)]),
        "OrvelSimGpioGetConsumer": (c.c_int, [c.c_int, c.POINTER(c.c_int), c.c_char_p,
                                              c.c_size_t]),
        "OrvelSimGpioGetEdges": (c.c_int, [c.c_int, c.POINTER(c.c_uint64),
                                           c.POINTER(c.c_uint64)]),
        "OrvelSimGpioPulse": (c.c_int, [c.c_int, c.c_int, c.c_uint32]),
        "OrvelSimGpioGetExport": (c.c_int, [c.c_int, c.POINTER(c.c_int),
                                            c.POINTER(c.c_int)]),
        "OrvelSimRegisterRead": (c.c_int, [c.c_char_p, c.c_uint32, c.POINTER(c.c_uint32)]),
        "OrvelSimRegisterWrite": (c.c_int, [c.c_char_p, c.c_uint32, c.c_uint32]),
        "OrvelSimBoardAdd": (c.c_int, [c.c_char_p]),
        "OrvelSimBoardRemove": (c.c_int, [c.c_int, c.c_int]),
        "OrvelSimBoardPowerCycle": (c.c_int, [c.c_int, c.c_int]),
        "OrvelSimBoardSetBusy": (c.c_int, [c.c_int, c.c_int, c.c_int]),
        "OrvelSimBoardGetValue": (c.c_int, [c.c_int, c.c_int, c.c_char_p,
                                            c.POINTER(c.c_double)]),
        "OrvelSimBoardSetValue": (c.c_int, [c.c_int, c.c_int, c.c_char_p, c.c_double]),
        "OrvelSimBoardGetBytes": (c.c_int, [c.c_int, c.c_int, c.c_char_p,
                                            c.POINTER(c.c_uint8), c.c_size_t,
                                            c.POINTER(c.c_size_t)]),
        "OrvelSimBoardSetBytes": (c.c_int, [c.c_int, c.c_int, c.c_char_p,
                                            c.POINTER(c.c_uint8), c.c_size_t]),
        "OrvelSimSerialInject": (c.c_int, [c.c_int, c.c_char_p, c.c_size_t]),
        "OrvelSimSerialTake": (c.c_int, [c.c_int, c.POINTER(c.c_uint8), c.c_size_t, c.c_int,
                                         c.POINTER(c.c_size_t)]),
        "OrvelSimSerialGetLine": (c.c_int, [c.c_int, c.POINTER(_SerialLine)]),
        "OrvelSimCanInject": (c.c_int, [c.c_char_p, c.c_char_p]),
        "OrvelSimConnect": (c.c_int, [c.c_char_p]),
        "OrvelSimIsShared": (c.c_int, []),
        "OrvelSimDescribe": (c.c_int, [c.c_char_p, c.c_size_t, c.POINTER(c.c_size_t)]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_lib = None


def _library():
    global _lib
    if _lib is None:
        _lib = _declare(_load_library())
    return _lib


def _check(result):
    if result != 0:
        message = _library().OrvelSimLastError().decode() or os.strerror(result)
        raise SimulatorError(result, message)


def _errno_value(value):
    return getattr(_errno, value) if isinstance(value, str) else int(value)


class Board:
    """One simulated board, at an I2C adapter and address."""

    def __init__(self, lib, adapter, address):
        self._lib = lib
        self.adapter = adapter
        self.address = address

    def get(self, name):
        """A named model quantity, e.g. "revision" or "calibration.3.span"."""
        value = ctypes.c_double()
        _check(self._lib.OrvelSimBoardGetValue(self.adapter, self.address, name.encode(),
                                               ctypes.byref(value)))
        return value.value

    def set(self, name, value):
        _check(self._lib.OrvelSimBoardSetValue(self.adapter, self.address, name.encode(),
                                               float(value)))

    def get_bytes(self, name):
        """A named model record, e.g. "info", "ce0" or "specific"."""
        length = ctypes.c_size_t()
        _check(self._lib.OrvelSimBoardGetBytes(self.adapter, self.address, name.encode(),
                                               None, 0, ctypes.byref(length)))
        buffer = (ctypes.c_uint8 * max(length.value, 1))()
        _check(self._lib.OrvelSimBoardGetBytes(self.adapter, self.address, name.encode(),
                                               buffer, length.value, ctypes.byref(length)))
        return bytes(buffer[:length.value])

    def set_bytes(self, name, data):
        data = bytes(data)
        buffer = (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(data or b"\0")
        _check(self._lib.OrvelSimBoardSetBytes(self.adapter, self.address, name.encode(),
                                               buffer, len(data)))

    def power_cycle(self):
        _check(self._lib.OrvelSimBoardPowerCycle(self.adapter, self.address))

    def set_busy(self, busy):
        _check(self._lib.OrvelSimBoardSetBusy(self.adapter, self.address, int(bool(busy))))


class SerialPort:
    """One simulated serial port /dev/ttySCn: the far end of its line."""

    def __init__(self, lib, number):
        self._lib = lib
        self.number = number

    def inject(self, data):
        """Bytes arrive at the port as if its far end had sent them."""
        data = bytes(data)
        _check(self._lib.OrvelSimSerialInject(self.number, data, len(data)))

    def take(self, count, timeout=1.0):
        """Up to `count` of the bytes the program sent, waiting at most `timeout` seconds
        for that many."""
        buffer = (ctypes.c_uint8 * max(count, 1))()
        length = ctypes.c_size_t()
        _check(self._lib.OrvelSimSerialTake(self.number, buffer, count, int(timeout * 1000),
                                            ctypes.byref(length)))
        return bytes(buffer[:length.value])

    def line(self):
        """The line settings the program chose (a SerialLine)."""
        line = _SerialLine()
        _check(self._lib.OrvelSimSerialGetLine(self.number, ctypes.byref(line)))
        return SerialLine(line)


class Simulator:
    """The simulated Pi of this process, or the shared Pi its environment names.

    Simulator(socket) controls the shared Pi whose server listens at `socket` from a
    process that is not on it (this process's own calls stay its own)."""

    def __init__(self, socket=None):
        self._lib = _library()
        if socket is not None:
            result = self._lib.OrvelSimConnect(os.fsencode(socket))
            if result != 0:
                raise SimulatorError(result, "no shared Pi answers at %s: %s"
                                     % (socket, os.strerror(result)))
        elif not self._lib.OrvelSimIsInterposing() and not self._lib.OrvelSimIsShared():
            raise SimulatorError(_errno.ENXIO,
                                 "libOrvelSim.so was loaded too late to stand in for the "
                                 "Pi's devices: preload it (LD_PRELOAD, or ./run sim -- ...)")

    @property
    def shared(self):
        """Whether this is the shared Pi."""
        return bool(self._lib.OrvelSimIsShared())

    def describe(self):
        """The Pi as it stands, as a dict: active, shared, pi (revision, soc), boards
        (adapter, address, type, serial), faults, log (entries, limit), and on the shared
        Pi clients."""
        length = ctypes.c_size_t()
        _check(self._lib.OrvelSimDescribe(None, 0, ctypes.byref(length)))
        text = ctypes.create_string_buffer(length.value + 1)
        _check(self._lib.OrvelSimDescribe(text, len(text), ctypes.byref(length)))
        return json.loads(text.value.decode())

    # -- lifecycle ---------------------------------------------------------------------
    def start(self, scenario):
        """Starts a scenario: a file path, a JSON text or a dict."""
        if isinstance(scenario, dict):
            scenario = json.dumps(scenario)
        _check(self._lib.OrvelSimStart(os.fspath(scenario).encode()))

    def stop(self):
        self._lib.OrvelSimStop()

    @property
    def active(self):
        return bool(self._lib.OrvelSimIsActive())

    # -- transaction log -----------------------------------------------------------------
    def log(self, device=None, op=None):
        """The transactions held, oldest first, optionally of one device or kind."""
        entries = []
        entry = _LogEntry()
        for index in range(self._lib.OrvelSimLogCount()):
            _check(self._lib.OrvelSimLogGet(index, ctypes.byref(entry)))
            transaction = Transaction(entry)
            if (device is None or transaction.device == device) and \
                    (op is None or transaction.op == op):
                entries.append(transaction)
        return entries

    def clear_log(self):
        self._lib.OrvelSimLogClear()

    @property
    def log_limit(self):
        """The most entries the log holds (ORVELSIM_LOG_LIMIT in the environment, or
        10000); setting it drops the oldest entries beyond it, and 0 logs nothing."""
        return self._lib.OrvelSimLogLimit()

    @log_limit.setter
    def log_limit(self, entries):
        if entries < 0:
            raise ValueError("a log holds 0 or more entries")
        _check(self._lib.OrvelSimLogSetLimit(entries))

    # -- faults ------------------------------------------------------------------------
    def fault(self, device=None, op=OP_ANY, request=0, address=-1, reg=-1, errno=None,
              nack=False, count=None, drop=False, short=None, partial=None, length=None,
              error_frame=None, data=b"", level=0, times=1, skip=0):
        """Arms a fault: after `skip` matching calls have passed, the next `times` fail
        with `errno`, are not acknowledged (`nack`), report `count` bytes, or are
        acknowledged but lost inside the board (`drop`); an I2C or SPI write stops after
        `short` bytes and fails as the Pi's controllers report it (EREMOTEIO, ETIMEDOUT),
        or after `partial` bytes on an I2C adapter that reports the messages it completed;
        a frame that a CAN interface receives (op=OP_RECEIVE) carries the length byte
        `length`, or is lost and reported as an error frame of the CAN_ERR_* classes
        `error_frame` with the data bytes `data`. `level` names the level of a socket
        option (op=OP_SOCKOPT, request=the option). times=-1 arms it for good."""
        kinds = [(kind, value) for kind, value, given in (
            (_FAULT_ERRNO, errno, errno is not None),
            (_FAULT_NACK, 0, nack),
            (_FAULT_COUNT, count, count is not None),
            (_FAULT_DROP, 0, drop),
            (_FAULT_SHORT, short, short is not None),
            (_FAULT_PARTIAL, partial, partial is not None),
            (_FAULT_LENGTH, length, length is not None),
            (_FAULT_ERROR_FRAME, error_frame, error_frame is not None)) if given]
        if len(kinds) != 1:
            raise ValueError("give exactly one of errno, nack, count, drop, short, partial, "
                             "length or error_frame")
        kind, value = kinds[0]
        if kind == _FAULT_ERRNO:
            value = _errno_value(value)
        data = bytes(data)
        fault = _Fault(device.encode() if device else None, op, request, address, reg, kind,
                       value, times, skip, level, data or None, len(data))
        _check(self._lib.OrvelSimFaultAdd(ctypes.byref(fault)))

    def clear_faults(self):
        self._lib.OrvelSimFaultClear()

    # -- clock -------------------------------------------------------------------------
    def freeze_clock(self, seconds, nanoseconds=0):
        _check(self._lib.OrvelSimClockFreeze(seconds, nanoseconds))

    def simulate_clock(self, seconds, nanoseconds=0):
        """A monotonic clock that moves only by the program's sleeps, which return at
        once; the boards' timers run on it too."""
        _check(self._lib.OrvelSimClockSimulate(seconds, nanoseconds))

    def release_clock(self):
        self._lib.OrvelSimClockRelease()

    # -- GPIO ----------------------------------------------------------------------------
    def set_input(self, pin, level):
        """Drives the level that input pin `pin` reads."""
        _check(self._lib.OrvelSimGpioSetInput(pin, int(bool(level))))

    def level(self, pin):
        value = ctypes.c_int()
        _check(self._lib.OrvelSimGpioGetLevel(pin, ctypes.byref(value)))
        return value.value

    def mode(self, pin):
        """The pin's function-select code (GPFSEL on a Pi 1 to 4, RP1's FUNCSEL on a Pi 5)."""
        value = ctypes.c_int()
        _check(self._lib.OrvelSimGpioGetMode(pin, ctypes.byref(value)))
        return value.value

    def is_output(self, pin):
        """Whether the pin drives its output latch, on any Pi."""
        value = ctypes.c_int()
        _check(self._lib.OrvelSimGpioIsOutput(pin, ctypes.byref(value)))
        return bool(value.value)

    def consumer(self, pin):
        """The consumer label of the SoC line of `pin` ("sysfs" while exported), or None
        while neither the character device nor sysfs has it requested."""
        requested = ctypes.c_int()
        label = ctypes.create_string_buffer(64)
        _check(self._lib.OrvelSimGpioGetConsumer(pin, ctypes.byref(requested), label,
                                                 len(label)))
        return label.value.decode() if requested.value else None

    def edges(self, pin):
        """(rising, falling) edges of the pin since the start."""
        rising, falling = ctypes.c_uint64(), ctypes.c_uint64()
        _check(self._lib.OrvelSimGpioGetEdges(pin, ctypes.byref(rising),
                                              ctypes.byref(falling)))
        return rising.value, falling.value

    def pulse(self, pin, level=1, width_us=0):
        """Drives input pin `pin` to `level` for `width_us` microseconds, then back."""
        _check(self._lib.OrvelSimGpioPulse(pin, int(bool(level)), width_us))

    def exported(self, pin):
        """The sysfs edge ("none", "rising", ...) of the SoC line of `pin`, or None while
        the line is not exported."""
        exported, edge = ctypes.c_int(), ctypes.c_int()
        _check(self._lib.OrvelSimGpioGetExport(pin, ctypes.byref(exported), ctypes.byref(edge)))
        return _EDGE_NAMES[edge.value] if exported.value else None

    def register(self, block, offset):
        """A word of a register block: "gpio", "pads", ... on a Pi 1 to 4, "gpio" (RP1's
        window) on a Pi 5."""
        value = ctypes.c_uint32()
        _check(self._lib.OrvelSimRegisterRead(block.encode(), offset, ctypes.byref(value)))
        return value.value

    def set_register(self, block, offset, value):
        _check(self._lib.OrvelSimRegisterWrite(block.encode(), offset, value))

    # -- boards ------------------------------------------------------------------------
    def board(self, adapter, address):
        return Board(self._lib, adapter, address)

    def add_board(self, description):
        _check(self._lib.OrvelSimBoardAdd(json.dumps(description).encode()))
        return self.board(description.get("adapter", 1), int(str(description["address"]), 0))

    def remove_board(self, adapter, address):
        _check(self._lib.OrvelSimBoardRemove(adapter, address))

    # -- serial ports and CAN ------------------------------------------------------------
    def serial(self, number):
        """The far end of serial port /dev/ttySC<number>."""
        return SerialPort(self._lib, number)

    def can_inject(self, interface, frame):
        """A 16-byte can_frame (see can_frame()) arrives on the bus of `interface`
        ("can0") as if a node on that bus had sent it."""
        frame = bytes(frame)
        if len(frame) != 16:
            raise ValueError("a can_frame is 16 bytes")
        _check(self._lib.OrvelSimCanInject(interface.encode(), frame))

    def can_frames(self, interface, received=False):
        """The can_frames (16 bytes each) that programs sent on `interface`, or with
        received=True those delivered to its sockets, oldest first."""
        return [t.in_ if received else t.out for t in self.log(device=interface, op=OP_TRANSFER)
                if t.read == received and t.result >= 0]


# -- the shared Pi ---------------------------------------------------------------------

def default_socket():
    """Where the user's shared Pi listens unless ORVELSIM_SHARED says otherwise: in the
    user's runtime directory, or in a directory of the user's own under /tmp."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime and os.path.isdir(runtime):
        return os.path.join(runtime, "orvelsim", "pi")
    return os.path.join("/tmp", "orvelsim-%d" % os.getuid(), "pi")


def _own_directory(path):
    """Makes the socket's directory, open to the user alone, or checks that it is."""
    os.makedirs(path, mode=0o700, exist_ok=True)
    status = os.lstat(path)
    if not os.path.isdir(path) or os.path.islink(path) or status.st_uid != os.geteuid() \
            or status.st_mode & 0o077:
        raise SimulatorError(_errno.EPERM, "%s must be a directory of your own that no one "
                                           "else may enter (mode 0700)" % path)


def server_path():
    """The shared Pi's server, orvelsimd: where ORVELSIMD names it, the install's, beside
    the library (installed), in the build tree's bin or on PATH."""
    explicit = os.environ.get("ORVELSIMD")
    library = os.path.dirname(library_path())
    found = _first_existing(([explicit] if explicit else [])
                            + ([_installed["server"]] if _installed else [])
                            + [os.path.join(library, "orvelsimd"),
                               os.path.join(library, os.pardir, "bin", "orvelsimd")],
                            test=lambda path: os.access(path, os.X_OK)) \
        or shutil.which("orvelsimd")
    if found is None:
        raise SimulatorError(_errno.ENOENT, "cannot find orvelsimd, the shared Pi's server")
    return found


def _server_pid(socket):
    """The pid of the server listening at `socket`, or None when none does."""
    probe = _socket.socket(_socket.AF_UNIX, _socket.SOCK_SEQPACKET)
    try:
        probe.connect(socket)
        credentials = probe.getsockopt(_socket.SOL_SOCKET, _socket.SO_PEERCRED,
                                       struct.calcsize("3i"))
        return struct.unpack("3i", credentials)[0]
    except OSError:
        return None
    finally:
        probe.close()


class SharedPi:
    """A shared Pi's server: where it listens, and the environment that puts a program
    on it (environment()). stop() ends it."""

    def __init__(self, socket):
        self.socket = os.path.abspath(socket)

    def environment(self, base=None):
        """`base` (os.environ by default) with the simulator preloaded and the shared Pi
        named: all a program needs to run on it."""
        environment = dict(os.environ if base is None else base)
        preload = [entry for entry in environment.get("LD_PRELOAD", "").split(":")
                   if entry and not entry.endswith("/" + _LIBRARY)]
        environment["LD_PRELOAD"] = ":".join([library_path()] + preload)
        environment["ORVELSIM_SHARED"] = self.socket
        environment.pop("ORVELSIM_SCENARIO", None)
        return environment

    def exports(self):
        """The environment() as shell commands, for `eval "$(orvelsim start)"`."""
        environment = self.environment()
        return "".join("export %s=%s\n" % (name, shlex.quote(environment[name]))
                       for name in ("LD_PRELOAD", "ORVELSIM_SHARED"))

    @property
    def running(self):
        return _server_pid(self.socket) is not None

    def stop(self, timeout=10.0):
        """Ends the server (SIGTERM) and waits for its socket to go; False when none ran."""
        pid = _server_pid(self.socket)
        if pid is None:
            return False
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + timeout
        while os.path.exists(self.socket) and time.monotonic() < deadline:
            time.sleep(0.01)
        return True


def start_shared(socket=None, scenario=None):
    """Starts a shared Pi's server at `socket` (default_socket() by default) on `scenario`
    (a file; default_scenario() when none is given), in a session of its own that outlives
    this process, and returns it (a SharedPi) once it listens. Its messages go to a log
    file beside the socket."""
    socket = os.path.abspath(socket or default_socket())
    directory = os.path.dirname(socket)
    _own_directory(directory)
    if _server_pid(socket) is not None:
        raise SimulatorError(_errno.EEXIST, "a shared Pi already runs at " + socket)
    arguments = [server_path(), "--socket", socket, "--scenario",
                 os.path.abspath(scenario or default_scenario())]
    ready, told = os.pipe()
    # The server's own calls are its simulation's: nothing of the simulator preloaded.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LD_PRELOAD", "ORVELSIM_SHARED", "ORVELSIM_SCENARIO")}
    with open(socket + ".log", "ab") as log:
        subprocess.Popen(arguments + ["--ready-fd", str(told)], env=environment,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                         pass_fds=(told,), start_new_session=True)
    os.close(told)
    with os.fdopen(ready) as answer:
        line = answer.readline().strip()
    if line != "ready":
        raise SimulatorError(_errno.EIO, line or "orvelsimd ended before it listened")
    return SharedPi(socket)


def _describe_text(description, log):
    lines = []
    pi = description.get("pi", {})
    if description.get("active"):
        lines.append("Pi revision %s (%s), %s" % (pi.get("revision"), pi.get("soc"),
                                                   "%d client%s" % (description.get("clients", 0),
                                                                    "" if description.get("clients") == 1
                                                                    else "s")))
    else:
        lines.append("no simulation runs")
    boards = description.get("boards", [])
    lines.append("boards: %d" % len(boards))
    for board in boards:
        lines.append("  adapter %d, 0x%02x  %-14s %s" % (board["adapter"], board["address"],
                                                      board.get("type"), board.get("serial", "")))
    faults = description.get("faults", [])
    lines.append("faults armed: %d" % len(faults))
    for fault in faults:
        lines.append("  %s %s: %s" % (fault.get("device") or "any device",
                                      _OP_NAMES[fault["op"]] if 0 <= fault["op"] < len(_OP_NAMES)
                                      else fault["op"],
                                      json.dumps({key: fault[key] for key in
                                                  ("kind", "value", "times", "skip")})))
    held = description.get("log", {})
    lines.append("log: %d entries (limit %d)" % (held.get("entries", 0), held.get("limit", 0)))
    lines.extend("  %r" % entry for entry in log)
    return "\n".join(lines)


def per_process_environment(scenario=None, base=None):
    """`base` (os.environ by default) with the simulator preloaded and `scenario`
    (default_scenario() when none is given) named: each program started with it powers up
    a simulated Pi of its own."""
    environment = dict(os.environ if base is None else base)
    preload = [entry for entry in environment.get("LD_PRELOAD", "").split(":")
               if entry and not entry.endswith("/" + _LIBRARY)]
    environment["LD_PRELOAD"] = ":".join([library_path()] + preload)
    environment["ORVELSIM_SCENARIO"] = os.path.abspath(scenario or default_scenario())
    environment.pop("ORVELSIM_SHARED", None)
    return environment


def _exit_status(returncode):
    """A child's status as a shell reports it: 128 + N for a child that signal N ended."""
    return 128 - returncode if returncode < 0 else returncode


def run_command(command, shared=False, scenario=None):
    """Runs `command` (a program and its arguments, found on PATH) on the simulated Pi and
    returns its exit status as a shell does (127: no such command, 126: not executable).
    With shared=True, it and every program it starts share one Pi, started for it in a
    directory of the user's own and stopped when the command ends; otherwise each program
    powers up its own."""
    if scenario is not None and not os.path.isfile(scenario):
        raise SimulatorError(_errno.ENOENT, "no scenario file " + scenario)
    if shutil.which(command[0]) is None:
        found = os.path.exists(command[0]) and os.sep in command[0]
        print("orvelsim: %s: %s" % (command[0], "permission denied" if found
                                    else "command not found"), file=sys.stderr)
        return 126 if found else 127
    if not shared:
        return _run_to_end(command, _with_module_path(per_process_environment(scenario)))
    directory = _private_directory()
    try:
        pi = start_shared(os.path.join(directory, "pi"), scenario)
        try:
            return _run_to_end(command, _with_module_path(pi.environment()))
        finally:
            pi.stop()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def _with_module_path(environment):
    """`environment` with this module's directory first on PYTHONPATH: OrvelPy sits beside
    it, in the build tree as in an install under any prefix."""
    here = os.path.dirname(os.path.abspath(__file__))
    paths = [entry for entry in environment.get("PYTHONPATH", "").split(os.pathsep) if entry]
    if here not in paths:
        environment["PYTHONPATH"] = os.pathsep.join([here] + paths)
    return environment


def _private_directory():
    base = os.environ.get("XDG_RUNTIME_DIR")
    return tempfile.mkdtemp(prefix="orvelsim.",
                            dir=base if base and os.path.isdir(base) else None)


def _run_to_end(command, environment):
    """Runs `command` in the foreground: the terminal's Ctrl-C and Ctrl-\\ reach it, not
    this process, and a SIGTERM or SIGHUP sent to this process is passed on; this process
    waits for it to end, so that a shared Pi started for it is stopped after it."""
    try:
        child = subprocess.Popen(command, env=environment)
    except OSError as error:
        print("orvelsim: %s: %s" % (command[0], error.strerror), file=sys.stderr)
        return 126
    handlers = {signal.SIGINT: signal.SIG_IGN, signal.SIGQUIT: signal.SIG_IGN,
                signal.SIGTERM: lambda number, _: child.send_signal(number),
                signal.SIGHUP: lambda number, _: child.send_signal(number)}
    previous = {number: signal.signal(number, handler) for number, handler in handlers.items()}
    try:
        return _exit_status(child.wait())
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


_RUN_USAGE = "orvelsim [-h] [--shared] [--scenario FILE] -- COMMAND [ARGUMENT ...]"
_SCENARIO_HELP = ("the Pi and its boards, a JSON scenario (default: default.json of the "
                  "scenarios shipped with the simulator, a Pi 4 with a stack of eight boards)")


def build_parser():
    """The orvelsim command's argument parser, sub-commands and all."""
    parser = argparse.ArgumentParser(
        prog="orvelsim",
        usage="%s\n       orvelsim {start,stop,status} [OPTION ...]" % _RUN_USAGE,
        description="Runs programs on the simulated Raspberry Pi: the simulator library, "
                    "preloaded into each program, which runs unchanged, stands in for the "
                    "Pi's device nodes and its stack of boards. With -- COMMAND, runs COMMAND on "
                    "it; start, stop and status keep a shared Pi running for programs in "
                    "other terminals.",
        epilog="Per process (the default), each program powers up a Pi of its own, and "
               "what it leaves on the boards is gone when it ends: the mode for tests. A "
               "shared Pi is one Pi for many programs at once, which keeps board state, "
               "CAN buses, GPIO lines and the transaction log between them: the mode for "
               "working as at a real Pi, with one program beside another. COMMAND's exit "
               "status is orvelsim's (127 when COMMAND is not found, 126 when it cannot be "
               "run, 128+N when signal N ended it). Environment: ORVELSIM_SHARED names "
               "the shared Pi a program is on; XDG_RUNTIME_DIR holds the shared Pi's "
               "socket by default; ORVELSIMD names the server program to use.")
    parser.add_argument("--shared", action="store_true",
                        help="run COMMAND and every program it starts on one shared Pi, "
                             "started for it and stopped when COMMAND ends")
    parser.add_argument("--scenario", metavar="FILE", help=_SCENARIO_HELP)
    commands = parser.add_subparsers(dest="command", metavar="{start,stop,status}",
                                     title="commands for a shared Pi that stays")
    where = argparse.ArgumentParser(add_help=False)
    where.add_argument("--socket", metavar="PATH",
                       help="where the shared Pi listens (default: $ORVELSIM_SHARED, else "
                            "$XDG_RUNTIME_DIR/orvelsim/pi, else /tmp/orvelsim-UID/pi)")
    start = commands.add_parser(
        "start", parents=[where], prog="orvelsim start", help="start a shared Pi that stays until `orvelsim stop`",
        description="Starts a shared Pi that stays until `orvelsim stop`, and prints on "
                    "standard output the environment that puts a program on it, as shell "
                    "commands: run eval \"$(orvelsim start)\" in each terminal, then run "
                    "programs there. Where a shared Pi already runs, start started without "
                    "--scenario prints its environment and leaves it as it is; with "
                    "--scenario it fails.")
    start.add_argument("--scenario", metavar="FILE", default=argparse.SUPPRESS,
                       help=_SCENARIO_HELP)
    start.add_argument("-q", "--quiet", action="store_true",
                       help="print only the environment, no note on standard error")
    commands.add_parser("stop", parents=[where], prog="orvelsim stop", help="end the shared Pi",
                        description="Ends the shared Pi; its boards' state is gone with it.")
    status = commands.add_parser(
        "status", parents=[where], prog="orvelsim status", help="show the shared Pi's boards, faults and log",
        description="Shows the shared Pi's revision, its clients, its boards, the faults "
                    "armed and the most recent entries of its transaction log.")
    status.add_argument("--log", metavar="N", type=int, default=10,
                        help="show the N most recent log entries (default 10)")
    status.add_argument("--json", action="store_true", help="as one JSON document")
    return parser


def main(argv=None):
    """The orvelsim command; its exit status."""
    # As a command-line program: a reader that goes away (`orvelsim status | head`) ends
    # it quietly, as SIGPIPE ends the Linux tools, instead of a Python traceback.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    argv = list(sys.argv[1:] if argv is None else argv)
    parser = build_parser()
    command = None
    if "--" in argv:
        command = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    options = parser.parse_args(argv)
    if command is not None:
        if options.command is not None:
            parser.error("-- COMMAND and %s do not go together" % options.command)
        if not command:
            parser.error("no COMMAND after --")
        try:
            return run_command(command, options.shared, options.scenario)
        except SimulatorError as error:
            print("orvelsim: %s" % error.strerror, file=sys.stderr)
            return 1
    if options.command is None:
        parser.error("give -- COMMAND, or one of start, stop and status")
    if options.shared:
        parser.error("--shared goes with -- COMMAND")
    socket = os.path.abspath(options.socket or os.environ.get("ORVELSIM_SHARED")
                             or default_socket())
    try:
        if options.command == "start":
            shared = SharedPi(socket)
            joined = options.scenario is None and shared.running
            if not joined:
                shared = start_shared(socket, options.scenario)
            sys.stdout.write(shared.exports())
            if not options.quiet:
                print("orvelsim: %s at %s; eval this output to put a shell on it"
                      % ("a shared Pi already runs" if joined else "a shared Pi listens",
                         shared.socket), file=sys.stderr)
            return 0
        if options.scenario is not None:
            parser.error("--scenario goes with start or -- COMMAND")
        if options.command == "stop":
            if not SharedPi(socket).stop():
                print("orvelsim: no shared Pi runs at " + socket, file=sys.stderr)
                return 1
            return 0
        sim = Simulator(socket)
        description = sim.describe()
        log = sim.log()[-options.log:] if options.log > 0 else []
        if options.json:
            description["recent"] = [repr(entry) for entry in log]
            print(json.dumps(description))
        else:
            print("shared Pi at %s: %s" % (socket, _describe_text(description, log)))
        return 0
    except SimulatorError as error:
        print("orvelsim: %s" % error.strerror, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
