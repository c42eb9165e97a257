"""The user guides in docs/: the code they quote is the examples' own, line for line (the
examples run in the tests, so the guides show code that works), their links lead to files
of the tree, each example quoted comes with the command that runs it on the simulated Pi,
and the README links every guide."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
GUIDES = sorted(path for path in (ROOT / "docs").glob("*.md") if path.name != "reference.md")
# A quotation: a fenced block whose info string names the file it comes from.
QUOTE = re.compile(r"^```\w+ (\S+)\n(.*?)^```$", re.M | re.S)
LINK = re.compile(r"\]\(([^)#]+)(?:#[^)]*)?\)")
RUN_COMMAND = re.compile(r"`\./run sim (?:--scenario \S+ )?-- (python3 (examples/\S+\.py)|build/bin/(\w+))")
# The examples' programs in build/bin: add_executable(NAME FILE) of examples/CMakeLists.txt,
# and its loop that makes BOARD_c and BOARD_cpp of each BOARD.c and BOARD.cpp.
EXAMPLES_CMAKE = (ROOT / "examples/CMakeLists.txt").read_text()
EXAMPLE_PROGRAMS = dict((source, name) for name, source in
                        re.findall(r"add_executable\((\w+) (\w+\.c(?:pp)?)\)", EXAMPLES_CMAKE))
for board in re.search(r"foreach\(board ([\w ]+)\)", EXAMPLES_CMAKE).group(1).split():
    EXAMPLE_PROGRAMS.update({board + ".c": board + "_c", board + ".cpp": board + "_cpp"})


def runs(block):
    """The block's runs of consecutive lines, split at the lines holding only '...'."""
    parts = [[]]
    for line in block.rstrip("\n").split("\n"):
        if line == "...":
            parts.append([])
        else:
            parts[-1].append(line)
    return parts


def quoted_in_order(lines, parts):
    """Whether every run appears in `lines` as consecutive lines, each after the last."""
    start = 0
    for part in parts:
        found = next((i for i in range(start, len(lines) - len(part) + 1)
                      if lines[i:i + len(part)] == part), None)
        if found is None:
            return False
        start = found + len(part)
    return True


@pytest.mark.parametrize("guide", GUIDES, ids=lambda path: path.name)
def test_the_guide_quotes_its_examples_line_for_line(guide):
    quotations = QUOTE.findall(guide.read_text())
    assert quotations, "a guide shows its examples"
    for source, block in quotations:
        assert source.startswith("examples/") and (ROOT / source).is_file(), source
        parts = runs(block)
        assert all(parts), (source, "a quotation holds lines")
        assert quoted_in_order((ROOT / source).read_text().split("\n"), parts), source


@pytest.mark.parametrize("guide", GUIDES, ids=lambda path: path.name)
def test_the_guide_says_how_to_run_each_example_it_quotes(guide):
    text = guide.read_text()
    commands = RUN_COMMAND.findall(text)
    scripts = {script for _, script, _ in commands if script}
    programs = {program for _, _, program in commands if program}
    for source, _ in QUOTE.findall(text):
        if source.endswith(".py"):
            assert source in scripts, source
        elif source.endswith((".c", ".cpp")):
            assert EXAMPLE_PROGRAMS[Path(source).name] in programs, source


@pytest.mark.parametrize("guide", GUIDES, ids=lambda path: path.name)
def test_the_guide_links_only_to_files_of_the_tree(guide):
    for target in LINK.findall(guide.read_text()):
        if "://" not in target:
            assert (guide.parent / target).exists(), target


def test_the_readme_links_every_guide():
    readme = (ROOT / "README.md").read_text()
    assert GUIDES
    for guide in GUIDES:
        assert "(docs/%s)" % guide.name in readme, guide.name
