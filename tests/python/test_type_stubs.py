"""The type stubs of the module (OrvelPy-stubs/__init__.pyi beside it) against the module
itself: the same classes in the same order, the same methods and docstrings, the same
signatures as the module's own (inspect.signature), the calling form, names, order and
required parameters that the module's argument parsing takes, defaults that do on the
simulated Pi what leaving the parameter out does, and results of the shapes the stubs give.

The signatures that the module shows are text; to see that its argument parsing takes what
they say, the test asks it: arguments whose conversion raises a marker exception show which
calls it accepts, and its TypeError messages tell the calling form and the parameter count."""

import inspect
import pydoc
import re
import typing
from pathlib import Path

import pytest

import OrvelPy
import orvelsim

from board_classes import BOARD_CLASSES, DEFAULT_SCENARIO, board_class_named

STUB_PATH = Path(OrvelPy.__file__).with_name("OrvelPy-stubs") / "__init__.pyi"
PICKLING = ("__reduce__", "__setstate__")
CONTEXT = ("__enter__", "__exit__")


def load_stubs():
    """The stub file run as Python: its classes by name, in the order it defines them."""
    namespace = {"__name__": "OrvelPy"}
    exec(compile(STUB_PATH.read_text(), str(STUB_PATH), "exec"), namespace)
    return {name: value for name, value in namespace.items()
            if isinstance(value, type) and value.__module__ == "OrvelPy"
            and not name.startswith("_")}


STUBS = load_stubs()
MODULE_CLASSES = [name for name in vars(OrvelPy) if not name.startswith("__")]


def stub_methods(name):
    """The methods the stub gives a class, constructor aside."""
    return {method: function for method, function in vars(STUBS[name]).items()
            if inspect.isfunction(function) and method != "__init__"}


def module_methods(name):
    return {method for method in vars(getattr(OrvelPy, name)) if method not in
            ("__doc__", "__new__")}


def parameters(function):
    """The stub's parameters of a function, self aside."""
    return list(inspect.signature(function).parameters.values())[1:]


class Probed(Exception):
    """Raised by a Marker as soon as the module converts it: the call got past argument
    parsing, and nothing was sent anywhere."""


class Marker:
    def _refuse(self, *arguments):
        raise Probed()

    __int__ = __index__ = __float__ = __len__ = __getitem__ = __bool__ = _refuse


def outcome(call, *positional, **keywords):
    """'parsed' when the call's arguments parsed, else the TypeError's message. A method
    whose parameters take any object (__exit__) returns without converting them."""
    try:
        call(*positional, **keywords)
    except Probed:
        return "parsed"
    except TypeError as error:
        return str(error)
    return "parsed"


def markers(names):
    return {name: Marker() for name in names}


def form_errors(call, params):
    """Where the callable's argument parsing differs from the stub's parameters; empty
    when it takes the same form, names, order and required parameters."""
    names = [param.name for param in params]
    required = [param.name for param in params if param.default is inspect.Parameter.empty]
    count = len(names)
    errors = []

    def expect(condition, what):
        if not condition:
            errors.append(what)

    if not params:
        expect(re.search(r"takes no arguments \(1 given\)$", outcome(call, Marker())),
               "takes no argument")
        return errors
    if all(param.kind is inspect.Parameter.POSITIONAL_ONLY for param in params):
        expect(count == 1, "the module has one-parameter positional-only methods only")
        expect(re.search(r"takes exactly one argument \(2 given\)$",
                         outcome(call, Marker(), Marker())), "takes exactly one argument")
        expect(outcome(call, **markers(names)).endswith("takes no keyword arguments"),
               "takes its argument positionally only")
        return errors
    bound = "exactly" if len(required) == count else "at most"
    expect(re.search(r"takes %s %d positional arguments? \(%d given\)$" % (bound, count, count + 1),
                     outcome(call, *[Marker()] * (count + 1))),
           "takes %s %d arguments" % (bound, count))
    for split in range(count + 1):
        # The first `split` parameters by position, the rest by their names.
        expect(outcome(call, *[Marker()] * split, **markers(names[split:])) == "parsed",
               "takes %s, the first %d by position" % (names, split))
    for name in required:
        expect("positional argument" in outcome(call, **markers(set(names) - {name})),
               "requires %s" % name)
    if required:
        expect(outcome(call, **markers(required)) == "parsed", "requires only %s" % required)
    return errors


def instances(name, address=None):
    """An instance of the class on the simulated stack: a board at its address (or at
    another), an interface class as made with its constructor arguments."""
    if name.startswith("PyOrvelBoard"):
        return board_class_named(name).make(address)
    return getattr(OrvelPy, name)(*((0,) if name == "PyOrvelSpiInterface" else ()))


@pytest.fixture
def sim():
    simulator = orvelsim.Simulator()
    simulator.start(DEFAULT_SCENARIO)
    yield simulator
    simulator.stop()


def test_the_stubs_name_the_module_classes_in_its_order():
    assert list(STUBS) == MODULE_CLASSES
    assert len(MODULE_CLASSES) == 17


@pytest.mark.parametrize("name", MODULE_CLASSES)
def test_each_stub_class_has_the_methods_and_docstrings_of_the_module(name):
    cls = getattr(OrvelPy, name)
    assert sorted(stub_methods(name)) == sorted(module_methods(name))
    assert STUBS[name].__doc__ == cls.__doc__
    for method, function in stub_methods(name).items():
        assert function.__doc__ == getattr(cls, method).__doc__, method


def shown(signature):
    """A signature as help() shows it, self aside: each parameter's name, kind and
    default, without the stubs' annotations."""
    params = [param.replace(annotation=inspect.Parameter.empty)
              for param in signature.parameters.values() if param.name != "self"]
    return str(inspect.Signature(params))


@pytest.mark.parametrize("name", MODULE_CLASSES)
def test_the_module_shows_the_signatures_of_the_stubs(name):
    cls = getattr(OrvelPy, name)
    assert shown(inspect.signature(cls)) == shown(inspect.signature(STUBS[name].__init__))
    assert {method: shown(inspect.signature(getattr(cls, method)))
            for method in stub_methods(name)} == \
        {method: shown(inspect.signature(function))
         for method, function in stub_methods(name).items()}


def test_help_shows_the_parameters_and_the_docstring():
    text = pydoc.render_doc(OrvelPy.PyOrvelBoardProbe8, renderer=pydoc.plaintext)
    assert "PyOrvelBoardProbe8(i2cChannel, i2cAddress, spiBus)" in text
    assert " |  Initialise(self, /, channel0, channel1, speedHz=10000000)\n" \
           " |      Initialise the board's ADC SPI channels.\n" in text
    assert " |  GetValue(self, inputId, /)\n |      Get a single value raw and engineered.\n" \
        in text


@pytest.mark.parametrize("name", MODULE_CLASSES)
def test_each_stub_method_takes_the_arguments_the_module_takes(name, sim):
    instance = instances(name, board_class_named(name).free_address()
                         if name.startswith("PyOrvelBoard") else None)
    mismatches = {method: form_errors(getattr(instance, method), parameters(function))
                  for method, function in stub_methods(name).items()}
    assert {method: errors for method, errors in mismatches.items() if errors} == {}


@pytest.mark.parametrize("name", MODULE_CLASSES)
def test_each_stub_constructor_takes_the_arguments_the_module_takes(name, sim):
    params = parameters(STUBS[name].__init__)
    if params:
        assert form_errors(getattr(OrvelPy, name), params) == []
    else:
        # These construct without arguments (and ignore any given).
        assert isinstance(getattr(OrvelPy, name)(), getattr(OrvelPy, name))


# Calls that exercise a default of the stubs, by (class, method, parameter): the scenario,
# the instance and what it needs first, the call's other arguments, and a value other
# than the default that shows on the simulated Pi, so that no default passes unseen.
class DefaultCall:
    def __init__(self, arguments, other, prepare=None, scenario=DEFAULT_SCENARIO,
                 state=None):
        self.arguments = arguments
        self.other = other
        self.prepare = prepare or (lambda instance: None)
        self.scenario = scenario
        self.state = state or (lambda sim: None)


def with_serial_port():
    import json
    with open(DEFAULT_SCENARIO) as file:
        scenario = json.load(file)
    scenario["serial"].append({"port": 1, "peer": "test"})
    return scenario


def chip_selects(board_class):
    """The chip selects of the board's converters or expanders, in the order its
    Initialise takes them."""
    description = next(board for board in board_class.boards
                       if board["type"] == board_class.board_type)
    return [chip["cs"] for chip in description["chips"].values()]


def pulsed_pins(sim):
    return [sim.edges(pin) for pin in range(28)]


def outputs_on_pins_0_and_5(board):
    gpio = OrvelPy.PyOrvelPiGpio()
    assert (gpio.SetPinMode(0, 1), gpio.SetPinMode(5, 1)) == (0, 0)


def serial_line(sim):
    return vars(sim.serial(1).line())


DEFAULT_CALLS = {
    ("PyOrvelBoardAin8Aout2", "SetSamplingMode", "gpioPin"): DefaultCall(
        {"action": 1}, 5, prepare=outputs_on_pins_0_and_5, state=pulsed_pins),
    ("PyOrvelBoardAin8Aout2", "SetTimedAdc", "gpioPin"): DefaultCall(
        {"timeBetweenUs": 1000}, 5),
    ("PyOrvelI2cInterface", "Open", "tenBitAddr"): DefaultCall(
        {"channel": 1, "address": 0x20}, 1),
    ("PyOrvelCanInterface", "Write", "rtrFlg"): DefaultCall(
        {"timeoutMs": 100, "identifier": 0x123, "data": [1, 2, 3], "length": 3, "xtdFlg": 0},
        1, prepare=lambda can: can.Open(0)),
}
for _parameter, _other in [("baudRate", 115200), ("timeout100mS", 2), ("rs485ModeFlg", 1)]:
    DEFAULT_CALLS["PyOrvelSerialInterface", "Open", _parameter] = DefaultCall(
        {"channel": 1}, _other, scenario=with_serial_port(), state=serial_line)
for _board_class in BOARD_CLASSES:
    if "Initialise" in stub_methods(_board_class.name):
        _channels = [param.name for param in parameters(STUBS[_board_class.name].Initialise)
                     if param.name != "speedHz"]
        DEFAULT_CALLS[_board_class.name, "Initialise", "speedHz"] = DefaultCall(
            dict(zip(_channels, chip_selects(_board_class))), 1000000,
            scenario=_board_class.scenario)


def stub_defaults():
    return sorted((name, method, param.name) for name in STUBS
                  for method, function in stub_methods(name).items()
                  for param in parameters(function)
                  if param.default is not inspect.Parameter.empty)


def test_every_default_of_the_stubs_has_a_call_that_exercises_it():
    assert stub_defaults() == sorted(DEFAULT_CALLS)


@pytest.mark.parametrize("name, method, parameter", stub_defaults())
def test_a_stub_default_does_what_leaving_the_parameter_out_does(name, method, parameter):
    call = DEFAULT_CALLS[name, method, parameter]
    default = inspect.signature(getattr(STUBS[name], method)).parameters[parameter].default
    simulator = orvelsim.Simulator()

    def observe(**extra):
        """The result, every simulated call it made (descriptors aside) and the state
        the call changed, on a stack started afresh. On the simulated clock, so that
        the polls of a board's calibration are counted exactly."""
        simulator.start(call.scenario)
        simulator.simulate_clock(1000)
        instance = instances(name)
        call.prepare(instance)
        simulator.clear_log()
        result = getattr(instance, method)(**call.arguments, **extra)
        log = [(entry.op, entry.device, entry.request, entry.argument, entry.address, entry.reg,
                entry.read, entry.out, entry.in_, entry.speed_hz, entry.mode,
                None if entry.op == orvelsim.OP_OPEN else entry.result)
               for entry in simulator.log()]
        return result, log, call.state(simulator)

    try:
        left_out = observe()
        assert observe(**{parameter: default}) == left_out
        assert observe(**{parameter: call.other}) != left_out, "the other value shows"
    finally:
        simulator.stop()


def conforms(value, hint):
    """Whether value is of the stub's type hint (an int passes for a float)."""
    origin = typing.get_origin(hint)
    if hint is typing.Any:
        return True
    if origin is typing.Union:
        return any(conforms(value, option) for option in typing.get_args(hint))
    if origin is tuple:
        items = typing.get_args(hint)
        if len(items) == 2 and items[1] is Ellipsis:
            return isinstance(value, tuple) and all(conforms(entry, items[0]) for entry in value)
        return (isinstance(value, tuple) and len(value) == len(items)
                and all(map(conforms, value, items)))
    if origin is list:
        (item,) = typing.get_args(hint)
        return isinstance(value, list) and all(conforms(entry, item) for entry in value)
    if hint is float:
        return isinstance(value, (float, int))
    return isinstance(value, hint)


def getters(name):
    """The methods that can be called on any instance: those without parameters, and
    the one-parameter getters, asked for number 0."""
    for method, function in stub_methods(name).items():
        count = len(parameters(function))
        if method not in PICKLING + CONTEXT and (count == 0 or
                                       (count == 1 and method.startswith(("Get", "Is")))):
            yield method, function, (0,) * count


@pytest.mark.parametrize("name", MODULE_CLASSES)
def test_results_have_the_shapes_the_stubs_give(name, sim):
    """On the board of the stack and on one that is absent (and on interfaces not yet
    opened), so that both the success and the failure shapes occur."""
    made = [instances(name)]
    if name.startswith("PyOrvelBoard"):
        made.append(instances(name, board_class_named(name).free_address()))
    for instance in made:
        for method, function, arguments in getters(name):
            result = getattr(instance, method)(*arguments)
            hint = typing.get_type_hints(function)["return"]
            assert conforms(result, hint), (method, result, hint)
