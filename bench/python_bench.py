"""Times OrvelPy on the simulated Pi against the same job done in pure Python (smbus2,
py-spidev and the standard library's sockets, bench/pure_python/) and against the floor
of what a read must build or a write must convert (OrvelBenchFloor): the time of a job
when nothing else gets in its way, the low end of many single timed calls. The
simulator's share of each way is the time of the raw program that makes its system calls
(bench_layers' raw twin, from libOrvelBenchTwins.so), timed in this process.
Both ways must give the same values, and each must make its twin's calls (the hash of the
logged calls, from bench_layers' results); otherwise the run ends with status 1. Writes
the results as JSON.

Run on the simulated Pi, with build/python, build/bench and bench/pure_python on the path
(./run bench does all of it):

    python_bench.py [--layers LAYERS.json] [--quick] TWINS.so OUT.json
"""

import argparse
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
import probe8

DEFAULT_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "OrvelSim", "scenarios", "default.json")
CONVERSION_S = 833334e-9  # a PROBE8 converter's result with four channels, filter word 1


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
# simulated board. `twin` is the bench_layers variant that makes OrvelPy's calls. `kind`
# says which targets hold: a read's floor builds its result objects, a write's converts
# its arguments; a construction has no floor and no target against pure Python.

def no_sleep(_):
    pass


def register_read(i2c):
    i2c.Open(1, 0x20, 0)
    result = i2c.ReadReg(41, 1)
    i2c.Close()
    return result[1]


class RegisterRead:
    key, twin, kind = "register_read", "raw", "read"

    @staticmethod
    def orvelpy():
        return functools.partial(register_read, OrvelPy.PyOrvelI2cInterface())

    @staticmethod
    def pure():
        return functools.partial(board_config.read_register, 1, 0x20, 41, 1)

    @staticmethod
    def floor(values):
        return functools.partial(register_read, Floor(data=values))


class Construction:
    key, twin, kind = "construction", "raw_object", "construction"
    floor = None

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


class Ain8Aout2Read:
    key, twin, kind = "ain8_aout2_read", "raw", "read"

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


class Ain8Aout2Write:
    key, twin, kind = "ain8_aout2_write", "raw", "write"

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
    board.SelectInputs(0xFF)
    board.SetConfiguration(1, 1, 0, 0, 0, 0)
    board.SetSamplingMode(3)
    time.sleep(2 * CONVERSION_S)
    board.AdcRead()
    return board


def probe8_read(board, sleep):
    """One result of each converter per conversion time, four times: every input read."""
    for _ in range(4):
        sleep(CONVERSION_S)
        if board.IsAdcReady() != (0, 1):
            raise OSError("the converters have no result")
        board.AdcRead()
    _, codes, values = board.GetValues()
    return codes, values, board.GetDegValues()[1]


class Probe8Read:
    key, twin, kind = "probe8_read", "raw_cpp", "read"

    @staticmethod
    def orvelpy():
        return functools.partial(probe8_read, probe8_board(), time.sleep)

    @staticmethod
    def pure():
        probe8_board()  # the converters set up as for OrvelPy; the reader only reads
        return probe8.Probe8Reader(CONVERSION_S).read

    @staticmethod
    def floor(values):
        # The sleeps are the simulator's share (the raw twin's); the floor's take no time.
        codes, engineering, _ = values
        return functools.partial(probe8_read, Floor(codes=codes, values=engineering), no_sleep)


def logic16_board():
    board = OrvelPy.PyOrvelBoardLogic16_24V(1, 0x24, 0)
    board.Initialise(2)
    return board


class Logic16Read:
    key, twin, kind = "logic16_24v_read", "raw", "read"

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


class Logic16Write:
    key, twin, kind = "logic16_24v_write", "raw", "write"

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


class CanRoundTrip:
    key, twin, kind = "can_round_trip", "raw", "read"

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


JOBS = [RegisterRead, Construction, Ain8Aout2Read, Ain8Aout2Write, Probe8Read, Logic16Read,
        Logic16Write, CanRoundTrip]


# -- timing ---------------------------------------------------------------------------
# A call is timed one by one, many times, and the low end counts: on a shared machine other
# programs preempt some calls, and most are left alone. Each is timed with the raw
# monotonic clock (which no simulated clock touches). A way and its raw twin are timed in
# turns, a block of each per round, so that both see the machine alike; of the rounds, the
# median counts.
ROUNDS = 25
BLOCK_NS = 2e6
PERCENTILE = 0.05


def sample_ns(function, runs):
    """`runs` timed calls of `function`; None times the clock's own reads."""
    clock = time.clock_gettime_ns
    raw = time.CLOCK_MONOTONIC_RAW
    samples = []
    if function is None:
        for _ in range(runs):
            start = clock(raw)
            samples.append(clock(raw) - start)
        return samples
    for _ in range(runs):
        start = clock(raw)
        function()
        samples.append(clock(raw) - start)
    return samples


def low(samples):
    """The low end of a call's samples."""
    return sorted(samples)[int(len(samples) * PERCENTILE)]


def block(function, quick):
    """A block of timed calls of `function` (after one untimed call): about 2 ms of them."""
    if function is None:
        return sample_ns(None, 1 if quick else 1000)
    function()
    if quick:
        return sample_ns(function, 1)
    once = max(min(sample_ns(function, 10)), 1)
    return sample_ns(function, int(min(max(BLOCK_NS / once, 20), 1e5)))


class Timing:
    """What a callable costs beyond a bare one beside it (None: the clock's reads alone):
    per round the low ends of a block of each, the median of the rounds (a round that the
    machine slowed down as a whole does not count)."""

    def __init__(self):
        self.rounds = []

    def add(self, function, bare, quick):
        self.rounds.append(low(block(function, quick)) - low(block(bare, quick)))

    def ns(self):
        return max(0.0, statistics.median(self.rounds))

    def beyond(self, other):
        """What this callable costs beyond the other one timed in the same rounds: the
        median of the rounds' differences, which the machine's drift between rounds does
        not blur."""
        return statistics.median(mine - theirs for mine, theirs in zip(self.rounds, other.rounds))


def start_stack():
    sim.start(DEFAULT_SCENARIO)
    sim.simulate_clock(1000)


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


def run_way(job_class, way, quick):
    """One way on fresh stacks: what it gives and leaves, its logged calls and their hash,
    and its time beyond its raw twin's (the simulator's share), each timed in turns."""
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
    twin_name = job_class.key + "/" + (job_class.twin if way == "orvelpy" else "pure_raw")
    mine, twin = Timing(), Timing()
    for _ in range(1 if quick else ROUNDS):
        start_stack()
        mine.add(getattr(job_class, way)(), None, quick)
        sim.stop()
        with OpenTwin(twin_name) as floor:
            twin.add(floor.twin, floor.result, quick)
    result["own_ns"] = mine.beyond(twin)
    return result


def layers_below(job_class, quick):
    """What OrvelPy's calls cost in the layers below it in this process, between the
    interpreter's calls: the job through the C++ layer (bench_layers' variant) beyond its
    raw twin, each behind one call of the floor's, in turns."""
    cpp, raw = Timing(), Timing()
    for _ in range(1 if quick else ROUNDS):
        for timing, variant in ((cpp, "C++"), (raw, job_class.twin)):
            with OpenTwin(job_class.key + "/" + variant) as floor:
                timing.add(floor.twin, floor.result, quick)
    return cpp.beyond(raw)


def run_job(job_class, quick):
    """Both ways of a job, their values compared, the layers below OrvelPy and the floor
    of OrvelPy's."""
    orvelpy = run_way(job_class, "orvelpy", quick)
    pure = run_way(job_class, "pure", quick)
    result = {"same_values": close_enough(orvelpy["values"], pure["values"]),
              "kind": job_class.kind}
    for way, measured in (("orvelpy", orvelpy), ("pure", pure)):
        result[way + "_values"] = repr(measured["values"])
        for field in ("logged", "hash", "own_ns"):
            result[way + "_" + field] = measured[field]
    result["below_ns"] = layers_below(job_class, quick)
    if job_class.floor is not None:
        floor, timing = job_class.floor(orvelpy["values"]), Timing()
        for _ in range(1 if quick else ROUNDS):
            timing.add(floor, None, quick)
        result["floor_ns"] = timing.ns()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--layers", help="bench_layers' JSON, for the hashes of the raw twins")
    parser.add_argument("--quick", action="store_true", help="one call of each, no timing")
    parser.add_argument("twins", help="libOrvelBenchTwins.so")
    parser.add_argument("out", help="where the JSON results go")
    arguments = parser.parse_args()
    global twins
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
        problems = []
        if not result["same_values"]:
            problems.append("OrvelPy gives %s, pure Python %s" % (result["orvelpy_values"],
                                                                   result["pure_values"]))
        for way, twin in (("orvelpy", job_class.twin), ("pure", "pure_raw")):
            expected = hashes.get(job_class.key + "/" + twin)
            if expected is not None and expected != result[way + "_hash"]:
                problems.append("%s makes other calls than %s/%s" % (way, job_class.key, twin))
        for problem in problems:
            print("%s: %s" % (job_class.key, problem), file=sys.stderr)
        failed = failed or bool(problems)
    with open(arguments.out, "w") as out:
        json.dump(results, out, indent=1)
    return 1 if failed else 0


sim = orvelsim.Simulator()
twins = None  # the raw twins' library, loaded by main()

if __name__ == "__main__":
    sys.exit(main())
