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
"""

import ctypes
import ctypes.util
import errno as _errno
import json
import os

__all__ = ["Simulator", "Board", "Transaction", "SimulatorError",
           "OP_ANY", "OP_OPEN", "OP_CLOSE", "OP_IOCTL", "OP_TRANSFER", "OP_MMAP",
           "OP_MUNMAP", "OP_CLOCK"]

OP_ANY, OP_OPEN, OP_CLOSE, OP_IOCTL, OP_TRANSFER, OP_MMAP, OP_MUNMAP, OP_CLOCK = range(8)
_OP_NAMES = ["any", "open", "close", "ioctl", "transfer", "mmap", "munmap", "clock"]

_FAULT_ERRNO, _FAULT_NACK, _FAULT_COUNT, _FAULT_DROP = 1, 2, 3, 4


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
    ]


class Transaction:
    """One simulated system call or transfer, with the bytes that crossed."""

    __slots__ = ("sequence", "op", "device", "request", "argument", "address", "reg",
                 "read", "out", "in_", "speed_hz", "delay_usecs", "bits_per_word", "mode",
                 "result")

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


def _load_library():
    # A preloaded simulator is found by its name; otherwise the build tree's copy.
    try:
        return ctypes.CDLL("libOrvelSim.so")
    except OSError:
        here = os.path.dirname(os.path.abspath(__file__))
        return ctypes.CDLL(os.path.join(here, os.pardir, "lib", "libOrvelSim.so"))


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
        "OrvelSimFaultAdd": (c.c_int, [c.POINTER(_Fault)]),
        "OrvelSimFaultClear": (None, []),
        "OrvelSimClockFreeze": (c.c_int, [c.c_int64, c.c_long]),
        "OrvelSimClockRelease": (None, []),
        "OrvelSimGpioSetInput": (c.c_int, [c.c_int, c.c_int]),
        "OrvelSimGpioGetLevel": (c.c_int, [c.c_int, c.POINTER(c.c_int)]),
        "OrvelSimGpioGetMode": (c.c_int, [c.c_int, c.POINTER(c.c_int)]),
        "OrvelSimGpioGetEdges": (c.c_int, [c.c_int, c.POINTER(c.c_uint64),
                                           c.POINTER(c.c_uint64)]),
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


class Simulator:
    """The simulated Pi of this process."""

    def __init__(self):
        self._lib = _library()
        if not self._lib.OrvelSimIsInterposing():
            raise SimulatorError(_errno.ENXIO,
                                 "libOrvelSim.so was loaded too late to stand in for the "
                                 "Pi's devices: preload it (LD_PRELOAD, or ./run sim -- ...)")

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

    # -- faults ------------------------------------------------------------------------
    def fault(self, device=None, op=OP_ANY, request=0, address=-1, reg=-1, errno=None,
              nack=False, count=None, drop=False, times=1, skip=0):
        """Arms a fault: after `skip` matching calls have passed, the next `times` fail
        with `errno`, are not acknowledged (`nack`), report `count` bytes, or are
        acknowledged but lost inside the board (`drop`). times=-1 arms it for good."""
        kinds = [kind for kind, given in ((_FAULT_ERRNO, errno is not None),
                                          (_FAULT_NACK, nack),
                                          (_FAULT_COUNT, count is not None),
                                          (_FAULT_DROP, drop)) if given]
        if len(kinds) != 1:
            raise ValueError("give exactly one of errno, nack, count or drop")
        value = _errno_value(errno) if errno is not None else (count or 0)
        fault = _Fault(device.encode() if device else None, op, request, address, reg,
                       kinds[0], value, times, skip)
        _check(self._lib.OrvelSimFaultAdd(ctypes.byref(fault)))

    def clear_faults(self):
        self._lib.OrvelSimFaultClear()

    # -- clock -------------------------------------------------------------------------
    def freeze_clock(self, seconds, nanoseconds=0):
        _check(self._lib.OrvelSimClockFreeze(seconds, nanoseconds))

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
        value = ctypes.c_int()
        _check(self._lib.OrvelSimGpioGetMode(pin, ctypes.byref(value)))
        return value.value

    def edges(self, pin):
        """(rising, falling) edges of the pin since the start."""
        rising, falling = ctypes.c_uint64(), ctypes.c_uint64()
        _check(self._lib.OrvelSimGpioGetEdges(pin, ctypes.byref(rising),
                                              ctypes.byref(falling)))
        return rising.value, falling.value

    def register(self, block, offset):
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
