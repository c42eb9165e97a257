"""orvel's manual page and bash completion, as the build generates them from its command
line: the page renders without a warning and names every command that `orvel --help`
lists, with their options (each value by its name, never a CLI11 type string), exit
statuses, environment and examples; the completion,
called as bash-completion calls it, offers the commands, options and fixed values."""

import os
import re
import subprocess
from pathlib import Path

import pytest
from manual_pages import assert_lint_clean, rendered

BUILD_DIR = Path(os.environ["ORVEL_BUILD_DIR"])
ORVEL = BUILD_DIR / "bin/orvel"
PAGE = BUILD_DIR / "share/man/man1/orvel.1"
COMPLETION = BUILD_DIR / "share/bash-completion/completions/orvel"
BASH_COMPLETION = Path("/usr/share/bash-completion/bash_completion")


def help_of(*command):
    return subprocess.run([ORVEL, *command, "--help"], capture_output=True, text=True,
                          check=True).stdout


def commands():
    """The commands that `orvel --help` lists."""
    listed = help_of().split("Commands:\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^  (\S+)", listed, re.M)


def long_options(*command):
    return re.findall(r"^  (?:-\w,)?(--[\w-]+)", help_of(*command), re.M)


@pytest.fixture(scope="module")
def page():
    return rendered(PAGE)


def test_the_page_renders_without_warnings():
    assert_lint_clean(PAGE)


def test_the_page_names_every_command_with_its_options(page):
    assert commands(), "orvel --help lists its commands"
    sections = re.split(r"^   (\S+)\n", page.split("\nCOMMANDS\n", 1)[1], flags=re.M)
    described = dict(zip(sections[1::2], sections[2::2]))
    assert list(described) == commands()
    for command in commands():
        assert re.search(r"^ {7}orvel %s\b" % command, page, re.M), command
        missing = [option for option in long_options(command) if option not in described[command]
                   and option != "--help"]
        assert missing == [], command


def test_the_page_names_the_program_options_and_each_value_in_words(page):
    options = page.split("\nOPTIONS\n", 1)[1].split("\nCOMMANDS\n", 1)[0]
    for tag in ["-h, --help", "-V, --version", "-q, --quiet", "--json"]:
        assert re.search(r"^ {7}%s(?:$| )" % re.escape(tag), options, re.M), tag
    assert re.search(r"^ {7}-b, --bus N\n {14}With -a: the board's I2C adapter", page, re.M)
    assert re.search(r"^ {7}orvel program \[OPTIONS\] \[ADDR\] \[IMAGE\]$", page, re.M)
    assert not re.search(r"\b(TEXT|UINT|INT|FLOAT|REQUIRED)\b|:\{", page)


def test_the_page_has_the_exit_statuses_environment_and_examples(page):
    status = page.split("\nEXIT STATUS\n", 1)[1].split("\n\n\n", 1)[0]
    assert re.findall(r"^ {7}(\d) ", status, re.M) == ["0", "1", "2", "3"]
    environment = page.split("\nENVIRONMENT\n", 1)[1]
    assert re.search(r"^ {7}ORVEL_UNLOCK_KEY\n {14}the unlock key when --unlock-key is not given",
                     environment, re.M)
    examples = page.split("\nEXAMPLES\n", 1)[1]
    for command in commands():
        assert re.search(r"^ +orvel %s " % command, examples, re.M), command


def complete(line, directory):
    """What the completion offers for LINE, the cursor at its end, in DIRECTORY (file
    names come from there), as bash-completion calls it: COMP_WORDS, COMP_CWORD,
    COMP_LINE and COMP_POINT set, then the function."""
    script = r'''
source "$1"
source "$2"
COMP_LINE=$3 COMP_POINT=${#3}
read -r -a COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_orvel
printf '%s\n' "${COMPREPLY[@]}"
'''
    completed = subprocess.run(["bash", "-c", script, "bash", BASH_COMPLETION, COMPLETION, line],
                               capture_output=True, text=True, check=True, cwd=directory)
    return completed.stdout.split()


requires_bash_completion = pytest.mark.skipif(not BASH_COMPLETION.exists(),
                                              reason="bash-completion is not installed")


@requires_bash_completion
def test_completion_offers_every_command(tmp_path):
    assert complete("orvel ", tmp_path) == commands()


@requires_bash_completion
@pytest.mark.parametrize("line, offered", [
    ("orvel ca", ["calibration"]),
    ("orvel -", ["-h", "--help", "-V", "--version", "-q", "--quiet", "--json"]),
    ("orvel -q sc", ["scan"]),
    ("orvel calibration 0x20 ", ["show", "set", "default", "default-all"]),
    ("orvel calibration ", []),                       # the board's address comes first: files
    ("orvel read 0x20 --s", ["--spi-bus", "--sensor"]),
    ("orvel program --format ", ["auto", "hex", "bin"]),
    ("orvel program --format=h", ["hex"]),
    ("orvel program -a 0x20 --fo", ["--format", "--force"]),  # -a took its value
    ("orvel program 0x20 --fo", ["--format", "--force"]),
    ("orvel settings 0x20 ", ["ce0", "ce1", "irq", "board-specific", "base-address"]),
    ("orvel --json set", ["settings"]),
    ("orvel settings 0x20 ce0 --", ["--help", "--used", "--polarity", "--ids", "--quiet",
                                    "--json"]),       # with the options of settings
])
def test_completion_offers_what_the_command_line_takes(line, offered, tmp_path):
    assert complete(line, tmp_path) == offered


@requires_bash_completion
def test_completion_offers_every_option_of_each_command(tmp_path):
    for command in commands():
        assert set(long_options(command)) <= set(complete("orvel %s --" % command, tmp_path)), \
            command


@requires_bash_completion
def test_completion_offers_files_for_an_image(tmp_path):
    (tmp_path / "probe8-0204.hex").write_text("")
    assert complete("orvel program -a 0x20 probe8", tmp_path) == ["probe8-0204.hex"]
