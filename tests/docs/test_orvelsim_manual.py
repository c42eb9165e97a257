"""orvelsim's manual page, as the build generates it from the command's argument parser:
it renders without a warning, and every option that `orvelsim --help` and each command's
--help show is on it, under the program or under that command."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest
from manual_pages import assert_lint_clean, rendered

BUILD_DIR = Path(os.environ["ORVEL_BUILD_DIR"])
ORVELSIM = BUILD_DIR / "python/orvelsim.py"
PAGE = BUILD_DIR / "share/man/man1/orvelsim.1"


def help_of(*command):
    return subprocess.run([sys.executable, ORVELSIM, *command, "--help"], capture_output=True,
                          text=True, check=True).stdout


def options(help_text):
    """The options (-q, --socket) that a --help text lists."""
    listed = help_text.split("options:\n", 1)[1]
    return re.findall(r"(?:^  |, )(--?[\w-]+)", listed, re.M)


def commands():
    """The commands that `orvelsim --help` lists under their {a,b,c} heading."""
    listed = re.search(r"^  \{[\w,]+\}\n((?:    .*\n)+)", help_of(), re.M).group(1)
    return re.findall(r"^    (\S+)", listed, re.M)


def shown(option, text):
    """Whether TEXT, a part of the rendered page, has OPTION as an entry's tag."""
    return re.search(r"^       (?:-\w, )?%s\b" % re.escape(option), text, re.M) is not None


@pytest.fixture(scope="module")
def page():
    return rendered(PAGE)


def test_the_page_renders_without_warnings():
    assert_lint_clean(PAGE)


def test_the_page_has_the_programs_options_and_each_commands(page):
    assert "\nNAME\n       orvelsim - runs programs on the simulated Raspberry Pi\n" in page
    program, commands_part = page.split("\nCOMMANDS\n", 1)
    for option in options(help_of()):
        assert shown(option, program), option
    sections = re.split(r"^   (\S+)\n", commands_part, flags=re.M)
    described = dict(zip(sections[1::2], sections[2::2]))
    assert list(described) == commands() and commands()
    for command, text in described.items():
        listed = options(help_of(command))
        assert listed, command
        for option in listed:
            assert shown(option, text), (command, option)
