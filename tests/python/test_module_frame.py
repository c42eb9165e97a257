"""The module's Python face: import, classes, calling forms, argument conversion, result
shapes and the refusal of pickling, each checked for its type and exact text."""

import copy
import importlib
import pickle
import sys

import pytest

import OrvelPy

BOARD = "OrvelPy.PyOrvelBoardAin8Aout2"


def test_import_registers_the_classes_and_nothing_else():
    public = [name for name in dir(OrvelPy) if not name.startswith("__")]
    assert public == ["PyOrvelBoardAin8Aout2"]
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


def test_classes_are_plain_types_named_after_the_module(board):
    cls = OrvelPy.PyOrvelBoardAin8Aout2
    assert cls.__doc__ == "Orvel board AIN8-AOUT2 object."
    assert repr(board).startswith("<" + BOARD + " object at 0x")
    assert not hasattr(board, "__dict__")
    with pytest.raises(AttributeError):
        board.anything = 1

    class Subclass(cls):
        pass

    assert isinstance(Subclass(1, 0x20, 0), cls)


@pytest.mark.parametrize("operation", [
    pickle.dumps,
    copy.copy,
    copy.deepcopy,
    lambda board: board.__reduce__(),
    lambda board: board.__setstate__(None),
])
def test_pickling_and_copying_are_refused(board, operation):
    with pytest.raises(TypeError) as raised:
        operation(board)
    assert str(raised.value) == "no default __reduce__ due to non-trivial __cinit__"


class NotAnInt:
    def __int__(self):
        return "seven"


@pytest.mark.parametrize("call, error, message", [
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20), TypeError,
     "__cinit__() takes exactly 3 positional arguments (2 given)"),
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0, 4), TypeError,
     "__cinit__() takes exactly 3 positional arguments (4 given)"),
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, spiBus=0, bus=1), TypeError,
     "__cinit__() got an unexpected keyword argument 'bus'"),
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0, i2cChannel=1), TypeError,
     "__cinit__() got multiple values for keyword argument 'i2cChannel'"),
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2("1", 0x20, 0), TypeError,
     "an integer is required"),
    (lambda b: OrvelPy.PyOrvelBoardAin8Aout2(NotAnInt(), 0x20, 0), TypeError,
     "__int__ returned non-int (type str)"),
    (lambda b: b.SetCalibration(1, 2.0), TypeError,
     "SetCalibration() takes exactly 3 positional arguments (2 given)"),
    (lambda b: b.SetCalibration(1, 2.0, spanValue=1.0, **{"zero": 0}), TypeError,
     "SetCalibration() got an unexpected keyword argument 'zero'"),
    (lambda b: b.SetCalibration(1, 2.0, 3.0, **{1: 2}), TypeError,
     "SetCalibration() keywords must be strings"),
    (lambda b: b.Initialise(0), TypeError,
     "Initialise() takes at least 2 positional arguments (1 given)"),
    (lambda b: b.Initialise(0, 1, 2, 3), TypeError,
     "Initialise() takes at most 3 positional arguments (4 given)"),
    (lambda b: b.Initialise(channel1=1), TypeError,
     "Initialise() takes at least 2 positional arguments (0 given)"),
    (lambda b: b.SetCeDecode(1, 0, 2, 0, [256]), OverflowError,
     "value too large to convert to unsigned char"),
    (lambda b: b.SetCeDecode(1, 0, 2, 0, [-1]), OverflowError,
     "can't convert negative value to unsigned char"),
    (lambda b: b.SetCeDecode(1, 0, 2, 0, 5), TypeError, "object of type 'int' has no len()"),
    (lambda b: b.SetValues(3.0), TypeError, "object of type 'float' has no len()"),
])
def test_argument_errors_raise_with_their_exact_text(board, call, error, message):
    with pytest.raises(error) as raised:
        call(board)
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda b: b.Close(1),
    lambda b: b.IsAdcReady(5),
    lambda b: b.GetValue(inputId=3),
    lambda b: b.GetValue(),
    lambda b: b.SetValues(value=[1, 2]),
])
def test_calling_forms_are_the_interpreters(board, call):
    # No-argument methods take nothing; one-argument methods take it positionally only.
    with pytest.raises(TypeError):
        call(board)


def test_out_of_range_integers_overflow(board):
    with pytest.raises(OverflowError):
        board.SetAdcOsBits(2 ** 31)
    with pytest.raises(OverflowError):
        board.SetAdcOsBits(2 ** 70)


def test_board_constructor_does_not_report_the_construct_result(sim):
    missing = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x30, 0)  # nothing at this address
    assert missing.GetCalibrations() == 5  # the unconstructed driver answers later calls
    other = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x21, 0)  # a PROBE8
    assert other.SaveSettings() == 5
