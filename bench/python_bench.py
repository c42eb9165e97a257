"""Times OrvelPy on the simulated Pi against the same job done in pure Python (smbus2,
py-spidev and the standard library's sockets, bench/pure_python/) and against the floor
of what a read must build or a write must convert (OrvelBenchFloor): the time of a job
when nothing else gets in its way, the low end of many single timed calls.

Every way of doing a job is timed on the instant device (libOrvelBenchInstant.so,
preloaded ahead of the simulator): one run of the job is recorded on the simulated boards,
and the instant device then answers the same calls of every timed run at once. What is
left of the simulator's share is the instant device's few nanoseconds per call, which the
raw program that makes the same calls (bench_layers' raw twin, from
libOrvelBenchTwins.so, replayed alike) measures and which is taken off. The layers below
OrvelPy are the same job through the C++ layer, timed alike in this process.

Both ways must give the same values, each must make its twin's calls (the hash of the
calls logged at the simulated devices, from bench_layers' results, and the instant
device's count of every call by its entry point), and no timed call may reach the
simulator; otherwise the run ends with status 1. Writes the results as JSON.

Run on the simulated Pi, with build/python, build/bench and bench/pure_python on the path
and the instant device preloaded before the simulator (./run bench does all of it):

    python_bench.py [--layers LAYERS.json] [--quick] TWINS.so OUT.json
"""

import argparse
import contextlib
import ctypes
import functools
import json
import math
import os
import statistics
import sys
import time

import orvelsim
import OrvelPy
from OrvelBenchFloor import Floor

import ain8_aout2
import board_config
import can_round_trip
import logic16_24v
import loop_in16
import probe8

DEFAULT_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "OrvelSim", "scenarios", "default.json")
CONVERSION_S = 833334e-9  # an AD7193's next result with several channels, filter word 1


def calls_hash(transactions):
    """FNV-1a of the logged calls, written as bench/layers/WireLog.cpp writes them."""
    text = ""
    for t in transactions:
        result = 0 if t.op == orvelsim.OP_OPEN and t.result >= 0 else t.result
        text += "%d %s %x %x %d %d %d %u %u %u %u %s %d %d\n" % (
            t.op, t.device, t.request, t.argument, t.address, t.reg, int(t.read), t.speed_hz,
            t.delay_usecs, t.bits_per_word, t.mode, t.out.hex(), len(t.in_), result)
    value = 2166136261
    for byte in text.encode():
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def close_enough(mine, theirs):
    """The same values: equal numbers, floats to the last few bits, NaN to NaN."""
    if isinstance(mine, (list, tuple)):
        return len(mine) == len(theirs) and all(map(close_enough, mine, theirs))
    if isinstance(mine, float) or isinstance(theirs, float):
        if math.isnan(mine) and math.isnan(theirs):
            return True
        return math.isclose(mine, theirs, rel_tol=1e-12, abs_tol=1e-12)
    return mine == theirs


# -- the jobs ---------------------------------------------------------------------------
# A job's OrvelPy way is a function of its object (the board or interface), so that the
# same function run on the floor's object (floor() gives it that way) makes the same calls.
# Each job sets up one way at a time on the started stack (two readers of one board or
# bus would see each other's traffic): orvelpy() and pure() give the callable that does
# the job and gives what it read, in comparable form. state() is what a write left in the
# simulated board. `kind` says which targets hold: a read's floor builds its result
# objects, a write's converts its arguments; a construction has no floor and no target
# against pure Python. The raw twins are bench_layers' variants: `twin` makes the calls of
# the C++ layer (and OrvelPy's, unless `py_twin` names another: Python's sleeps are not a C
# program's), `floor_twin` those of the floor, if it makes any. `calls_why` says why
# OrvelPy's calls differ from the pure-Python reader's.

class Job:
    twin, py_twin, floor_twin, kind, calls_why = "raw", None, None, "read", None
    floor = None

    @classmethod
    def orvelpy_twin(cls):
        return cls.py_twin or cls.twin


def register_read(i2c):
    i2c.Open(1, 0x20, 0)
    result = i2c.ReadReg(41, 1)
    i2c.Close()
    return result[1]


class RegisterRead(Job):
    key = "register_read"
    calls_why = ("OrvelPy's open sets the 7-bit addressing mode (I2C_TENBIT), which smbus2 "
                 "leaves as the adapter has it")

    @staticmethod
    def orvelpy():
        return functools.partial(register_read, OrvelPy.PyOrvelI2cInterface())

    @staticmethod
    def pure():
        return functools.partial(board_config.read_register, 1, 0x20, 41, 1)

    @staticmethod
    def floor(values):
        return functools.partial(register_read, Floor(data=values))


class Construction(Job):
    key, twin, kind = "construction", "raw_object", "construction"
    calls_why = ("the library's one-shot I2C sessions (open, the adapter's functions, "
                 "addressing mode and address, the transfer, close: six calls per record "
                 "against smbus2's one transfer on its open bus), and the board object's GPIO "
                 "control (the Pi's model from /proc/cpuinfo, five register blocks mapped and "
                 "unmapped)")

    @staticmethod
    def orvelpy():
        def job():
            board = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0)
            return board.GetCalibrations(), [board.GetCalibration(n)[1:] for n in range(10)]
        return job

    @staticmethod
    def pure():
        def job():
            board_type, _, calibrations = board_config.read_board(1, 0x20, 10)
            return (0 if board_type == ain8_aout2.BOARD_TYPE else 19), calibrations
        return job


def ain8_aout2_board():
    board = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0)
    board.Initialise(0, 1)
    return board


def ain8_aout2_read(board):
    board.AdcRead()
    return board.GetValues()


class Ain8Aout2Read(Job):
    key = "ain8_aout2_read"

    @staticmethod
    def orvelpy():
        return functools.partial(ain8_aout2_read, ain8_aout2_board())

    @staticmethod
    def pure():
        return ain8_aout2.Ain8Aout2Reader().read

    @staticmethod
    def floor(values):
        _, codes, volts = values
        return functools.partial(ain8_aout2_read, Floor(codes=codes, values=volts))


class Ain8Aout2Write(Job):
    key, kind = "ain8_aout2_write", "write"

    @staticmethod
    def orvelpy():
        return functools.partial(ain8_aout2_board().SetValue, 0, 2.5)

    @staticmethod
    def floor(_):
        return functools.partial(Floor().SetValue, 0, 2.5)

    @staticmethod
    def pure():
        return functools.partial(ain8_aout2.Ain8Aout2Reader().set_volts_a, 2.5)

    @staticmethod
    def state():
        return sim.board(1, 0x20).get("output.a.code")


def converted(board, rounds):
    """One result of each converter per conversion time, `rounds` times: every input read."""
    for _ in range(rounds):
        time.sleep(CONVERSION_S)
        if board.IsAdcReady() != (0, 1):
            raise OSError("the converters have no result")
        board.AdcRead()
    return board.GetValues()


def converting(board, inputs):
    """The board's converters converting every input in turn, one result of each taken."""
    board.SelectInputs((1 << inputs) - 1)
    board.SetConfiguration(1, 1, 0, 0, 0, 0)
    board.SetSamplingMode(3)
    time.sleep(2 * CONVERSION_S)
    board.AdcRead()
    return board


def probe8_board():
    """The PROBE8 object with both converters set up and converting, one result taken."""
    board = OrvelPy.PyOrvelBoardProbe8(1, 0x21, 1)
    board.Initialise(0, 1)
    for number, sensor in enumerate(probe8.SENSORS):
        if sensor == "rtd":
            board.SetInputType(number, 2, 0, 0)
        elif sensor is None:
            board.SetInputType(number, 0, 0, 0)
        else:
            board.SetInputType(number, 1, "BEJKNRST".index(sensor) + 1, 1)
    return converting(board, 8)


def probe8_read(board):
    _, codes, values = converted(board, 4)
    return codes, values, board.GetDegValues()[1]


class Probe8Read(Job):
    key, twin, py_twin, floor_twin = "probe8_read", "raw_cpp", "py_raw", "floor_raw"
    calls_why = ("the cold junction read at each AdcRead, as one-shot I2C sessions (open, the "
                 "adapter's functions, addressing mode and address, the transfer, close: 24 "
                 "calls), where the pure reader reads it once on its open bus")

    @staticmethod
    def orvelpy():
        return functools.partial(probe8_read, probe8_board())

    @staticmethod
    def pure():
        probe8_board()  # the converters set up as for OrvelPy; the reader only reads
        return probe8.Probe8Reader(CONVERSION_S).read

    @staticmethod
    def floor(values):
        codes, engineering, _ = values
        return functools.partial(probe8_read, Floor(codes=codes, values=engineering))


def loop_in16_board():
    """The LOOP-IN16 object with both converters set up and converting, one result taken."""
    board = OrvelPy.PyOrvelBoardLoopIn16(1, 0x22, 1)
    board.Initialise(2, 3)
    return converting(board, 16)


def loop_in16_read(board):
    return converted(board, 8)


class LoopIn16Read(Job):
    key, py_twin, floor_twin = "loop_in16_read", "py_raw", "floor_raw"

    @staticmethod
    def orvelpy():
        return functools.partial(loop_in16_read, loop_in16_board())

    @staticmethod
    def pure():
        loop_in16_board()  # the converters set up as for OrvelPy; the reader only reads
        return loop_in16.LoopIn16Reader(CONVERSION_S).read

    @staticmethod
    def floor(values):
        _, codes, milliamps = values
        return functools.partial(loop_in16_read, Floor(codes=codes, values=milliamps))


def logic16_board():
    board = OrvelPy.PyOrvelBoardLogic16_24V(1, 0x24, 0)
    board.Initialise(2)
    return board


class Logic16Read(Job):
    key = "logic16_24v_read"

    @staticmethod
    def orvelpy():
        return logic16_board().GetInputs

    @staticmethod
    def pure():
        logic16_board()  # the expanders set up
        return logic16_24v.Logic16Reader().inputs

    @staticmethod
    def floor(values):
        return Floor(value=values[1]).GetInputs


class Logic16Write(Job):
    key, kind = "logic16_24v_write", "write"

    @staticmethod
    def orvelpy():
        return functools.partial(logic16_board().SetOutputs, 0x5AA5)

    @staticmethod
    def floor(_):
        return functools.partial(Floor().SetOutputs, 0x5AA5)

    @staticmethod
    def pure():
        logic16_board()
        return functools.partial(logic16_24v.Logic16Reader().set_outputs, 0x5AA5)

    @staticmethod
    def state():
        return sim.board(1, 0x24).get("outputs")


def can_round_trip_job(can):
    can.Write(100, 0x123, [1, 2], 2, 0)
    answer = can.Read(100)
    return answer[0], answer[1], answer[2]


class CanRoundTrip(Job):
    key = "can_round_trip"
    calls_why = ("the library sets the socket's send and receive time-outs before each write "
                 "and read; Python's socket has none set and waits")

    @staticmethod
    def orvelpy():
        can = OrvelPy.PyOrvelCanInterface()
        can.Open(2)
        return functools.partial(can_round_trip_job, can)

    @staticmethod
    def pure():
        return functools.partial(can_round_trip.CanReader().round_trip, 0x123, [1, 2])

    @staticmethod
    def floor(values):
        _, data, identifier = values
        return functools.partial(can_round_trip_job, Floor(data=data, value=identifier))


JOBS = [RegisterRead, Construction, Ain8Aout2Read, Ain8Aout2Write, Probe8Read, LoopIn16Read,
        Logic16Read, Logic16Write, CanRoundTrip]


# -- timing ---------------------------------------------------------------------------
# A call is timed one by one, many times, and the low end counts: on a shared machine other
# programs preempt some calls, and most are left alone. Each is timed with the raw
# monotonic clock (which neither the simulated clock nor the instant device touches). Each
# way of a job and the raw twin of its calls are timed in turns, a block of each per round,
# so that both see the machine alike; of the rounds, the median counts.
ROUNDS = 25
BLOCK_NS = 2e6
BATCH_NS = 1e3
PERCENTILE = 0.05


class InstantDevice:
    """The instant device, preloaded into this process (bench/instant/InstantDevice.cpp)."""

    def __init__(self):
        self.lib = ctypes.CDLL(None)
        try:
            self.lib.orvelInstantRecord
        except AttributeError:
            raise SystemExit("python_bench.py: libOrvelBenchInstant.so is not preloaded "
                             "ahead of the simulator")
        self.lib.orvelInstantCalls.restype = ctypes.c_size_t
        self.lib.orvelInstantSummary.restype = ctypes.c_char_p
        self.lib.orvelInstantError.restype = ctypes.c_char_p
        self.lib.OrvelSimLogCount.restype = ctypes.c_size_t

    def check(self, result, what):
        if result != 0:
            raise RuntimeError("%s: %s" % (what, self.lib.orvelInstantError().decode()))

    def record(self, function):
        """`function` run once on the simulated devices, its calls recorded."""
        number = self.lib.orvelInstantRecord()
        try:
            function()
        finally:
            self.check(self.lib.orvelInstantStop(), "recording")
        return Recorded(function, number, self.lib.orvelInstantSummary(number).decode())

    @contextlib.contextmanager
    def replaying(self, recorded):
        """While it lasts, the calls of `recorded` are answered from its record; none
        reaches the simulator."""
        logged = self.lib.OrvelSimLogCount()
        self.check(self.lib.orvelInstantReplay(recorded.number), "replaying")
        try:
            yield
        finally:
            self.check(self.lib.orvelInstantStop(), "replaying")
        if self.lib.OrvelSimLogCount() != logged:
            raise RuntimeError("a replayed call reached the simulator")


class Recorded:
    """A callable and the record of its calls (summary: their count by entry point)."""

    def __init__(self, function, number, summary):
        self.function, self.number, self.summary = function, number, summary


def sample_ns(function, runs, batch):
    """`runs` timed batches of `batch` calls of `function`; None times the batch's loop
    alone."""
    clock = time.clock_gettime_ns
    raw = time.CLOCK_MONOTONIC_RAW
    calls = range(batch)
    samples = []
    if function is None:
        for _ in range(runs):
            start = clock(raw)
            for _ in calls:
                pass
            samples.append(clock(raw) - start)
        return samples
    for _ in range(runs):
        start = clock(raw)
        for _ in calls:
            function()
        samples.append(clock(raw) - start)
    return samples


def low(samples):
    """The low end of a call's samples."""
    return sorted(samples)[int(len(samples) * PERCENTILE)]


def call_ns(function, quick):
    """One call of `function` (after one untimed call), from a block of about 2 ms of timed
    batches, less the batch's loop timed beside it. The clock steps by 10 ns on some
    machines, so calls shorter than a microsecond are timed in batches that last about
    one."""
    function()
    if quick:
        return low(sample_ns(function, 1, 1)) - low(sample_ns(None, 1, 1))
    once = max(min(sample_ns(function, 10, 1)), 1)
    batch = int(min(max(BATCH_NS / once, 1), 100))
    runs = int(min(max(BLOCK_NS / (once * batch), 20), 1e5))
    return (low(sample_ns(function, runs, batch)) - low(sample_ns(None, runs, batch))) / batch


def replayed_ns(recorded, quick):
    """One call of `recorded`, its calls answered by the instant device; none for None."""
    if recorded is None:
        return 0.0
    with instant.replaying(recorded):
        return call_ns(recorded.function, quick)


class Timing:
    """A callable's time beyond a bare one timed beside it, per round; the median of the
    rounds (a round that the machine slowed down as a whole does not count)."""

    def __init__(self):
        self.rounds = []
        self.summary = None

    def add(self, recorded, bare, quick):
        self.summary = recorded.summary
        self.rounds.append(replayed_ns(recorded, quick) - replayed_ns(bare, quick))

    def median(self):
        return statistics.median(self.rounds)

    def beyond(self, other):
        """What this callable costs beyond the other one timed in the same rounds: the
        median of the rounds' differences, which the machine's drift between rounds does
        not blur."""
        return statistics.median(mine - theirs for mine, theirs in zip(self.rounds, other.rounds))


def start_stack():
    sim.start(DEFAULT_SCENARIO)
    sim.simulate_clock(1000)


def on_stack(timing, make, quick):
    """A round of the callable that `make` gives on a fresh stack, run once, then recorded
    and timed; the stack stops once its objects are gone."""
    start_stack()
    try:
        function = make()
        function()  # a first run may open or look up what later ones find ready
        recorded = instant.record(function)
        del function
        timing.add(recorded, None, quick)
        del recorded
    finally:
        sim.stop()


class OpenTwin:
    """A variant of bench_layers (a raw twin, or the job through the C++ layer) set up on a
    stack of its own, run behind a call of the floor's, for as long as the `with` lasts."""

    def __init__(self, name):
        self.name = name

    def __enter__(self):
        self.twin = twins.orvelBenchTwinOpen(self.name.encode())
        if not self.twin:
            raise OSError("no raw twin %s, or it failed" % self.name)
        self.floor = Floor()
        self.floor.set_twin(ctypes.cast(twins.orvelBenchTwinRun, ctypes.c_void_p).value,
                            self.twin)
        return self.floor

    def __exit__(self, *_):
        twins.orvelBenchTwinClose(self.twin)


def on_twin(timing, name, quick):
    """A round of a bench_layers variant, behind one call of the floor's, less that call."""
    with OpenTwin(name) as floor:
        timing.add(instant.record(floor.twin), instant.record(floor.result), quick)


def check_way(job_class, way):
    """One way on a fresh stack, on the simulated devices: what it gives and leaves, and
    its logged calls and their hash."""
    start_stack()
    function = getattr(job_class, way)()
    given = function()
    state = getattr(job_class, "state", None)
    result = {"values": given if state is None else (given, state())}
    sim.clear_log()
    function()
    transactions = sim.log()
    result["logged"], result["hash"] = len(transactions), calls_hash(transactions)
    del function
    sim.stop()
    return result


def run_job(job_class, quick):
    """Both ways of a job, their values compared; then, in rounds, each way, the layers
    below OrvelPy and the floor, each against the twin of its calls."""
    orvelpy = check_way(job_class, "orvelpy")
    pure = check_way(job_class, "pure")
    result = {"same_values": close_enough(orvelpy["values"], pure["values"]),
              "kind": job_class.kind, "calls_why": job_class.calls_why}
    for way, measured in (("orvelpy", orvelpy), ("pure", pure)):
        result[way + "_values"] = repr(measured["values"])
        result[way + "_logged"], result[way + "_hash"] = measured["logged"], measured["hash"]
    key = job_class.key + "/"
    ways = {name: (Timing(), Timing()) for name in ("orvelpy", "pure", "below", "floor")}
    floor = job_class.floor(orvelpy["values"]) if job_class.floor else None
    for _ in range(1 if quick else ROUNDS):
        on_stack(ways["orvelpy"][0], job_class.orvelpy, quick)
        on_twin(ways["orvelpy"][1], key + job_class.orvelpy_twin(), quick)
        on_stack(ways["pure"][0], job_class.pure, quick)
        on_twin(ways["pure"][1], key + "pure_raw", quick)
        on_twin(ways["below"][0], key + "C++", quick)
        on_twin(ways["below"][1], key + job_class.twin, quick)
        if floor is not None:
            on_stack(ways["floor"][0], lambda: floor, quick)
            if job_class.floor_twin:
                on_twin(ways["floor"][1], key + job_class.floor_twin, quick)
    for name, (mine, twin) in ways.items():
        if not mine.rounds:
            continue
        # The twin's figure is the instant device's share of the way's calls; a way
        # without a twin makes none.
        result[name + "_ns"] = mine.beyond(twin) if twin.rounds else mine.median()
        result[name + "_calls"] = mine.summary
        result[name + "_twin_calls"] = twin.summary or ""
    return result


def check_result(job_class, result, hashes):
    """What is wrong with a job's result: values, logged calls, calls by entry point."""
    problems = []
    if not result["same_values"]:
        problems.append("OrvelPy gives %s, pure Python %s" % (result["orvelpy_values"],
                                                               result["pure_values"]))
    for way, twin in (("orvelpy", job_class.twin), ("pure", "pure_raw")):
        expected = hashes.get(job_class.key + "/" + twin)
        if expected is not None and expected != result[way + "_hash"]:
            problems.append("%s makes other calls than %s/%s" % (way, job_class.key, twin))
    for way in ("orvelpy", "pure", "below", "floor"):
        calls = result.get(way + "_calls")
        if calls is not None and calls != result[way + "_twin_calls"]:
            problems.append("%s calls %s, its twin %s" % (way, calls or "nothing",
                                                          result[way + "_twin_calls"] or
                                                          "nothing"))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--layers", help="bench_layers' JSON, for the hashes of the raw twins")
    parser.add_argument("--quick", action="store_true", help="one call of each, no timing")
    parser.add_argument("twins", help="libOrvelBenchTwins.so")
    parser.add_argument("out", help="where the JSON results go")
    arguments = parser.parse_args()
    global twins, instant
    instant = InstantDevice()
    twins = ctypes.CDLL(arguments.twins)
    twins.orvelBenchTwinOpen.argtypes = [ctypes.c_char_p]
    twins.orvelBenchTwinOpen.restype = ctypes.c_void_p
    twins.orvelBenchTwinClose.argtypes = [ctypes.c_void_p]
    hashes = {}
    if arguments.layers:
        with open(arguments.layers) as layers:
            for entry in json.load(layers)["benchmarks"]:
                if entry.get("run_type", "iteration") == "iteration":
                    hashes[entry["run_name"]] = int(entry["calls_hash"])
    results = {}
    failed = False
    for job_class in JOBS:
        result = run_job(job_class, arguments.quick)
        results[job_class.key] = result
        for problem in check_result(job_class, result, hashes):
            print("%s: %s" % (job_class.key, problem), file=sys.stderr)
            failed = True
    with open(arguments.out, "w") as out:
        json.dump(results, out, indent=1)
    return 1 if failed else 0


sim = orvelsim.Simulator()
twins = None  # the raw twins' library, loaded by main()
instant = None  # the instant device, found by main()

if __name__ == "__main__":
    sys.exit(main())
