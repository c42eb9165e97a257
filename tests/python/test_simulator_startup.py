"""A program started with the simulator preloaded: without a scenario, the first call that
a simulated Pi would have answered says once, on standard error, how to give one; a
program that touches no simulated node, or that has a scenario, hears nothing of it."""

import os
import subprocess
import sys

import pytest

from conftest import DEFAULT_SCENARIO

OPENS_DEVICES = """
import os
for path in ("/etc/hostname", "/dev/i2c-1", "/dev/spidev0.0", "/dev/i2c-1"):
    try:
        os.close(os.open(path, os.O_RDONLY))
    except OSError:
        pass
print("done")
"""
STARTS_ITS_OWN = "import orvelsim; orvelsim.Simulator().start(%r)\n" % DEFAULT_SCENARIO \
    + OPENS_DEVICES
TOUCHES_NOTHING = "import os; os.close(os.open('/etc/hostname', os.O_RDONLY)); print('done')"
HINT = ("orvelsim: /dev/i2c-1 goes to this machine, not to a simulated Pi: the simulator is "
        "preloaded, but no scenario was given. Name one with ORVELSIM_SCENARIO=FILE.json, or "
        "run the program with `orvelsim -- COMMAND ...` (the default stack of boards).\n")


@pytest.mark.parametrize("program, scenario, stderr", [
    (OPENS_DEVICES, None, HINT),
    (TOUCHES_NOTHING, None, ""),
    (OPENS_DEVICES, DEFAULT_SCENARIO, ""),
    (STARTS_ITS_OWN, None, ""),
], ids=["no-scenario", "no-node-touched", "scenario-given", "starts-its-own"])
def test_a_program_without_a_scenario_is_told_once_how_to_give_one(program, scenario, stderr):
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("ORVELSIM")}
    assert "libOrvelSim.so" in environment["LD_PRELOAD"]
    if scenario is not None:
        environment["ORVELSIM_SCENARIO"] = scenario
    completed = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                               env=environment)
    assert (completed.returncode, completed.stdout, completed.stderr) == (0, "done\n", stderr)
