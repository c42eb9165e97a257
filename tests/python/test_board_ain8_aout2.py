"""PyOrvelBoardAin8Aout2 on the simulated stack: what each of its own methods does on the
wire, what it hands back, and how its arguments are converted. The families and
conventions it shares with the other board classes are checked in test_module_frame.py and
test_board_families.py."""

import tracemalloc

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named, scenario_with

AIN8_AOUT2 = board_class_named("PyOrvelBoardAin8Aout2")
BOARD_ADDRESS = AIN8_AOUT2.address
I2C = "/dev/i2c-%d" % AIN8_AOUT2.adapter
ADC = "/dev/spidev0.0"
DAC = "/dev/spidev0.1"
DEFAULT_VOLTS = [-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9]
VOLTS_PER_COUNT = 10.0 / 65536


def board_writes(sim, reg):
    return [t.out for t in sim.log(device=I2C, op=orvelsim.OP_TRANSFER)
            if t.reg == reg and not t.read]


def dac_frames(sim):
    return [t.out for t in sim.log(device=DAC, op=orvelsim.OP_TRANSFER)]


@pytest.fixture
def board_class():
    return AIN8_AOUT2


@pytest.fixture
def ready(board, sim):
    """A board with both channels open and a clean log."""
    assert board.Initialise(0, 1) == 0
    sim.clear_log()
    return board


def test_reads_the_eight_inputs_in_volts(ready, sim):
    assert ready.SetSamplingMode(0) == 0            # start a conversion by command
    assert board_writes(sim, 39) == [b"\x01"]
    assert ready.IsAdcReady() == (0, 1)
    assert ready.AdcRead() == 0
    assert [t.out for t in sim.log(device=ADC, op=orvelsim.OP_TRANSFER)] == [bytes(16)]
    result, raw, volts = ready.GetValues()
    assert result == 0
    assert type(raw) is list and [type(code) for code in raw] == [int] * 8
    assert type(volts) is list and [type(value) for value in volts] == [float] * 8
    assert raw == [round(v / VOLTS_PER_COUNT) for v in DEFAULT_VOLTS]
    assert volts == pytest.approx(DEFAULT_VOLTS, abs=VOLTS_PER_COUNT)
    assert [ready.GetValue(n)[1:] for n in range(8)] == list(zip(raw, volts))
    again = ready.GetValues()
    assert again == (0, raw, volts) and again[1] is not raw and again[2] is not volts


def test_initialise_opens_both_channels_at_the_given_speed(board, sim):
    assert board.Initialise(0, 1) == 0
    assert board.Close() == 0
    assert board.Initialise(channel0=0, channel1=1, speedHz=1000000) == 0
    speeds = [t.argument for t in sim.log(op=orvelsim.OP_IOCTL)
              if t.device in (ADC, DAC) and t.request == 0x40046B04]
    assert speeds == [10000000, 10000000, 1000000, 1000000]


def test_set_value_takes_volts_as_floats_and_codes_as_ints(ready, sim, model):
    assert ready.SetValue(1, 2.5) == 0     # engineering path: 2.5 V
    assert ready.SetValue(0, 2) == 0       # raw path: code 2
    assert ready.SetValue(2, 1.0) == 22
    assert dac_frames(sim) == [bytes([0x24, 0x7F, 0xFF]), bytes([0x10, 0x00, 0x02])]
    assert model.get("output.b.volts") == pytest.approx(2.5, abs=1e-3)
    assert model.get("output.a.code") == 2


def test_set_values_loads_both_outputs_together(ready, sim, model):
    assert ready.SetValues([1.0]) == 0            # A from 1.0 V, B from 0.0 V
    assert ready.SetValues([100, 200]) == 0       # codes
    assert ready.SetValues((1.5, 4)) == 0         # a float makes both volts
    assert dac_frames(sim) == [
        bytes([0x00, 0x33, 0x33]), bytes([0x34, 0x00, 0x00]),
        bytes([0x00, 0x00, 0x64]), bytes([0x34, 0x00, 0xC8]),
        bytes([0x00, 0x4C, 0xCC]), bytes([0x34, 0xCC, 0xCC]),
    ]
    assert model.get("output.a.volts") == pytest.approx(1.5, abs=1e-3)


@pytest.mark.parametrize("call", [
    lambda b: b.SetValue(0, 99.0),       # code 1297593: its low 16 bits would give 3.999 V
    lambda b: b.SetValue(1, 5.0001),     # just beyond full scale
    lambda b: b.SetValue(0, -0.5),
    lambda b: b.SetValue(0, float("nan")),
    lambda b: b.SetValue(0, 70000),      # a code: its low 16 bits would give 0.341 V
    lambda b: b.SetValue(1, -1),
    lambda b: b.SetValues([1.0, 7.0]),   # code 91749 for B
    lambda b: b.SetValues([65536, 0]),
], ids=["99 V", "above 5 V", "negative volts", "NaN", "code 70000", "code -1",
        "values", "codes"])
def test_values_beyond_the_dac_are_refused_and_nothing_is_sent(ready, sim, model, call):
    assert call(ready) == 22
    assert dac_frames(sim) == []
    assert (model.get("output.a.code"), model.get("output.b.code")) == (0, 0)


def test_too_long_sequences_are_refused_before_anything_is_sent(ready, sim, model):
    with pytest.raises(ValueError) as raised:
        ready.SetValues(list(range(9)))
    assert str(raised.value) == "value holds at most 8 items (9 given)"
    with pytest.raises(ValueError) as raised:
        ready.SetCeDecode(1, 0, 2, 0, [1, 2, 3, 4, 5])
    assert str(raised.value) == "adrIds holds at most 4 sub-addresses (5 given)"
    with pytest.raises(OverflowError):
        ready.SetValues([1, 2 ** 40])  # an item that fails to convert: nothing loaded
    assert ready.SetValues(list(range(8))) == 0  # eight fit; the extra items are not used
    assert dac_frames(sim) == [bytes([0x00, 0x00, 0x00]), bytes([0x34, 0x00, 0x01])]
    assert board_writes(sim, 18) == []


def test_ce_decode_sends_both_records_with_the_address_list(board, sim):
    assert board.SetCeDecode(usedAdcMask=0x01, polAdcMask=0x0F, usedDacMask=0x82,
                             polDacMask=0x01, adrIds=[1, 2]) == 0
    assert board_writes(sim, 18) == [bytes([0x81, 0x8F, 1, 2, 0, 0])]
    assert board_writes(sim, 19) == [bytes([0x82, 0x81, 1, 2, 0, 0])]
    assert board.SetCeDecode(256, 0, 0, 0, b"\x07") == 0  # 256 arrives as 0
    assert board_writes(sim, 18)[-1] == bytes([0x00, 0x80, 7, 0, 0, 0])


def test_settings_getters_return_the_code_and_the_values(board, sim, model):
    assert board.SetAdcOsBits(6) == 0
    assert board.GetAdcOsBits() == (0, 6)
    assert board.SetAdcOsBits(7) == 22
    assert board.SetAdcConvstSource(2.9) == 0  # a float is truncated
    assert board.GetAdcConvstSource() == (0, 2)
    assert board.SetInputRange(1) == 0
    assert board.GetInputRange() == (0, 1)
    assert board.SetOutputRange(3) == 0        # anything but 1 is the 5 V range
    assert board.GetOutputRange() == (0, 0)
    assert board.SetTimedAdc(timeBetweenUs=1000, gpioPin=5) == 0
    assert board.GetTimedAdc() == (0, 1000, 5)
    assert board_writes(sim, 38) == [bytes([0xF4, 0x01, 0x01, 0x05])]
    assert board.SetIrq(usedMask=0x0102, activeLowFlg=1, openDrainFlg=1) == 0
    assert board_writes(sim, 20) == [bytes([0x02, 0x01, 0, 0, 0, 0x04])]
    assert board.SaveSettings() == 0
    assert board_writes(sim, 40) == [b""]


def test_a_failed_getter_repeats_the_previous_outputs(sim):
    fresh = OrvelPy.PyOrvelBoardAin8Aout2(1, BOARD_ADDRESS, 0)
    sim.fault(device=I2C, op=orvelsim.OP_TRANSFER, reg=38, nack=True)
    assert fresh.GetTimedAdc() == (121, 0, 0)
    assert fresh.SetTimedAdc(16, 5) == 0
    assert fresh.GetTimedAdc() == (0, 16, 5)
    sim.fault(device=I2C, op=orvelsim.OP_TRANSFER, reg=38, nack=True)
    assert fresh.GetTimedAdc() == (121, 16, 5)


def test_calibrations_default_to_the_inputs_and_outputs_full_scale(board, model):
    # Inputs: 10 V over 65536 counts; outputs: 13107 codes per volt.
    assert board.GetCalibration(0) == (0, 0.0, pytest.approx(10 / 65536))
    assert board.GetCalibration(9) == (0, 0.0, 13107.0)
    assert board.SetCalibration(channel=3, zeroValue=1.5, spanValue=0.25) == 0
    assert model.get("calibration.3.zero") == 1.5
    assert board.DefaultCalibration(3) == 0
    assert board.GetCalibration(3) == (0, 0.0, pytest.approx(10 / 65536))


def test_sampling_mode_pulses_the_convst_line(board, sim, model, pi):
    # The board's CONVST input is wired to GPIO 23; the lines must be outputs first.
    gpio = OrvelPy.PyOrvelPiGpio()
    assert gpio.SetPinMode(23, 1) == 0 and gpio.SetPinMode(0, 1) == 0
    before = model.get("conversions")
    assert board.SetSamplingMode(action=1, gpioPin=23) == 0
    assert sim.edges(23)[0] == 1
    assert model.get("conversions") == before + 1
    assert board.SetSamplingMode(1) == 0       # pin 0 by default
    assert sim.edges(0)[0] == 1
    assert board.SetSamplingMode(3) == 22


def test_ready_from_the_board_and_from_its_ready_line(board, sim, pi):
    assert board.IsAdcReady() == (0, 1)
    assert board.IsAdcReadyGpio(24) == (0, 1)   # the board's ready line
    sim.board(1, BOARD_ADDRESS).set_busy(True)
    assert board.IsAdcReady() == (0, 0)
    assert board.IsAdcReadyGpio(24) == (0, 0)


def test_a_board_of_another_type_answers_with_codes(sim):
    sim.start(scenario_with("AIN8-AOUT2", type="LOOP-IN8"))
    other = OrvelPy.PyOrvelBoardAin8Aout2(1, BOARD_ADDRESS, 0)
    assert other.GetAdcOsBits() == (5, 0)
    assert other.GetValues() == (19, 0)  # no readings of another board


def test_set_values_allocates_nothing_but_its_result(ready):
    # The items go straight into the scratch entries: no copy of the sequence is made.
    for values in ([1.0, 2.0], [100, 200], (0.5,)):
        assert ready.SetValues(values) == 0
        tracemalloc.start()
        try:
            before = tracemalloc.get_traced_memory()[0]
            result = ready.SetValues(values)
            peak = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
        assert result == 0
        assert peak == before, values


@pytest.mark.parametrize("method, docstring", [
    ("Close", "Close the the board's SPI channels."),
    ("GetAdcConvstSource", "Get the CONVST source value."),
    ("GetAdcOsBits", "Get the ADC oversampling bits."),
    ("GetInputRange", "Get the ADC 10V range."),
    ("GetOutputRange", "Get the DAC 10V range."),
    ("GetTimedAdc", "Get the timed repeat sampling ADC timebase settings."),
    ("GetValues", "Get all values, raw and engineered."),
    ("Initialise", "Initialise the board's ADC & DAC channels."),
    ("IsAdcReady", "Get the ADC ready status."),
    ("IsAdcReadyGpio", "Get the ADC ready status."),
    ("SetAdcConvstSource", "Set the CONVST source value."),
    ("SetAdcOsBits", "Set the ADC oversampling bits."),
    ("SetInputRange", "Set the ADC 10V range."),
    ("SetOutputRange", "Set the DAC 10V range."),
    ("SetSamplingMode", "Start the ADC conversion, also start and stop timed mode."),
    ("SetTimedAdc", "Set the timed repeat ADC timebase settings."),
    ("SetValue", "Set the DAC 'A' or 'B' value."),
    ("SetValues", "Set the DAC 'A' and 'B' values."),
])
def test_methods_carry_their_docstrings(method, docstring):
    assert getattr(OrvelPy.PyOrvelBoardAin8Aout2, method).__doc__ == docstring


@pytest.mark.parametrize("call, error, message", [
    (lambda b: b.Initialise(0), TypeError,
     "Initialise() takes at least 2 positional arguments (1 given)"),
    (lambda b: b.Initialise(0, 1, 2, 3), TypeError,
     "Initialise() takes at most 3 positional arguments (4 given)"),
    (lambda b: b.Initialise(channel1=1), TypeError,
     "Initialise() takes at least 2 positional arguments (0 given)"),
    (lambda b: b.SetValues(3.0), TypeError, "object of type 'float' has no len()"),
])
def test_argument_errors_raise_with_their_exact_text(board, call, error, message):
    with pytest.raises(error) as raised:
        call(board)
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda b: b.IsAdcReady(5),
    lambda b: b.SetValues(value=[1, 2]),
    lambda b: b.SetAdcOsBits(),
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
