"""pip install of a source tree into a fresh virtual environment, with Debian's setuptools
as the build backend and nothing downloaded."""

import os
import shutil
import subprocess
import sys
import sysconfig

from conftest import (BUILD_DIR, DEFAULT_SCENARIO, SOURCE_DIR, VERSION, requires_python_module,
                      run, simulated_pi)

pytestmark = requires_python_module


def copy_source_tree(destination):
    """The tree as a fresh clone has it: no build directories, no repository."""
    shutil.copytree(SOURCE_DIR, destination, ignore=shutil.ignore_patterns(
        ".git", "build", "build-*", "__pycache__", ".pytest_cache"))


def isolated_from_pip_configuration():
    """pip sees no configuration of this machine or user: what it does comes from the
    command line alone."""
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("PIP_")}
    environment.update(PIP_CONFIG_FILE=os.devnull, PIP_NO_INPUT="1",
                       PIP_DISABLE_PIP_VERSION_CHECK="1")
    environment.pop("PYTHONPATH", None)
    return environment


def test_pip_builds_and_installs_the_module_and_orvelsim_into_a_venv(tmp_path):
    source = tmp_path / "source"
    copy_source_tree(source)
    venv = tmp_path / "venv"
    # The build backend lives in Debian's site-packages, so the venv sees them.
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin/python"
    environment = isolated_from_pip_configuration()
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
        env=environment, cwd=tmp_path)
    assert not (source / "OrvelPy.egg-info").exists(), "setuptools wrote into the tree's root"

    script = """
import importlib.metadata, OrvelPy, orvelsim
print(OrvelPy.__file__)
print(importlib.metadata.version("OrvelPy"))
print(OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0).GetCalibrations())
print(orvelsim.__file__)
print(len(orvelsim.Simulator().log(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER)) > 0)
"""
    on_simulated_pi = simulated_pi(BUILD_DIR / "lib/libOrvelSim.so", DEFAULT_SCENARIO)
    output = run([python, "-c", script], env=on_simulated_pi, cwd=tmp_path).splitlines()
    site_packages = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                        cwd=tmp_path).strip()
    assert output == [os.path.join(site_packages,
                                   "OrvelPy" + sysconfig.get_config_var("EXT_SUFFIX")),
                      VERSION, "0", os.path.join(site_packages, "orvelsim.py"), "True"]
    assert os.path.isfile(os.path.join(site_packages, "OrvelPy-stubs", "__init__.pyi")), \
        "the stubs beside the module"
    # mypy, run for the environment's interpreter, finds them there (PEP 561).
    checked = subprocess.run(
        ["mypy", "--no-incremental", "--cache-dir", os.devnull, "--python-executable", python,
         "-c", "import OrvelPy\nOrvelPy.PyOrvelBoardProbe8(1, 0x21, 1).GetValue('0')\n"],
        capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert 'incompatible type "str"; expected "int"' in checked.stdout, checked.stdout
