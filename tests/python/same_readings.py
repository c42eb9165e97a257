"""Runs one example on the reference simulated Pi and on another, and fails unless it
succeeds on both with the same readings: the same output, apart from the lines that name
the Pi itself (its model, revision code and memory), which differ by design. The output on
the other Pi is printed.

usage: same_readings.py SIMULATOR REFERENCE_SCENARIO SCENARIO -- COMMAND [ARGUMENT ...]
"""

import difflib
import os
import re
import subprocess
import sys

# What identify_stack and pi_facilities print of the Pi: "..., revision code c03111, ...".
PI_LINE = re.compile(r"revision code [0-9a-f]{6}\b")


def run(simulator, scenario, command):
    environment = dict(os.environ, LD_PRELOAD=simulator, ORVELSIM_SCENARIO=scenario)
    finished = subprocess.run(command, env=environment, capture_output=True, text=True,
                              timeout=300)
    if finished.returncode != 0:
        sys.exit("%s failed on %s with status %d:\n%s%s" % (
            " ".join(command), os.path.basename(scenario), finished.returncode,
            finished.stdout, finished.stderr))
    return finished.stdout


def readings(output):
    return [line for line in output.splitlines() if not PI_LINE.search(line)]


def main(arguments):
    if len(arguments) < 5 or arguments[3] != "--":
        sys.exit(__doc__)
    simulator, reference, scenario, command = arguments[0], arguments[1], arguments[2], arguments[4:]
    expected = run(simulator, reference, command)
    output = run(simulator, scenario, command)
    sys.stdout.write(output)
    if readings(output) != readings(expected):
        sys.exit("the readings on %s differ from those on %s:\n%s" % (
            os.path.basename(scenario), os.path.basename(reference), "\n".join(
                difflib.unified_diff(readings(expected), readings(output), lineterm=""))))


if __name__ == "__main__":
    main(sys.argv[1:])
