"""PyOrvelBoardProbe4 and PyOrvelBoardProbe8 on the simulated stack's PROBE8 board (a PROBE4
drives its first converter): temperatures from the inputs the stack sets, the calling forms
of one and two converters, and how the arguments reach the wire. The families and
conventions they share with the other board classes are checked in test_module_frame.py and
test_board_families.py."""

import time

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named

PROBE4 = board_class_named("PyOrvelBoardProbe4")
PROBE8 = board_class_named("PyOrvelBoardProbe8")
LO = "/dev/spidev1.0"
HI = "/dev/spidev1.1"
I2C = "/dev/i2c-1"
SPEED_REQUEST = 0x40046B04
SENSORS = {"volts": 0, "thermocouple": 1, "rtd": 2}
TYPES = "BEJKNRST"


@pytest.fixture(params=[PROBE4, PROBE8], ids=repr)
def board_class(request):
    return request.param


def frames(sim, node):
    return [t.out for t in sim.log(device=node, op=orvelsim.OP_TRANSFER)]


def initialise(board, board_class):
    if board_class is PROBE4:
        return board.Initialise(0)
    return board.Initialise(0, 1)


def stack_inputs(board_class, sim):
    """(input, sensor code, thermocouple type code) of each input the stack wires."""
    model = sim.board(board_class.adapter, board_class.address)
    inputs = []
    for number in range(board_class.inputs):
        sensor = int(model.get("input.%d.sensor" % number))
        tc_type = int(model.get("input.%d.type" % number)) if sensor == 1 else 0
        inputs.append((number, sensor, tc_type))
    return inputs


def read_all(board, count):
    """Converts continuously until every input has a reading."""
    assert board.SetSamplingMode(3) == 0
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if board.IsAdcReady() == (0, 1):
            assert board.AdcRead() == 0
            if all(board.GetValues()[1]):
                return
    pytest.fail("not every input was read")


def test_inputs_read_the_temperatures_the_stack_sets(board_class, board, sim):
    model = sim.board(board_class.adapter, board_class.address)
    assert initialise(board, board_class) == 0
    for number, sensor, tc_type in stack_inputs(board_class, sim):
        assert board.SetInputType(inputId=number, sensorType=sensor, tcType=tc_type,
                                  applyCjFlg=1) == 0
    assert board.SelectInputs((1 << board_class.inputs) - 1) == 0
    assert board.SetConfiguration(1, 1, 0, 0, 0, 0) == 0
    read_all(board, board_class.inputs)
    result, degrees = board.GetDegValues()
    assert result == 0 and type(degrees) is list
    assert [type(value) for value in degrees] == [float] * board_class.inputs
    for number, sensor, _ in stack_inputs(board_class, sim):
        if sensor == 0:   # a raw input: its engineering value, here millivolts
            assert degrees[number] == board.GetValue(number)[2]
            assert degrees[number] == pytest.approx(model.get("input.%d.millivolts" % number),
                                                    abs=1e-3)
        else:
            assert degrees[number] == pytest.approx(model.get("input.%d.celsius" % number),
                                                    abs=0.06)
        assert board.GetDegValue(number) == (0, degrees[number])
    assert board.GetCjTemperature() == (0, 24.0)
    assert board.GetDegValue(board_class.inputs) == (22, 0)


def test_a_new_board_has_no_temperatures_yet(board_class, board, sim):
    sim.clear_log()
    assert board.GetDegValues() == (0, [0.0] * board_class.inputs)
    sim.fault(device=I2C, op=orvelsim.OP_TRANSFER, reg=32, nack=True)
    assert board.GetCjTemperature() == (121, 0.0)
    assert board.GetCjTemperature() == (0, 24.0)


def test_input_types_switch_the_inputs_hardware(board_class, board, sim):
    model = sim.board(board_class.adapter, board_class.address)
    assert initialise(board, board_class) == 0
    assert board.SetInputType(2, 2, 0, 0) == 0                 # an RTD: excited
    assert model.get("input.2.excited") == 1
    assert board.SetInputTypeHw(inputToChange=0x04, typeToSet=0x00) == 0
    assert model.get("input.2.excited") == 0
    assert board.SetInputType(2, 258, 0, 0) == 0               # 258 arrives as sensor 2
    assert model.get("input.2.excited") == 1
    sim.clear_log()
    for arguments in [(0, 3, 0, 0), (0, 1, 9, 1), (board_class.inputs, 0, 0, 0)]:
        assert board.SetInputType(*arguments) == 22, arguments
    assert frames(sim, LO) == []


def test_a_one_converter_board_opens_one_channel(sim):
    probe4 = PROBE4.make()
    assert probe4.Initialise(0) == 0
    speeds = [t.argument for t in sim.log(op=orvelsim.OP_IOCTL) if t.request == SPEED_REQUEST]
    assert speeds == [10000000]
    assert frames(sim, HI) == []
    assert probe4.IsAdcReady()[0] == 0
    assert probe4.SetIrq(usedMask=0x0001, activeLowFlg=0, openDrainFlg=1) == 0
    model = sim.board(PROBE4.adapter, PROBE4.address)
    assert model.get_bytes("irqs") == bytes([1, 0, 0, 0, 0, 0x01]), "always push-pull"
    assert probe4.SetCeDecode(usedMask=0x81, polMask=0x02, adrIds=[3]) == 0
    assert model.get_bytes("ce0") == bytes([0x81, 0x82, 3, 0, 0, 0])


def test_a_two_converter_board_has_forms_for_each_converter(sim):
    probe8 = PROBE8.make()
    assert probe8.Initialise(channel0=0, channel1=1, speedHz=1000000) == 0
    sim.clear_log()
    assert probe8.SetSamplingModeAdc(1, 2) == 0                # HI idle
    assert probe8.SetConfigurationAdc(adcId=1, gain=8, sigFilter=96, average=0, chopFlg=0,
                                      notchFlg=0, sinc3Flg=1) == 0
    assert frames(sim, LO) == []
    assert frames(sim, HI)[0] == bytes([0x08, 0x58, 0x00, 0x60])
    assert frames(sim, HI)[-1] == bytes([0x08, 0x58, 0x80, 0x60])
    assert probe8.IsAdcReadyAdc(1) == (0, 0)
    assert probe8.IsAdcReadyAdc(2) == (22, 0)
    assert probe8.SetCeDecode(1, 2, 0x84, 3, [9, 8, 7, 6]) == 0
    assert probe8.SetIrq(1, 1, 0, 2, 0, 1) == 0
    model = sim.board(PROBE8.adapter, PROBE8.address)
    assert model.get_bytes("ce1") == bytes([0x84, 0x83, 9, 8, 7, 6])
    assert model.get_bytes("irqs") == bytes([1, 0, 2, 0, 0, 0x02])


def test_the_filter_keeps_sixteen_bits_and_the_others_eight(board_class, board, sim):
    assert initialise(board, board_class) == 0
    sim.clear_log()
    assert board.SetConfiguration(gain=256 + 8, sigFilter=0x10000, average=0, chopFlg=0,
                                  notchFlg=0, sinc3Flg=0) == 0
    lo = frames(sim, LO)
    assert lo[0] == bytes([0x10, 0x00, 0x00, 0x1B])            # gain 8
    assert lo[1] == bytes([0x08, 0xB8, 0x00, 0x00])            # filter word 0
    assert len(frames(sim, HI)) == (6 if board_class is PROBE8 else 0)


@pytest.mark.parametrize("call, message", [
    (lambda b: b.Initialise(0), "Initialise() takes at least 2 positional arguments (1 given)"),
    (lambda b: b.IsAdcReady(0), None),
    (lambda b: b.SetSamplingMode(0, 1), None),
    (lambda b: b.SetInputType(0, 1, 4), None),
])
def test_calling_forms_of_the_two_converter_board(sim, call, message):
    with pytest.raises(TypeError) as raised:
        call(PROBE8.make())
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize("method, one_adc, two_adc", [
    ("Initialise", "Initialise the board's ADC SPI channel.",
     "Initialise the board's ADC SPI channels."),
    ("IsAdcReady", "Get the ADC ready status.", "Get the ADC ready status for board."),
    ("SelectInputs", "Set the inputs to scan mask.", "Set the inputs to scan mask."),
    ("SetConfiguration", "Set the ADC configuration of board.",
     "Set the ADC configuration for board."),
    ("SetSamplingMode", "Start, stop the ADC conversion mode.",
     "Start, stop the ADC conversion mode for board."),
    ("SetInputType", "Set the input type.", "Set the input type."),
    ("SetInputTypeHw", "Set the input type.", "Set the input type."),
    ("Close", "Close the the board's SPI channels.", "Close the the board's SPI channels."),
    ("GetValues", "Get all values, raw and engineered.", "Get all values, raw and engineered."),
])
def test_methods_carry_their_docstrings(method, one_adc, two_adc):
    assert getattr(OrvelPy.PyOrvelBoardProbe4, method).__doc__ == one_adc
    assert getattr(OrvelPy.PyOrvelBoardProbe8, method).__doc__ == two_adc
