"""`./run sim`, run on the build as it is: a Python interpreter finds the OrvelPy module
built for it (the Python 3.9 build for python3.9), one without a module is named in a
plain note and the program still runs, and a command that does not exist is refused
with the shell's 127."""

import os
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(os.environ["ORVEL_SOURCE_DIR"])
BUILD = ROOT / "build"


def run_sim(*command, path=None):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LD_PRELOAD", "PYTHONPATH") and not name.startswith("ORVELSIM")}
    environment["ORVEL_SIM_AS_BUILT"] = "1"
    if path is not None:
        environment["PATH"] = "%s:%s" % (path, environment["PATH"])
    return subprocess.run([str(ROOT / "run"), "sim", "--", *command], capture_output=True,
                          text=True, env=environment, cwd=ROOT)


@pytest.mark.skipif(not list((BUILD / "python39").glob("OrvelPy*.so")),
                    reason="no Python 3.9 build of OrvelPy")
def test_python39_imports_its_own_build_of_the_module():
    completed = run_sim("python3.9", "-c", "import sys, OrvelPy; print(sys.version_info[:2], "
                        "OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0).GetConstructResult())")
    assert (completed.returncode, completed.stdout, completed.stderr) == (0, "(3, 9) 0\n", "")


def test_python3_runs_the_interpreter_with_the_module():
    completed = run_sim("python3", "-c", "import OrvelPy; print(OrvelPy.__file__)")
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.startswith(str(BUILD / "python" / "OrvelPy.")), completed.stdout


def test_an_interpreter_without_the_module_is_named_and_still_runs(tmp_path):
    # An interpreter that ignores PYTHONPATH finds no OrvelPy, as one of another version.
    fake = tmp_path / "python3.99"
    fake.write_text('#!/bin/sh\nexec /usr/bin/python3 -I "$@"\n')
    fake.chmod(0o755)
    completed = run_sim("python3.99", "-c", "print('ran')", path=tmp_path)
    assert (completed.returncode, completed.stdout) == (0, "ran\n")
    assert re.fullmatch(r"run: sim: python3\.99 has no OrvelPy module of this build, which has "
                        r"one for /\S+ \(Python 3\.\d+\)( and /\S+ \(Python 3\.9\))?\n",
                        completed.stderr), completed.stderr


def test_a_command_that_does_not_exist_gives_127():
    completed = run_sim("no-such-program-here")
    assert (completed.returncode, completed.stderr) == (
        127, "orvelsim: no-such-program-here: command not found\n")


def test_the_builds_programs_are_found_by_name():
    completed = run_sim("orvel", "scan")
    assert completed.returncode == 0, completed.stderr
    assert "AIN8-AOUT2" in completed.stdout
