"""cmake --install into a scratch prefix: the files a user gets, and programs built against
them with pkg-config and with find_package, run on the installed simulated Pi; the
installed orvelsim command runs on its own prefix's simulator; the Python examples
type-check against the installed stubs."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

from conftest import (BUILD_DIR, CMAKE, LIBRARY_HEADERS, OBJECT_LAYER_HEADERS, SOURCE_DIR,
                      VERSION, assert_reads_default_inputs, requires_python_module, requires_tool,
                      run, simulated_pi)


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    """The build installed into a fresh prefix, one that the build was not configured for."""
    prefix = tmp_path_factory.mktemp("prefix")
    run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix])
    return prefix


@pytest.fixture(scope="module")
def site_packages(prefix):
    """Where a Python module under the prefix belongs: the standard layout for a prefix
    of one's own, the directory that goes on PYTHONPATH."""
    return Path(sysconfig.get_path("platlib", "posix_prefix",
                                   vars={"base": str(prefix), "platbase": str(prefix)}))


@pytest.fixture
def on_simulated_pi(prefix):
    """The environment of a program on the installed simulator's default stack."""
    return simulated_pi(prefix / "lib/orvelsim/libOrvelSim.so",
                        prefix / "share/orvelsim/scenarios/default.json")


def test_installs_the_library_headers_and_package_files(prefix):
    include = prefix / "include/orvelpi"
    assert sorted(path.name for path in include.glob("*.h")) == sorted(
        LIBRARY_HEADERS + ["OrvelSim.h"])
    assert sorted(path.name for path in include.glob("*.hpp")) == OBJECT_LAYER_HEADERS
    for name in ["lib/libOrvelPiStaticLib.a", "lib/pkgconfig/orvelpi.pc",
                 "lib/cmake/OrvelPi/OrvelPiConfig.cmake",
                 "lib/cmake/OrvelPi/OrvelPiConfigVersion.cmake",
                 "lib/orvelsim/libOrvelSim.so", "share/orvelsim/scenarios/default.json"]:
        assert (prefix / name).is_file(), name


def outside_environment():
    """The environment of a user's shell: nothing of the simulator or the build in it."""
    return {name: value for name, value in os.environ.items()
            if name not in ("LD_PRELOAD", "PYTHONPATH") and not name.startswith("ORVELSIM")}


def test_installs_the_orvelsim_command_its_server_and_manual_page(prefix):
    for name in ["bin/orvelsim", "lib/orvelsim/orvelsimd"]:
        assert os.access(prefix / name, os.X_OK), name
    page = run(["man", "-l", prefix / "share/man/man1/orvelsim.1.gz"],
               env=dict(outside_environment(), MANWIDTH="80"))
    assert "orvelsim - runs programs on the simulated Raspberry Pi" in re.sub(r".\x08", "", page)


def test_installed_orvelsim_finds_its_own_prefixs_files(prefix, tmp_path):
    """From a copy of the prefix elsewhere: what it finds is under that copy, not under
    the prefix installed into nor in the build."""
    moved = tmp_path / "moved"
    shutil.copytree(prefix, moved, symlinks=True)
    script = ("import orvelsim, runpy, sys; sys.argv = [%r]; "
              "orvelsim.main = lambda: print(orvelsim.library_path(), orvelsim.server_path(), "
              "orvelsim.default_scenario()) or 0; runpy.run_path(sys.argv[0])"
              % str(moved / "bin/orvelsim"))
    environment = dict(outside_environment(), PYTHONPATH=str(
        moved / Path(sysconfig.get_path("platlib", "posix_prefix", vars={
            "base": str(prefix), "platbase": str(prefix)})).relative_to(prefix)))
    found = run([sys.executable, "-c", script], env=environment, cwd=tmp_path).split()
    assert found == [str(moved / "lib/orvelsim/libOrvelSim.so"),
                     str(moved / "lib/orvelsim/orvelsimd"),
                     str(moved / "share/orvelsim/scenarios/default.json")]


@requires_python_module
def test_installed_orvelsim_runs_an_example_on_the_default_stack(prefix, tmp_path):
    """orvelsim -- COMMAND from the prefix, in a shell with nothing of the simulator set:
    the program meets the default stack, and Python finds OrvelPy in the prefix."""
    command = prefix / "bin/orvelsim"
    output = run([command, "--", "python3", SOURCE_DIR / "examples/ain8_aout2.py"],
                 env=outside_environment(), cwd=tmp_path)
    assert_reads_default_inputs(output)


def test_pkg_config_program_runs_on_the_simulated_pi(prefix, on_simulated_pi, tmp_path):
    lookup = dict(os.environ, PKG_CONFIG_LIBDIR=str(prefix / "lib/pkgconfig"))
    assert run(["pkg-config", "--modversion", "orvelpi"], env=lookup).strip() == VERSION
    flags = run(["pkg-config", "--cflags", "--libs", "orvelpi"], env=lookup).split()
    program = tmp_path / "ain8_aout2"
    run([os.environ["ORVEL_C_COMPILER"], "-std=c11", "-Wall", "-Werror",
         SOURCE_DIR / "examples/ain8_aout2.c", "-o", program] + flags)
    assert_reads_default_inputs(run([program], env=on_simulated_pi))


def test_find_package_project_runs_on_the_simulated_pi(prefix, on_simulated_pi, tmp_path):
    build = tmp_path / "build"
    run([CMAKE, "-S", Path(__file__).parent / "consumer", "-B", build,
         "-DCMAKE_PREFIX_PATH=%s" % prefix,
         "-DCMAKE_CXX_COMPILER=%s" % os.environ["ORVEL_CXX_COMPILER"],
         "-DPROGRAM_SOURCE=%s" % (SOURCE_DIR / "examples/ain8_aout2.cpp")])
    cache = (build / "CMakeCache.txt").read_text()
    assert "OrvelPi_DIR:PATH=%s" % (prefix / "lib/cmake/OrvelPi") in cache
    run([CMAKE, "--build", build])
    assert_reads_default_inputs(run([build / "program"], env=on_simulated_pi))


@requires_python_module
def test_installed_module_imports_from_the_prefix(prefix, site_packages, on_simulated_pi):
    """The module and orvelsim.py come from the prefix, and orvelsim drives the installed
    simulator that the module's board talks to."""
    script = """
import OrvelPy, orvelsim
print(OrvelPy.__file__)
print(orvelsim.__file__)
board = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0)
assert board.GetCalibrations() == 0
transfers = orvelsim.Simulator().log(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER)
print(sorted({transfer.address for transfer in transfers}))
"""
    environment = dict(on_simulated_pi, PYTHONPATH=str(site_packages))
    output = run([sys.executable, "-c", script], env=environment, cwd=prefix).splitlines()
    assert output == [str(site_packages / ("OrvelPy" + sysconfig.get_config_var("EXT_SUFFIX"))),
                      str(site_packages / "orvelsim.py"), "[32]"]
    assert (site_packages / "OrvelPy-stubs/__init__.pyi").is_file(), "the stubs beside it"


@requires_python_module
def test_installed_module_tells_its_version_and_metadata(prefix, site_packages):
    script = "import importlib.metadata, OrvelPy; " \
             "print(OrvelPy.__version__, importlib.metadata.version('OrvelPy'))"
    environment = dict(os.environ, PYTHONPATH=str(site_packages))
    assert run([sys.executable, "-c", script], env=environment, cwd=prefix).split() == \
        [VERSION, VERSION]


def mypy(site_packages, *arguments):
    """Debian's mypy on ARGUMENTS, finding the installed packages where the interpreter
    finds them (PYTHONPATH), with no configuration of its own and no cache."""
    environment = dict(os.environ, PYTHONPATH=str(site_packages))
    return subprocess.run(["mypy", "--no-incremental", "--cache-dir", os.devnull,
                           "--python-executable", sys.executable, *arguments],
                          capture_output=True, text=True, env=environment, cwd=SOURCE_DIR)


@requires_python_module
def test_the_python_examples_and_readme_snippets_type_check(site_packages, tmp_path):
    """mypy with its defaults on the examples, and on the README's snippets, whose lines
    (module-level code) it checks in full: the idioms they show type-check against the
    stubs. orvelsim, the simulator's module, carries no type information."""
    configuration = tmp_path / "mypy.ini"
    configuration.write_text("[mypy]\n\n[mypy-orvelsim]\nignore_missing_imports = True\n")
    snippets = re.findall(r"^```python\n(.*?)^```$", (SOURCE_DIR / "README.md").read_text(),
                          re.M | re.S)
    for number, snippet in enumerate(snippets):
        (tmp_path / ("readme_snippet_%d.py" % number)).write_text(snippet)
    sources = sorted(str(path) for path in (SOURCE_DIR / "examples").glob("*.py")) + \
        sorted(str(path) for path in tmp_path.glob("readme_snippet_*.py"))
    checked = mypy(site_packages, "--config-file", configuration, *sources)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    # The stubs are what mypy read: a call that they refuse is an error, and the only one.
    refused = mypy(site_packages, "-c", "import OrvelPy\n"
                   "board = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0)\n"
                   "result, codes, volts = board.GetValues()\n"
                   "board.GetValue('0')\n")
    assert re.findall(r"error: (.*)  \[", refused.stdout) == [
        'Argument 1 to "GetValue" of "PyOrvelBoardAin8Aout2" has incompatible type "str"; '
        'expected "int"'], refused.stdout


@requires_tool
def test_installs_the_orvel_program_its_manual_page_and_completion(prefix):
    assert run([prefix / "bin/orvel", "--help"]).strip()
    page = run(["man", "-l", prefix / "share/man/man1/orvel.1.gz"],
               env=dict(os.environ, MANWIDTH="80"))
    assert "orvel - inspect, set up and update the boards" in re.sub(r".\x08", "", page)
    assert (prefix / "share/bash-completion/completions/orvel").is_file()

