"""The bound of the simulator's transaction log, as the environment sets it for a program
started on the simulated Pi and as orvelsim changes it."""

import os
import subprocess
import sys
import textwrap

import pytest

from conftest import DEFAULT_SCENARIO

PROGRAM = """
import os
import orvelsim
sim = orvelsim.Simulator()
for _ in range(5):
    os.close(os.open("/proc/cpuinfo", os.O_RDONLY))
print(sim.log_limit, len(sim.log()))
"""


def run_with_log_limit(limit):
    environment = dict(os.environ, ORVELSIM_SCENARIO=os.path.abspath(DEFAULT_SCENARIO),
                       ORVELSIM_LOG_LIMIT=limit)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(PROGRAM)], env=environment,
                          capture_output=True, text=True, timeout=60)


def test_the_environment_sets_the_limit_of_a_started_program():
    finished = run_with_log_limit("4")
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout.split() == ["4", "4"]


@pytest.mark.parametrize("limit", ["many", "-1", "12k"])
def test_a_limit_that_is_no_number_of_entries_stops_the_program(limit):
    finished = run_with_log_limit(limit)
    assert finished.returncode == 2
    assert "ORVELSIM_LOG_LIMIT" in finished.stderr


def test_a_lower_limit_keeps_the_newest_entries(sim):
    limit = sim.log_limit
    try:
        for _ in range(3):
            os.close(os.open("/proc/cpuinfo", os.O_RDONLY))
        newest = sim.log()[-2:]
        sim.log_limit = 2
        assert [t.sequence for t in sim.log()] == [t.sequence for t in newest]
        with pytest.raises(ValueError):
            sim.log_limit = -1
    finally:
        sim.log_limit = limit
