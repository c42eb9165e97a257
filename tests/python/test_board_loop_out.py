"""PyOrvelBoardLoopOut8 and PyOrvelBoardLoopOut16 on the simulated stack: what their own
methods send to the converters, the loop currents the board then drives, and how their
arguments are converted. The families and conventions they share with the other board
classes are checked in test_module_frame.py and test_board_families.py."""

import pytest

import orvelsim

from board_classes import board_class_named

LOOP_OUT8 = board_class_named("PyOrvelBoardLoopOut8")
LOOP_OUT16 = board_class_named("PyOrvelBoardLoopOut16")
LO = "/dev/spidev1.4"
HI = "/dev/spidev1.5"
SET_UP = [bytes([0x05, 0x00, 0x0A]), bytes([0x03, 0x00, 0x00]), bytes([0x04, 0x00, 0x00])]
CODES_PER_MA = 2621.44  # the boards' factory calibration
MA_PER_CODE = 25.0 / 65536


class Shape:
    """A board class with its outputs and how its channels are opened."""

    def __init__(self, board_class, outputs, channels):
        self.board_class = board_class
        self.outputs = outputs
        self.channels = channels  # chip selects for Initialise

    def __repr__(self):
        return repr(self.board_class)


SHAPES = [Shape(LOOP_OUT8, 8, (4,)), Shape(LOOP_OUT16, 16, (4, 5))]


@pytest.fixture(params=SHAPES, ids=repr)
def shape(request):
    return request.param


@pytest.fixture
def board_class(shape):
    return shape.board_class


@pytest.fixture
def ready(board, shape, sim):
    """A board with its channels open and a clean log."""
    assert board.Initialise(*shape.channels) == 0
    sim.clear_log()
    return board


def frames(sim, node):
    return [t.out for t in sim.log(device=node, op=orvelsim.OP_TRANSFER)]


def output_frame(channel, code):
    return bytes([0x08 + channel, code >> 8 & 0xFF, code & 0xFF])


def test_initialise_sets_up_each_converter_at_the_given_speed(board, shape, sim):
    assert board.Initialise(*shape.channels) == 0
    assert frames(sim, LO) == SET_UP
    assert frames(sim, HI) == (SET_UP if shape.outputs == 16 else [])
    assert board.Close() == 0
    keywords = dict(zip(("channel",) if shape.outputs == 8 else ("channel0", "channel1"),
                        shape.channels))
    assert board.Initialise(speedHz=1000000, **keywords) == 0
    speeds = [t.argument for t in sim.log(op=orvelsim.OP_IOCTL) if t.request == 0x40046B04]
    assert speeds == [10000000] * len(shape.channels) + [1000000] * len(shape.channels)
    modes = [t.argument for t in sim.log(op=orvelsim.OP_IOCTL) if t.request == 0x40016B01]
    assert modes == [0] * 2 * len(shape.channels)


@pytest.mark.parametrize("board_class, call, message", [
    (LOOP_OUT16, lambda b: b.Initialise(4),
     "Initialise() takes at least 2 positional arguments (1 given)"),
    (LOOP_OUT8, lambda b: b.Initialise(4, 5, 6),
     "Initialise() takes at most 2 positional arguments (3 given)"),
    (LOOP_OUT8, lambda b: b.SetValues(3.0), "object of type 'float' has no len()"),
    (LOOP_OUT8, lambda b: b.SetValue(1), "SetValue() takes exactly 2 positional arguments (1 given)"),
], ids=["LoopOut16.Initialise", "LoopOut8.Initialise", "SetValues", "SetValue"])
def test_argument_errors_raise_with_their_exact_text(board, call, message):
    with pytest.raises(TypeError) as raised:
        call(board)
    assert str(raised.value) == message


def test_set_value_takes_milliamps_as_floats_and_codes_as_ints(ready, shape, sim, model):
    last = shape.outputs - 1
    node = HI if shape.outputs == 16 else LO
    assert ready.SetValue(last, 12.0) == 0              # engineering path: 12 mA
    assert ready.SetValue(output=0, value=10486) == 0   # raw path
    assert ready.SetValue(shape.outputs, 1.0) == 22
    assert ready.SetValue(shape.outputs, 1) == 22
    assert frames(sim, node)[0] == output_frame(7, 31457)
    assert frames(sim, LO)[-1] == output_frame(0, 10486)
    assert model.get("output.%d.ma" % last) == pytest.approx(12.0, abs=MA_PER_CODE)
    assert model.get("output.0.ma") == pytest.approx(4.0, abs=MA_PER_CODE)


def test_currents_beyond_the_converter_are_refused_and_nothing_is_sent(ready, shape, sim,
                                                                       model):
    last = shape.outputs - 1
    assert ready.SetValue(last, 24.9) == 0               # code 65273
    sim.clear_log()
    # 25 mA is code 65536: its low 16 bits would drive 0 mA, a broken loop; 30 mA 5 mA.
    for value in (25.0, 30.0, -1.0, float("inf"), 65536, -1):
        assert ready.SetValue(last, value) == 22, value
    assert ready.SetValues([4.0] * (shape.outputs - 1) + [25.0]) == 22
    assert ready.SetValues([30.0]) == 22
    assert ready.SetValues([0] * (shape.outputs - 1) + [70000]) == 22
    assert sim.log(op=orvelsim.OP_TRANSFER) == []
    assert model.get("output.%d.ma" % last) == pytest.approx(24.9, abs=MA_PER_CODE)


@pytest.mark.parametrize("value, codes", [
    # Floats are milliamps; outputs without an item get 0.0 mA.
    ([4.0, 20.0], [10485, 52428]),
    # Integers are codes; a float among them makes every item milliamps.
    ([0, 1, 2], [0, 1, 2]),
    ((1, 8.0), [2621, 20971]),
    ([], []),
])
def test_set_values_loads_every_output(ready, shape, model, value, codes):
    assert ready.SetValue(shape.outputs - 1, 7) == 0
    assert ready.SetValues(value) == 0
    expected = codes + [0] * (shape.outputs - len(codes))
    assert [model.get("output.%d.code" % n) for n in range(shape.outputs)] == expected


def test_set_values_refuses_what_it_cannot_load_before_anything_is_sent(ready, shape, sim):
    with pytest.raises(ValueError) as raised:
        ready.SetValues([0] * (shape.outputs + 1))
    assert str(raised.value) == "value holds at most %d items (%d given)" % (
        shape.outputs, shape.outputs + 1)
    with pytest.raises(OverflowError):
        ready.SetValues([1, 2 ** 40])
    with pytest.raises(TypeError):
        ready.SetValues([1.0, "2"])
    with pytest.raises(TypeError):
        ready.SetValues(value=[1])  # one positional parameter
    assert sim.log(op=orvelsim.OP_TRANSFER) == []
    assert ready.SetValues([3] * shape.outputs) == 0
    assert len(sim.log(op=orvelsim.OP_TRANSFER)) == shape.outputs


def test_outputs_of_a_closed_board_are_not_driven(ready, sim):
    assert ready.Close() == 0
    assert ready.SetValue(0, 4.0) == 5
    assert sim.log(op=orvelsim.OP_TRANSFER) == []


@pytest.mark.parametrize("board_class, call, records", [
    (LOOP_OUT8, lambda b: b.SetCeDecode(usedMask=0x03, polMask=0xF5, adrIds=[1, 2]),
     {18: bytes([0x03, 0x85, 1, 2, 0, 0])}),
    (LOOP_OUT16, lambda b: b.SetCeDecode(usedLoMask=0x01, polLoMask=0x0F, usedHiMask=0x82,
                                         polHiMask=0x01, adrIds=b"\x07"),
     {18: bytes([0x81, 0x8F, 7, 0, 0, 0]), 19: bytes([0x82, 0x81, 7, 0, 0, 0])}),
], ids=["LoopOut8", "LoopOut16"])
def test_ce_decode_sends_the_records_of_the_boards_converters(board, sim, call, records):
    sim.clear_log()
    assert call(board) == 0
    writes = {t.reg: t.out for t in sim.log(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER)
              if not t.read}
    assert writes == records


@pytest.mark.parametrize("method, docstring", [
    ("Close", "Close the the board's SPI channels."),
    ("SetValue", "Set the DAC value."),
    ("SetValues", "Set the DAC values."),
])
def test_methods_carry_their_docstrings(board_class, method, docstring):
    assert getattr(board_class.cls, method).__doc__ == docstring


@pytest.mark.parametrize("board_class, docstring", [
    (LOOP_OUT8, "Initialise the board's DAC channel."),
    (LOOP_OUT16, "Initialise the board's DAC channels."),
], ids=["LoopOut8", "LoopOut16"])
def test_initialise_carries_its_docstring(board_class, docstring):
    assert board_class.cls.Initialise.__doc__ == docstring
