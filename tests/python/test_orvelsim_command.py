"""The orvelsim command as a user runs it (what ./run sim runs too): a command on a Pi of
its own in each process or on one shared Pi, its exit status passed on, and a shared Pi
started, joined and stopped from the command line."""

import os
import subprocess
import sys

import pytest

import orvelsim

from board_classes import DEFAULT_SCENARIO

BIN = os.path.realpath(os.path.join(os.path.dirname(orvelsim.library_path()), os.pardir, "bin"))
PATIENCE = 60


def user_environment(**variables):
    """A shell of the user's, nothing preloaded, with `variables` set."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LD_PRELOAD", "ORVELSIM_SHARED", "ORVELSIM_SCENARIO")}
    environment["PATH"] = BIN + os.pathsep + environment.get("PATH", "")
    environment.update(variables)
    return environment


def orvelsim_command(*arguments, **variables):
    """`python3 -m orvelsim ARGUMENTS` from a shell of the user's."""
    return subprocess.run([sys.executable, "-m", "orvelsim", *arguments],
                          env=user_environment(**variables), capture_output=True, text=True,
                          timeout=PATIENCE)


# A register written by one program and read by the next: kept on the shared Pi, the
# board's power-on value on a Pi of each process's own.
@pytest.mark.parametrize("mode, read_back", [((), "0x00"), (("--shared",), "0x02")])
def test_a_command_runs_on_the_pi_of_its_mode(mode, read_back):
    finished = orvelsim_command(*mode, "--scenario", DEFAULT_SCENARIO, "--", "bash", "-c",
                                "i2cset -y 1 0x20 35 2 && i2cget -y 1 0x20 35")
    assert (finished.returncode, finished.stdout.strip()) == (0, read_back), finished.stderr


@pytest.mark.parametrize("mode", [(), ("--shared",)])
@pytest.mark.parametrize("command, status, message", [
    (["orvel-no-such-program"], 127, "orvelsim: orvel-no-such-program: command not found"),
    (["bash", "-c", "exit 3"], 3, ""),
    (["bash", "-c", "kill -TERM $$"], 128 + 15, ""),
])
def test_the_exit_status_is_the_commands_as_a_shell_reports_it(mode, command, status, message):
    finished = orvelsim_command(*mode, "--", *command)
    assert (finished.returncode, finished.stderr.strip()) == (status, message)


def test_a_shared_pi_started_is_joined_shown_and_stopped(tmp_path):
    socket = str(tmp_path / "run" / "pi")
    started = orvelsim_command("start", "--socket", socket, "--scenario", DEFAULT_SCENARIO)
    try:
        assert started.returncode == 0, started.stderr
        exports = dict(line[len("export "):].split("=", 1)
                       for line in started.stdout.splitlines())
        assert exports["ORVELSIM_SHARED"] == socket
        assert exports["LD_PRELOAD"].endswith("/libOrvelSim.so")
        # A second terminal's start joins it; a scenario for it is refused.
        assert orvelsim_command("start", "--socket", socket, "-q").stdout == started.stdout
        assert orvelsim_command("start", "--socket", socket, "--scenario",
                                DEFAULT_SCENARIO).returncode == 1
        written = subprocess.run(["orvel", "write", "0x24", "1", "1"], timeout=PATIENCE,
                                 env=user_environment(**exports))
        assert written.returncode == 0
        # status finds the shared Pi the environment names.
        status = orvelsim_command("status", ORVELSIM_SHARED=socket)
        assert status.returncode == 0, status.stderr
        assert "adapter 1, 0x24  LOGIC16-24V" in status.stdout
        assert "<Transaction close /dev/" in status.stdout.split("log:")[1]
    finally:
        stopped = orvelsim_command("stop", "--socket", socket)
    assert stopped.returncode == 0
    assert orvelsim_command("status", "--socket", socket).returncode == 1
    assert orvelsim_command("stop", "--socket", socket).stderr.strip() == \
        "orvelsim: no shared Pi runs at " + socket


@pytest.mark.parametrize("arguments", [[], ["--"], ["start", "--", "true"],
                                       ["--shared", "status"]])
def test_a_command_line_that_says_nothing_to_do_is_refused(arguments):
    finished = orvelsim_command(*arguments)
    assert finished.returncode == 2 and "orvelsim: error:" in finished.stderr
