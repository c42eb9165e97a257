"""What the install tests share: the build under test, running commands with their output
shown on failure, and the simulated Pi that the installed programs run on."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ["ORVEL_SOURCE_DIR"])
BUILD_DIR = Path(os.environ["ORVEL_BUILD_DIR"])
VERSION = os.environ["ORVEL_VERSION"]
CMAKE = os.environ["ORVEL_CMAKE"]
WITH_PYTHON = os.environ["ORVEL_WITH_PYTHON"] == "1"
WITH_TOOL = os.environ["ORVEL_WITH_TOOL"] == "1"

LIBRARY_HEADERS = sorted(path.name for path in (SOURCE_DIR / "OrvelLibC/Includes").glob("*.h"))
OBJECT_LAYER_HEADERS = sorted(
    path.name for path in (SOURCE_DIR / "OrvelLibCpp/Includes").glob("*.hpp"))
DEFAULT_SCENARIO = SOURCE_DIR / "OrvelSim/scenarios/default.json"

requires_python_module = pytest.mark.skipif(not WITH_PYTHON, reason="built without OrvelPy")
requires_tool = pytest.mark.skipif(not WITH_TOOL, reason="no orvel program in this build")


def run(command, **options):
    """Runs COMMAND, failing the test with its output when it fails; returns its stdout."""
    completed = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                               **options)
    if completed.returncode != 0:
        pytest.fail("%s exited with %d\n--- stdout\n%s\n--- stderr\n%s" % (
            " ".join(str(part) for part in command), completed.returncode, completed.stdout,
            completed.stderr))
    return completed.stdout


def simulated_pi(simulator_library, scenario, **variables):
    """The environment of a program that runs on the simulated Pi of SCENARIO."""
    environment = dict(os.environ, **variables)
    environment.pop("PYTHONPATH", None)
    environment["LD_PRELOAD"] = str(simulator_library)
    environment["ORVELSIM_SCENARIO"] = str(scenario)
    return environment


def assert_reads_default_inputs(output):
    """OUTPUT is the AIN8-AOUT2 example's table: the default stack's eight input voltages,
    then both outputs set."""
    board = next(board for board in json.loads(DEFAULT_SCENARIO.read_text())["boards"]
                 if board["type"] == "AIN8-AOUT2")
    rows = re.findall(r"^\s*(\d)\s+(-?\d+)\s+(-?\d+\.\d+)$", output, re.M)
    assert [int(row[0]) for row in rows] == list(range(8)), output
    assert [float(row[2]) for row in rows] == pytest.approx(board["inputs"], abs=1e-3)
    assert "output A set to 2.50 V" in output and "output B set to 1.00 V" in output
