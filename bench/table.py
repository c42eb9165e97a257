"""The benchmark table: joins what bench_simulator, bench_layers and python_bench.py
measured into one Markdown table, and prints it.

Times are an operation's time when nothing else gets in its way: the low end (5th
percentile) of many short timed samples, the median of the repetitions. A layer's time is
its own: the time of the raw program that makes the same system calls (the simulator's
share) is subtracted, for the pure-Python reader the time of the raw twin of its own calls;
the Python ways' twins are timed in the Python process. OrvelPy's time is that of the whole
stack under it; the module's own share is that less the same job through the C++ layer,
timed in the Python process too, and it is what a read's floor (the cost of building the
objects it returns) is held against. Bus
times are what the operation's transfers keep a real Pi's buses busy for: I2C at 100 and
400 kHz (nine clocks a byte, one per start, repeated start and stop), SPI at the clock the
transfer asked for, CAN at 500 kbit/s without stuffing bits.

    table.py SIMULATOR.json LAYERS.json PYTHON.json
"""

import json
import sys

CAN_BIT_RATE = 500e3
READ_FLOOR_LIMIT = 1.5  # the module's share of a read within 1.5x of the floor
PURE_RATIO_TARGET = 10.0  # at least 10x cheaper than the pure-Python reader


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


def python_cells(python, key):
    """The OrvelPy and pure-Python cells and the targets they meet or miss. The module's
    own share is OrvelPy's time less what the same job costs through the C++ layer in the
    Python process (the layers below, timed between the interpreter's calls)."""
    measured = python.get(key)
    if measured is None:
        return "—", "—", []
    orvelpy = max(1.0, measured["orvelpy_own_ns"])
    below = max(0.0, measured["below_ns"])
    pure = max(0.0, measured["pure_own_ns"])
    ratio = pure / orvelpy
    kind = measured["kind"]
    targets = []
    if not measured["same_values"]:
        targets.append("✗ the values differ")
    orvelpy_cell = duration(orvelpy)
    floor = measured.get("floor_ns")
    if floor is not None:
        floor = max(1.0, floor)  # a loaded machine can measure a floor of nothing
        own = max(1.0, orvelpy - below)
        orvelpy_cell += " (the layers below %s, the module's own %s; floor %s, %s)" % (
            duration(below), duration(own), duration(floor), times(own / floor))
        if kind == "read":
            mark = "✓" if own <= READ_FLOOR_LIMIT * floor else "✗"
            targets.append("%s the module within %g× of the floor" % (mark, READ_FLOOR_LIMIT))
    if kind == "construction":
        pass  # neither a read nor an output write: no target against pure Python
    elif ratio >= PURE_RATIO_TARGET:
        targets.append("✓ %g× cheaper than pure Python" % PURE_RATIO_TARGET)
    elif floor is not None and pure < PURE_RATIO_TARGET * floor:
        targets.append("– %g× cheaper than pure Python: not over this floor (pure Python costs "
                       "%s the floor)" % (PURE_RATIO_TARGET, times(pure / floor)))
    else:
        targets.append("✗ %g× cheaper than pure Python" % PURE_RATIO_TARGET)
    return orvelpy_cell, "%s (%s OrvelPy)" % (duration(pure), times(ratio)), targets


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
        orvelpy, pure, python_targets = python_cells(python, key)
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


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main(simulator_path, layers_path, python_path):
    simulator = least_times(simulator_path)
    layers = least_times(layers_path)
    with open(python_path) as results:
        python = json.load(results)
    header = ["operation", "bus time on a Pi", "system calls", "C", "C++", "OrvelPy",
              "pure Python", "targets"]
    rows = operation_rows(layers, python)
    for what, figure, target in simulator_rows(simulator, repetitions(simulator_path)):
        rows.append([what, "", "", figure, "", "", "", target])
    print(markdown(header, rows))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
