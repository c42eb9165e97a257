"""The module's Python face: import, classes, calling forms, argument conversion, docstrings
and the refusal of pickling, each checked for its type and exact text, on every board
class."""

import copy
import importlib
import pickle
import sys

import pytest

import orvelsim
import OrvelPy

from board_classes import BOARD_CLASSES

# The module's seventeen classes in the order it registers them.
CLASS_ORDER = [
    "PyOrvelPiInfo", "PyOrvelPiGpio", "PyOrvelI2cInterface", "PyOrvelSpiInterface",
    "PyOrvelCanInterface", "PyOrvelSerialInterface", "PyOrvelBoardAin8Aout2",
    "PyOrvelBoardCanUart", "PyOrvelBoardTwinCan", "PyOrvelBoardLogic16_24V",
    "PyOrvelBoardLoopIn8", "PyOrvelBoardLoopIn16", "PyOrvelBoardEthPower",
    "PyOrvelBoardProbe4", "PyOrvelBoardProbe8", "PyOrvelBoardLoopOut8",
    "PyOrvelBoardLoopOut16",
]

# Methods of the families that carry the same docstring in every class that has them.
FAMILY_DOCSTRINGS = {
    "AdcRead": "Read the values from the ADC.",
    "DefaultCalibration": "Default a calibration.",
    "DefaultCalibrations": "Default a calibrations.",
    "GetCalibration": "Get the boards calibration.",
    "GetConstructResult": "Get the constructor result.",
    "GetCalibrations": "Get the boards calibrations.",
    "GetValue": "Get a single value raw and engineered.",
    "SaveSettings": "Save the current settings to EEprom.",
    "SetCalibration": "Set a calibration.",
    "SetCeDecode": "Set the board CE decoding.",
    "SetIrq": "Set the IRQ mapping value.",
}
NO_ARGUMENT_FAMILIES = ["AdcRead", "Close", "DefaultCalibrations", "GetCalibrations",
                        "GetConstructResult", "GetValues", "IsAdcReady", "SaveSettings"]
ONE_ARGUMENT_FAMILIES = ["DefaultCalibration", "GetCalibration", "GetValue"]
CALIBRATED = [board_class for board_class in BOARD_CLASSES if board_class.calibrations]
WITH_CE_DECODE = [board_class for board_class in BOARD_CLASSES if board_class.ce_masks]


def with_methods(names):
    """(board class, method) for every method of names that a board class has."""
    return [pytest.param(board_class, name, id="%s.%s" % (board_class, name))
            for board_class in BOARD_CLASSES for name in names
            if hasattr(board_class.cls, name)]


def test_import_registers_the_classes_in_order_and_nothing_else():
    public = [name for name in vars(OrvelPy) if not name.startswith("__")]
    assert public == [name for name in CLASS_ORDER if name in public]
    assert {board_class.name for board_class in BOARD_CLASSES} <= set(public)
    assert OrvelPy.__name__ == "OrvelPy"


def test_a_second_import_returns_the_same_module():
    first = sys.modules.pop("OrvelPy")
    try:
        assert importlib.import_module("OrvelPy") is first
    finally:
        sys.modules["OrvelPy"] = first


def test_a_second_interpreter_cannot_import_it():
    subinterpreters = pytest.importorskip("_xxsubinterpreters")
    interpreter = subinterpreters.create()
    try:
        with pytest.raises(Exception) as raised:
            subinterpreters.run_string(interpreter, "import OrvelPy")
        assert ("Interpreter change detected - this module can only be loaded into one "
                "interpreter per process.") in str(raised.value)
    finally:
        subinterpreters.destroy(interpreter)


def test_classes_are_plain_types_named_after_the_module(board_class, board):
    cls = board_class.cls
    assert cls.__doc__ == board_class.docstring
    assert repr(board).startswith("<OrvelPy.%s object at 0x" % board_class.name)
    assert not hasattr(board, "__dict__")
    with pytest.raises(AttributeError):
        board.anything = 1

    class Subclass(cls):
        pass

    assert isinstance(Subclass(*board_class.arguments()), cls)
    assert isinstance(cls(**dict(zip(board_class.parameters, board_class.arguments()))), cls)


@pytest.mark.parametrize("board_class, method", with_methods(FAMILY_DOCSTRINGS))
def test_family_methods_carry_the_family_docstring(board_class, method):
    assert getattr(board_class.cls, method).__doc__ == FAMILY_DOCSTRINGS[method]


@pytest.mark.parametrize("operation", [
    pickle.dumps,
    copy.copy,
    copy.deepcopy,
    lambda board: board.__reduce__(),
    lambda board: board.__reduce_ex__(2),
    lambda board: board.__setstate__(None),
])
def test_pickling_and_copying_are_refused(board, operation):
    with pytest.raises(TypeError) as raised:
        operation(board)
    assert str(raised.value) == "no default __reduce__ due to non-trivial __cinit__"


def test_the_pickling_methods_are_the_classes_own(board_class, board):
    # Their argument errors name them, not helpers of the binding.
    with pytest.raises(TypeError, match=r"\b__reduce__\(\) takes no arguments \(1 given\)"):
        board.__reduce__(1)
    with pytest.raises(TypeError,
                       match=r"\b__setstate__\(\) takes exactly one argument \(0 given\)"):
        board.__setstate__()
    assert not [name for name in dir(board_class.cls) if "cython" in name]


class NotAnInt:
    def __int__(self):
        return "seven"


def test_constructor_argument_errors_raise_with_their_exact_text(board_class, sim):
    cls = board_class.cls
    arguments = board_class.arguments()
    count = len(arguments)
    first = board_class.parameters[0]
    cases = [
        (arguments[:-1], {}, TypeError,
         "__cinit__() takes exactly %d positional arguments (%d given)" % (count, count - 1)),
        (arguments + (4,), {}, TypeError,
         "__cinit__() takes exactly %d positional arguments (%d given)" % (count, count + 1)),
        (arguments, {"bus": 1}, TypeError, "__cinit__() got an unexpected keyword argument 'bus'"),
        (arguments, {first: 1}, TypeError,
         "__cinit__() got multiple values for keyword argument '%s'" % first),
        (("1",) + arguments[1:], {}, TypeError, "an integer is required"),
        ((NotAnInt(),) + arguments[1:], {}, TypeError, "__int__ returned non-int (type str)"),
        ((2 ** 31,) + arguments[1:], {}, OverflowError, None),
    ]
    for positional, keywords, error, message in cases:
        with pytest.raises(error) as raised:
            cls(*positional, **keywords)
        if message is not None:
            assert str(raised.value) == message


@pytest.mark.parametrize("board_class", CALIBRATED, ids=repr)
@pytest.mark.parametrize("call, message", [
    (lambda b: b.SetCalibration(1, 2.0),
     "SetCalibration() takes exactly 3 positional arguments (2 given)"),
    (lambda b: b.SetCalibration(1, 2.0, spanValue=1.0, **{"zero": 0}),
     "SetCalibration() got an unexpected keyword argument 'zero'"),
    (lambda b: b.SetCalibration(1, 2.0, 3.0, **{1: 2}),
     "SetCalibration() keywords must be strings"),
    (lambda b: b.SetCalibration(1, 2.0, 3.0, channel=1),
     "SetCalibration() got multiple values for keyword argument 'channel'"),
    (lambda b: b.SetCalibration(zeroValue=1.0, spanValue=2.0),
     "SetCalibration() takes exactly 3 positional arguments (0 given)"),
    (lambda b: b.SetCalibration(1, "2.0", 3.0), None),  # the interpreter's own text
])
def test_calibration_argument_errors_raise_with_their_exact_text(board, call, message):
    with pytest.raises(TypeError) as raised:
        call(board)
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize("board_class, method", with_methods(NO_ARGUMENT_FAMILIES))
def test_no_argument_methods_refuse_any_argument(board, method):
    with pytest.raises(TypeError):
        getattr(board, method)(1)


@pytest.mark.parametrize("board_class, method", with_methods(ONE_ARGUMENT_FAMILIES))
def test_one_argument_methods_take_it_positionally_only(board, method):
    parameter = "inputId" if method == "GetValue" else "calibNumber"
    for call in (lambda: getattr(board, method)(**{parameter: 3}),
                 lambda: getattr(board, method)(),
                 lambda: getattr(board, method)(1, 2)):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize("board_class, method", with_methods(ONE_ARGUMENT_FAMILIES))
def test_integers_beyond_32_bits_overflow_before_anything_is_sent(board, sim, method):
    sim.clear_log()
    for value in (2 ** 31, -2 ** 31 - 1, 2 ** 70):
        with pytest.raises(OverflowError):
            getattr(board, method)(value)
    assert sim.log(op=orvelsim.OP_TRANSFER) == []


@pytest.mark.parametrize("board_class", WITH_CE_DECODE, ids=repr)
@pytest.mark.parametrize("adr_ids, error, message", [
    ([256], OverflowError, "value too large to convert to unsigned char"),
    ([1, -1], OverflowError, "can't convert negative value to unsigned char"),
    (5, TypeError, "object of type 'int' has no len()"),
    ([1, 2, 3, 4, 5], ValueError, "adrIds holds at most 4 sub-addresses (5 given)"),
])
def test_address_list_errors_raise_before_anything_is_sent(board_class, board, sim, adr_ids,
                                                           error, message):
    sim.clear_log()
    with pytest.raises(error) as raised:
        board.SetCeDecode(*([1] * board_class.ce_masks), adr_ids)
    assert str(raised.value) == message
    assert sim.log(op=orvelsim.OP_TRANSFER) == []


def test_the_construct_result_tells_an_absent_board_from_one_of_another_type(board_class, sim):
    assert board_class.make().GetConstructResult() == 0
    missing = board_class.make(board_class.free_address())   # constructed all the same
    other = board_class.make(board_class.other_board_address())
    assert missing.GetConstructResult() == 121  # EREMOTEIO: no board answers
    assert other.GetConstructResult() == 19     # ENODEV: a board of another type answers
    for instance in (missing, other):
        assert board_class.unconstructed_call(instance) == 5
        if board_class.calibrations:
            assert instance.GetCalibrations() == 5
