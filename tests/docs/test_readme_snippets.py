"""The README's Python snippets run as printed on the simulated default stack, and every
value their comments show is the value the line gives.

A comment that starts with "(" shows the value of its line: what a print prints, what an
assignment assigns, what a call returns. In it a number is the value to the digits shown,
"..." stands for any run of items, a word for any one value, "[codes]" for any list and
"[8 codes]" for a list of eight; text after the closing parenthesis explains it."""

import ast
import io
import re
import tokenize
from pathlib import Path

import pytest

import orvelsim

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_SCENARIO = ROOT / "OrvelSim" / "scenarios" / "default.json"
SNIPPET = re.compile(r"^```python\n(.*?)^```$", re.M | re.S)
TEMPLATE_TOKEN = re.compile(r"\s*([()\[\],]|[^()\[\],]+)")
NUMBER = re.compile(r"-?\d+(?:\.(\d+))?$")
COUNTED = re.compile(r"(\d+) \D+$")
SNIPPETS = SNIPPET.findall((ROOT / "README.md").read_text())


def snippet_name(source):
    """The first class of the module that the snippet creates, or the simulator's module."""
    created = re.search(r"OrvelPy\.(\w+)\(", source)
    return created.group(1) if created else "orvelsim"


def value_comments(source):
    """{line: comment text} of the comments that show their line's value."""
    comments = {}
    for token in tokenize.generate_tokens(io.StringIO(source).readline):
        text = token.string.lstrip("#").strip()
        if token.type == tokenize.COMMENT and text.startswith("("):
            comments[token.start[0]] = text
    return comments


def parse_template(text):
    """The comment as a template: a (closing bracket, [items]) pair for each tuple or
    list, a string for each other item."""
    tokens = [token.strip() for token in TEMPLATE_TOKEN.findall(text) if token.strip()]
    template, _ = parse_sequence(tokens, 1, ")")
    return template


def parse_sequence(tokens, index, closing):
    items = []
    while tokens[index] != closing:
        if tokens[index] in "([":
            item, index = parse_sequence(tokens, index + 1, ")" if tokens[index] == "(" else "]")
        else:
            item, index = tokens[index], index + 1
        items.append(item)
        if tokens[index] == ",":
            index += 1
    return (closing, items), index + 1


def matches(template, value):
    if isinstance(template, str):
        number = NUMBER.match(template)
        if number is None:
            return True  # a word: any one value
        if number.group(1) is None:
            return isinstance(value, int) and value == int(template)
        half_digit = 0.5 * 10 ** -len(number.group(1))
        return isinstance(value, float) and abs(value - float(template)) <= half_digit
    closing, items = template
    if not isinstance(value, tuple if closing == ")" else list):
        return False
    if closing == "]" and len(items) == 1 and isinstance(items[0], str) \
            and not NUMBER.match(items[0]):
        counted = COUNTED.match(items[0])
        return counted is None or len(value) == int(counted.group(1))
    return items_match(items, list(value))


def items_match(items, values):
    if not items:
        return not values
    if items[0] == "...":
        return any(items_match(items[1:], values[skipped:]) for skipped in range(len(values) + 1))
    return bool(values) and matches(items[0], values[0]) and items_match(items[1:], values[1:])


def instrumented(source, lines):
    """The snippet compiled so that the statement of each of `lines` hands its value (for
    a print, the value printed) to __shown__(line, value) on the way."""
    tree = ast.parse(source)
    statements = {statement.lineno: statement for statement in tree.body}
    for line in lines:
        statement = statements.get(line)
        assert isinstance(statement, (ast.Expr, ast.Assign)), \
            "line %d: a value comment belongs to an expression or assignment" % line
        call = statement.value
        if isinstance(call, ast.Call) and getattr(call.func, "id", None) == "print":
            call.args = [shown(line, call.args[0])]
        else:
            statement.value = shown(line, call)
    return compile(ast.fix_missing_locations(tree), "README.md", "exec")


def shown(line, node):
    return ast.Call(ast.Name("__shown__", ast.Load()), [ast.Constant(line), node], [])


@pytest.fixture
def sim(monkeypatch):
    monkeypatch.chdir(ROOT)  # the snippets name the tree's files from its top
    simulator = orvelsim.Simulator()
    simulator.start(str(DEFAULT_SCENARIO))
    # The boards' time moves by the snippet's own sleeps, so that no conversion is missed
    # however slowly the snippet runs.
    simulator.simulate_clock(1000)
    yield simulator
    simulator.stop()


def test_the_readme_has_python_snippets():
    assert len(SNIPPETS) >= 5


@pytest.mark.parametrize("source", SNIPPETS, ids=snippet_name)
def test_the_snippet_gives_what_its_comments_show(source, sim):
    comments = value_comments(source)
    values = {}

    def record(line, value):
        values[line] = value
        return value

    namespace = {"__shown__": record}
    try:
        exec(instrumented(source, comments), namespace)
    finally:
        namespace.clear()  # the snippet's objects close their devices while the stack runs
    for line, comment in comments.items():
        assert matches(parse_template(comment), values[line]), \
            "line %d shows %s but gives %r" % (line, comment, values[line])


@pytest.mark.parametrize("template, value, expected", [
    ("(0, [99.97, 250.48, ...])", (0, [99.974, 250.4849, 3.0, 4.0]), True),
    ("(0, [99.97, 250.48, ...])", (0, [99.98, 250.48]), False),
    ("(0, [codes], [4.0, ..., 20.0])", (0, [1, 2, 3], [4.01, 5.0, 19.99]), True),
    ("(0, [codes], [4.0, ..., 20.0])", (0, [1], [4.0, 5.0]), False),
    ("(0, [8 codes], [8 volts])", (0, [0] * 8, [0.0] * 8), True),
    ("(0, [8 codes], [8 volts])", (0, [0] * 8, [0.0] * 7), False),
    ("(0, power on/off, T2)", (0, 1, 0), True),
    ("(0, power on/off, T2)", (0, 1), False),
    ("(0, 15450): channels 1, 3, 4, 6, 10-13", (0, 15450), True),
    ("(0, 15450): channels 1, 3, 4, 6, 10-13", (0, 15451), False),
    ("(0, 6)", (0, 6.0), False),
    ("(0, 6)", [0, 6], False),
])
def test_templates_match_only_the_values_they_show(template, value, expected):
    assert matches(parse_template(template), value) is expected
