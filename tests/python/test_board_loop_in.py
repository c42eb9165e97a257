"""PyOrvelBoardLoopIn8 and PyOrvelBoardLoopIn16 on the simulated stack's LOOP-IN16 board (a
LOOP-IN8 drives its first converter): loop currents in milliamps, the calling forms of one and
two converters, and the arguments on the wire. The families and conventions they share with
the other board classes are checked in test_module_frame.py and test_board_families.py."""

import time

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named

LOOP_IN8 = board_class_named("PyOrvelBoardLoopIn8")
LOOP_IN16 = board_class_named("PyOrvelBoardLoopIn16")
LO = "/dev/spidev1.2"
HI = "/dev/spidev1.3"


@pytest.fixture(params=[LOOP_IN8, LOOP_IN16], ids=repr)
def board_class(request):
    return request.param


def frames(sim, node):
    return [t.out for t in sim.log(device=node, op=orvelsim.OP_TRANSFER)]


def initialise(board, board_class):
    if board_class is LOOP_IN8:
        return board.Initialise(2)
    return board.Initialise(2, 3)


def test_inputs_read_the_loop_currents_in_milliamps(board_class, board, sim):
    model = sim.board(board_class.adapter, board_class.address)
    assert initialise(board, board_class) == 0
    assert board.SelectInputs((1 << board_class.inputs) - 1) == 0
    assert board.SetConfiguration(1, 1, 0, 0, 0, 0) == 0
    assert board.SetSamplingMode(3) == 0
    deadline = time.monotonic() + 5
    while not all(board.GetValues()[1]) and time.monotonic() < deadline:
        if board.IsAdcReady() == (0, 1):
            assert board.AdcRead() == 0
    result, raw, milliamps = board.GetValues()
    assert result == 0 and len(raw) == len(milliamps) == board_class.inputs
    assert milliamps == pytest.approx(
        [model.get("input.%d.milliamps" % n) for n in range(board_class.inputs)], abs=1e-5)
    assert board.GetValue(board_class.inputs - 1) == (0, raw[-1], milliamps[-1])


def test_a_one_converter_board_opens_one_channel(sim):
    loop_in8 = LOOP_IN8.make()
    assert loop_in8.Initialise(channel=2, speedHz=2000000) == 0
    assert frames(sim, HI) == []
    assert loop_in8.SetIrq(usedMask=0x0003, activeLowFlg=0, openDrainFlg=1) == 0
    model = sim.board(LOOP_IN8.adapter, LOOP_IN8.address)
    assert model.get_bytes("irqs") == bytes([3, 0, 0, 0, 0, 0x05])
    assert loop_in8.SetCeDecode(1, 0x11, [7, 8]) == 0
    assert model.get_bytes("ce0") == bytes([0x01, 0x81, 7, 8, 0, 0])


def test_a_two_converter_board_has_forms_for_each_converter(sim):
    loop_in16 = LOOP_IN16.make()
    assert loop_in16.Initialise(2, 3) == 0
    sim.clear_log()
    assert loop_in16.SelectInputs(0x2A55) == 0
    assert frames(sim, LO) == [bytes([0x10, 0x04, 0x55, 0x08])]
    assert frames(sim, HI) == [bytes([0x10, 0x04, 0x2A, 0x08])]
    sim.clear_log()
    assert loop_in16.SetSamplingModeAdc(adcId=0, action=0) == 0  # one conversion on LO
    assert frames(sim, LO) == [bytes([0x08, 0x38, 0x00, 0x60])]
    assert frames(sim, HI) == []
    assert loop_in16.SetSamplingModeAdc(1, 1) == 22              # no GPIO start
    assert loop_in16.SetConfigurationAdc(5, 1, 96, 0, 0, 0, 0) == 22
    assert loop_in16.SetIrq(usedLoMask=1, activeLowLoFlg=1, openDrainLoFlg=0, usedHiMask=2,
                            activeLowHiFlg=0, openDrainHiFlg=1) == 0
    model = sim.board(LOOP_IN16.adapter, LOOP_IN16.address)
    assert model.get_bytes("irqs") == bytes([1, 0, 2, 0, 0, 0x0A])


def test_calibrations_are_the_boards_sixteen_entries(board_class, board, model):
    # The board's factory calibration reads milliamps: 25 mA over 2^24 codes.
    assert board.GetCalibration(0) == (0, 0.0, pytest.approx(25 / 2 ** 24))
    assert board.DefaultCalibration(1) == 0
    assert board.GetCalibration(1) == (0, 0.0, 2621440.0)
    assert model.get("calibration.1.span") == 2621440.0


@pytest.mark.parametrize("call, message", [
    (lambda b: b.Initialise(2), "Initialise() takes at least 2 positional arguments (1 given)"),
    (lambda b: b.IsAdcReady(0), None),
    (lambda b: b.SetSamplingMode(0, 1), None),
    (lambda b: b.SetIrq(1, 0, 0), None),
])
def test_calling_forms_of_the_two_converter_board(sim, call, message):
    with pytest.raises(TypeError) as raised:
        call(LOOP_IN16.make())
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize("method, one_adc, two_adc", [
    ("Initialise", "Initialise the board's ADC SPI channel.",
     "Initialise the board's ADC SPI channels."),
    ("IsAdcReady", "Get the ADC ready status.", "Get the ADC ready status for board."),
    ("SetConfiguration", "Set the ADC configuration of board.",
     "Set the ADC configuration for board."),
    ("SetSamplingMode", "Start, stop the ADC conversion mode.",
     "Start, stop the ADC conversion mode for board."),
    ("SelectInputs", "Set the inputs to scan mask.", "Set the inputs to scan mask."),
])
def test_methods_carry_their_docstrings(method, one_adc, two_adc):
    assert getattr(OrvelPy.PyOrvelBoardLoopIn8, method).__doc__ == one_adc
    assert getattr(OrvelPy.PyOrvelBoardLoopIn16, method).__doc__ == two_adc
    assert not hasattr(OrvelPy.PyOrvelBoardLoopIn8, "SetInputType")
