"""The benchmark table: joins what bench_simulator, bench_layers, python_bench.py and
bench_stack measured into one Markdown table, and prints it; with SHARED.json (bench_simulator's
transfers run again on a shared Pi), the shared Pi's cost per transfer beside the
per-process one.

Times are an operation's time when nothing else gets in its way: the low end (5th
percentile) of many short timed samples, the median of the repetitions. A C or C++
layer's time is its own: the time of the raw program that makes the same system calls
(the simulator's share) is subtracted. The Python ways (OrvelPy, pure Python, the floor)
are timed on the instant device, which answers their recorded calls at once; its own few
nanoseconds per call, timed with the raw twin of the calls, are taken off. The module's own
share is OrvelPy's time less the same job through the C++ layer, timed alike in the Python
process, and it is what the floor (the cost of the call with its converted arguments and
of building the objects it returns) is held against. Bus times are what the operation's
transfers keep a real Pi's buses busy for: I2C at 100 and 400 kHz (nine clocks a byte, one
per start, repeated start and stop), SPI at the clock the transfer asked for, CAN at 500
kbit/s without stuffing bits.

    table.py SIMULATOR.json LAYERS.json PYTHON.json STACK.json [SHARED.json]
"""

import json
import sys

CAN_BIT_RATE = 500e3
FLOOR_LIMIT = 1.5  # the module's share within 1.5x of the floor
PURE_RATIO_TARGET = 10.0  # at least 10x cheaper than the pure-Python reader
FLAT_LIMIT = 1.1  # a stack of 48 boards costs at most 10 % more per board than one of 8


def repetitions(path):
    """Per benchmark: its repetitions' results, each with its CPU time in ns."""
    with open(path) as results:
        benchmarks = json.load(results)["benchmarks"]
    runs = {}
    for entry in benchmarks:
        if entry.get("run_type", "iteration") != "iteration":
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
        runs.setdefault(entry["run_name"], []).append(dict(entry, ns=entry["cpu_time"] * scale))
    return runs


def least_times(path):
    """Per benchmark: a repetition with its low end of single runs as its time, the median
    repetition by that measure."""
    least = {}
    for name, runs in repetitions(path).items():
        if "low_ns" in runs[0]:
            runs = [dict(run, ns=run["low_ns"]) for run in runs]
        least[name] = sorted(runs, key=lambda run: run["ns"])[len(runs) // 2]
    return least


def duration(ns):
    """ns as a short figure with its unit."""
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns if ns >= 1 else "≈ 0"


def times(ratio):
    """A ratio as a short figure: two digits, whole numbers from 10 on."""
    return ("%.2g×" if ratio < 10 else "%.0f×") % ratio


def share(ns, bus_ns):
    return "%.2g %%" % (100.0 * ns / bus_ns)


def bus_times(counters):
    """[(label, ns)] of the operation's bus time: I2C at both speeds, SPI, CAN."""
    times = []
    if counters["i2c_clocks"]:
        times += [("I2C 100 kHz", counters["i2c_clocks"] / 100e3 * 1e9),
                  ("400 kHz", counters["i2c_clocks"] / 400e3 * 1e9)]
    if counters["spi_us"]:
        times.append(("SPI", counters["spi_us"] * 1e3))
    if counters["can_bits"]:
        times.append(("CAN 500 kbit/s", counters["can_bits"] / CAN_BIT_RATE * 1e9))
    return times


def own_time(layers, key, layer, twin):
    """The layer's time less its raw twin's (the simulator's share), never below 0."""
    return max(0.0, layers[key + "/" + layer]["ns"] - layers[key + "/" + twin]["ns"])


def layer_cell(layers, key, layer, twin, bus):
    if key + "/" + layer not in layers:
        return "—"
    ns = own_time(layers, key, layer, twin)
    if not bus or ns < 1:
        return duration(ns)
    return "%s (%s of the bus time)" % (duration(ns), " / ".join(share(ns, t) for _, t in bus))


def call_count(summary):
    """The calls of an instant device's summary ("ioctl 16, clock_gettime 4")."""
    return sum(int(part.split()[-1]) for part in summary.split(", ") if part)


def python_calls(measured):
    """The Python ways' system calls (counted by the instant device), and why they differ."""
    mine, theirs = measured["orvelpy_calls"], measured["pure_calls"]
    if mine == theirs:
        return "OrvelPy and pure Python %d each (%s)" % (call_count(mine), mine or "none")
    text = "OrvelPy %d (%s), pure Python %d (%s)" % (call_count(mine), mine, call_count(theirs),
                                                      theirs)
    return text + (": " + measured["calls_why"] if measured.get("calls_why") else "")


def python_cells(python, key):
    """The OrvelPy and pure-Python cells and the targets they meet or miss. The module's
    own share is OrvelPy's time less what the same job costs through the C++ layer in the
    Python process (the layers below)."""
    measured = python.get(key)
    if measured is None:
        return "—", "—", [], None
    # A short smoke run can time a figure below the clock's resolution: one nanosecond at
    # least, so that no ratio divides by zero.
    orvelpy = max(1.0, measured["orvelpy_ns"])
    below = max(0.0, measured["below_ns"])
    pure = max(0.0, measured["pure_ns"])
    ratio = pure / orvelpy
    kind = measured["kind"]
    targets = []
    if not measured["same_values"]:
        targets.append("✗ the values differ")
    orvelpy_cell = duration(orvelpy)
    floor = measured.get("floor_ns")
    if floor is not None:
        floor = max(1.0, floor)
        own = max(1.0, orvelpy - below)
        orvelpy_cell += " (the layers below %s, the module's own %s; floor %s, %s)" % (
            duration(below), duration(own), duration(floor), times(own / floor))
        mark = "✓" if own <= FLOOR_LIMIT * floor else "✗"
        targets.append("%s the module within %g× of the floor" % (mark, FLOOR_LIMIT))
    if kind == "construction":
        pass  # neither a read nor an output write: no target against pure Python
    elif ratio >= PURE_RATIO_TARGET:
        targets.append("✓ %g× cheaper than pure Python" % PURE_RATIO_TARGET)
    elif floor is not None and pure < PURE_RATIO_TARGET * floor:
        targets.append("– %g× cheaper than pure Python: not over this floor (pure Python costs "
                       "%s the floor)" % (PURE_RATIO_TARGET, times(pure / floor)))
    elif floor is not None and pure < PURE_RATIO_TARGET * (floor + below):
        targets.append("✗ %g× cheaper than pure Python: the floor and the layers below alone "
                       "cost %s, and pure Python %s that" % (
                           PURE_RATIO_TARGET, duration(floor + below), times(pure / (floor + below))))
    else:
        targets.append("✗ %g× cheaper than pure Python" % PURE_RATIO_TARGET)
    pure_cell = "%s (%s OrvelPy)" % (duration(pure), times(ratio))
    return orvelpy_cell, pure_cell, targets, python_calls(measured)


def operation_rows(layers, python):
    rows = []
    keys = []
    for name in sorted(layers, key=lambda name: layers[name]["row"]):
        key = name.split("/")[0]
        if key not in keys:
            keys.append(key)
    for key in keys:
        c = layers[key + "/C"]
        title, why = c["label"].split("|")[:2]
        bus = bus_times(c)
        cpp = layers.get(key + "/C++")
        cpp_twin = "raw"
        for candidate in ("raw_cpp", "raw_object"):
            if key + "/" + candidate in layers:
                cpp_twin = candidate
        made = [(int(c["calls"]), int(c["minimum_calls"]))]
        calls = "%d (fewest %d: %s)" % (made[0][0], made[0][1], why)
        if cpp is not None:
            made.append((int(cpp["calls"]), int(cpp["minimum_calls"])))
            cpp_why = cpp["label"].split("|")[2]
            if made[1] != made[0]:
                calls = "C %d, C++ %d (fewest %d: %s; C++ %d: %s)" % (
                    made[0][0], made[1][0], made[0][1], why, made[1][1], cpp_why)
        over = max(count - fewest for count, fewest in made)
        targets = ["✓ the fewest calls" if over <= 0 else
                   "✗ %d calls more than the fewest" % over]
        orvelpy, pure, python_targets, python_calls_text = python_cells(python, key)
        if python_calls_text:
            calls += "; in Python: " + python_calls_text
        rows.append([title,
                     ", ".join("%s %s" % (label, duration(ns)) for label, ns in bus) or "none",
                     calls,
                     layer_cell(layers, key, "C", "raw", bus),
                     layer_cell(layers, key, "C++", cpp_twin, bus),
                     orvelpy, pure, "; ".join(targets + python_targets)])
    return rows


def simulator_rows(simulator, simulator_runs):
    def ns(name):
        return simulator[name]["ns"]

    plain = ns("BM_Plain<IoctlCall>")
    rows = [["simulator: plain ioctl (FIONREAD on a pipe), the yardstick", duration(plain), ""]]
    for name, what in (("BM_SimulatedSpiMessage", "simulated SPI message (16 bytes)"),
                       ("BM_SimulatedSmbusTransfer", "simulated SMBus block read (32 bytes)")):
        ratio = ns(name) / plain
        rows.append(["simulator: " + what, "%s (%s the plain ioctl)" % (duration(ns(name)), times(ratio)),
                     "%s within 3× of a plain ioctl" % ("✓" if ratio <= 3 else "✗")])
    for call, what in (("IoctlCall", "ioctl passed through (FIONREAD on a pipe)"),
                       ("PipeCall", "pipe write and read passed through"),
                       ("ClockCall", "CLOCK_MONOTONIC read passed through")):
        name = "BM_PassedThrough<%s>" % call
        passed, without = ns(name), ns("BM_Plain<%s>" % call)
        entry = passed / simulator[name]["direct_low_ns"] - 1
        over = passed / without - 1
        rows.append(["simulator: " + what + ", GPIO registers mapped",
                     "%s (%+.2g %% on %s without a simulation; the entry point %+.2g %%)" % (
                         duration(passed), 100 * over, duration(without), 100 * entry),
                     "%s within 5 %% of the call without the simulator" %
                     ("✓" if over <= 0.05 else "✗")])
    # The busiest of the idle repetitions.
    idle = max(run["core_percent"] for run in simulator_runs["BM_IdleCpu/iterations:1/real_time"])
    rows.append(["simulator: idle process, GPIO registers mapped",
                 "%.2g %% of a core" % idle,
                 "%s no simulator thread awake without a pending event" %
                 ("✓" if idle < 0.5 else "✗")])
    log = simulator["BM_FullLogMemory/iterations:1"]
    rows.append(["simulator: transaction log at its bound",
                 "%d entries, %.3g MB" % (log["entries"], log["log_MB"]),
                 "✓ bounded by a setting (ORVELSIM_LOG_LIMIT, OrvelSimLogSetLimit)"])
    return rows


def shared_rows(simulator, shared):
    """A transfer on the shared Pi: the client's request, the server's call, the answer."""
    rows = []
    for name, what in (("BM_SimulatedSpiMessage", "SPI message (16 bytes)"),
                       ("BM_SimulatedSmbusTransfer", "SMBus block read (32 bytes)")):
        own, served = simulator[name]["ns"], shared[name]["ns"]
        rows.append(["shared Pi: simulated " + what,
                     "%s (%s the per-process Pi's %s)" % (duration(served),
                                                          times(served / own), duration(own)),
                     "a round trip to the server per transfer (the per-process Pi is the "
                     "default for tests)"])
    return rows


def stack_rows(stack):
    """[(what, figure, target)] of bench_stack: each job's cost per board on 48 boards
    against 8."""
    jobs = (("BM_StackSpiMessage", "a simulated SPI message (3 bytes) among the boards",
             "per message"),
            ("BM_StackScan", "orvel scan of every adapter", "per board"),
            ("BM_StackConstruct", "building every board's object", "per board"),
            ("BM_StackRead", "reading every board once", "per board"))
    rows = []
    for name, what, unit in jobs:
        few = stack["%s/boards:8" % name]["ns"]
        many = stack["%s/boards:48" % name]["ns"]
        growth = many / few
        rows.append(["stack of 48 boards (six adapters of eight) against one adapter's 8: " + what,
                     "%s %s on 48 boards, %s on 8 (%.2f×)" % (duration(many), unit,
                                                            duration(few), growth),
                     "%s flat: at most %d %% more %s on 48 boards" % (
                         "✓" if growth <= FLAT_LIMIT else "✗", round(100 * (FLAT_LIMIT - 1)),
                         unit)])
    return rows


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main(simulator_path, layers_path, python_path, stack_path, shared_path=None):
    simulator = least_times(simulator_path)
    layers = least_times(layers_path)
    with open(python_path) as results:
        python = json.load(results)
    header = ["operation", "bus time on a Pi", "system calls", "C", "C++", "OrvelPy",
              "pure Python", "targets"]
    rows = operation_rows(layers, python)
    shared = shared_rows(simulator, least_times(shared_path)) if shared_path else []
    for what, figure, target in (simulator_rows(simulator, repetitions(simulator_path)) +
                                 shared + stack_rows(least_times(stack_path))):
        rows.append([what, "", "", figure, "", "", "", target])
    print(markdown(header, rows))
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
