"""The method families that recur across the board classes, on the simulated stack and on
every board class that has them: the calibration family, the readings of the inputs, and
the numbers that pick an input, output, calibration entry, converter or chip select."""

import pytest

import orvelsim

from board_classes import BOARD_CLASSES

CALIBRATED = [board_class for board_class in BOARD_CLASSES if board_class.calibrations]
WITH_INPUTS = [board_class for board_class in BOARD_CLASSES if board_class.inputs]
WITH_OUTPUTS = [board_class for board_class in BOARD_CLASSES if board_class.outputs]
WITH_CHIP_SELECTS = [board_class for board_class in BOARD_CLASSES if board_class.chip_selects]

# The calls whose number picks one of the board's inputs, outputs, calibration entries or
# converters: (name, the call with the number, the BoardClass count of what it picks).
SELECTING_CALLS = [
    ("GetCalibration", lambda board, number: board.GetCalibration(number), "calibrations"),
    ("SetCalibration", lambda board, number: board.SetCalibration(number, 1.0, 2.0),
     "calibrations"),
    ("DefaultCalibration", lambda board, number: board.DefaultCalibration(number),
     "calibrations"),
    ("GetValue", lambda board, number: board.GetValue(number), "inputs"),
    ("GetDegValue", lambda board, number: board.GetDegValue(number), "inputs"),
    ("SetInputType", lambda board, number: board.SetInputType(number, 1, 4, 1), "inputs"),
    ("SetValue", lambda board, number: board.SetValue(number, 1.0), "outputs"),
    ("SetValue", lambda board, number: board.SetValue(number, 1), "outputs"),
    ("IsAdcReadyAdc", lambda board, number: board.IsAdcReadyAdc(number), "converters"),
    ("SetConfigurationAdc",
     lambda board, number: board.SetConfigurationAdc(number, 1, 96, 0, 0, 1, 0), "converters"),
    ("SetSamplingModeAdc", lambda board, number: board.SetSamplingModeAdc(number, 2),
     "converters"),
]
WITH_READINGS = [board_class for board_class in BOARD_CLASSES
                 if hasattr(board_class.cls, "GetValues")]


def transfers(sim):
    return sim.log(op=orvelsim.OP_TRANSFER)


def entry(model, number):
    """(zeroValue, spanValue) of a calibration entry as the board holds it."""
    return (model.get("calibration.%d.zero" % number), model.get("calibration.%d.span" % number))


@pytest.mark.parametrize("board_class", CALIBRATED, ids=repr)
def test_get_calibration_gives_the_boards_entries_as_floats(board_class, board, model, sim):
    if not board_class.reads_table_when_built:
        assert board.GetCalibrations() == 0
    sim.clear_log()
    for number in range(board_class.calibrations):
        result, zero, span = board.GetCalibration(number)
        assert result == 0
        assert isinstance(zero, float) and isinstance(span, float)
        assert (zero, span) == entry(model, number)
    assert transfers(sim) == [], "the table read once is used"


@pytest.mark.parametrize("board_class", CALIBRATED, ids=repr)
def test_calibration_numbers_the_board_lacks_are_refused_without_traffic(board_class, sim):
    fresh = board_class.make()
    sim.clear_log()
    lacking = board_class.calibrations
    assert fresh.GetCalibration(lacking) == (22, 0.0, 0.0)
    assert fresh.GetCalibration(16) == (22, 0.0, 0.0)
    assert fresh.SetCalibration(lacking, 1.0, 2.0) == 22
    assert fresh.DefaultCalibration(lacking) == 22
    assert transfers(sim) == []
    result, zero, span = fresh.GetCalibration(lacking - 1)
    assert result == 0
    assert fresh.GetCalibration(lacking) == (22, zero, span), "the last outputs repeated"


@pytest.mark.parametrize("board_class", CALIBRATED, ids=repr)
def test_set_and_default_calibrations_reach_the_board(board_class, board, model):
    last = board_class.calibrations - 1
    assert board.SetCalibration(channel=last, zeroValue=1.5, spanValue=0.25) == 0
    assert entry(model, last) == (1.5, 0.25)
    assert model.get("calibration.%d.set" % last) == 1
    assert board.GetCalibration(last) == (0, 1.5, 0.25)
    assert board.SetCalibration(last, 0.1, 3) == 0  # narrowed to single precision
    zero = board.GetCalibration(last)[1]
    assert zero != 0.1 and zero == pytest.approx(0.1, rel=1e-7)
    assert board.DefaultCalibration(last) == 0
    assert model.get("calibration.%d.set" % last) == 0
    assert board.GetCalibration(last) == (0,) + entry(model, last)
    assert board.SetCalibration(0, 2.0, 4.0) == 0
    assert board.DefaultCalibrations() == 0
    assert model.get("calibration.0.set") == 0
    assert board.GetCalibrations() == 0
    assert board.GetCalibration(0) == (0,) + entry(model, 0)


@pytest.mark.parametrize("board_class", WITH_INPUTS, ids=repr)
def test_readings_before_any_conversion_and_inputs_the_board_lacks(board_class, board, sim):
    inputs = board_class.inputs
    sim.clear_log()
    assert board.GetValue(inputs - 1) == (0, 0, 0.0)
    assert board.GetValue(inputs) == (22, 0)
    assert transfers(sim) == [], "stored readings need no bus"
    result, raw, engineered = board.GetValues()
    assert result == 0
    assert len(raw) == len(engineered) == inputs
    assert all(isinstance(code, int) for code in raw)
    assert all(isinstance(value, float) for value in engineered)


def selecting_calls():
    return [pytest.param(board_class, call, getattr(board_class, count),
                         id="%s.%s" % (board_class, name))
            for board_class in BOARD_CLASSES for name, call, count in SELECTING_CALLS
            if hasattr(board_class.cls, name) and getattr(board_class, count)]


@pytest.mark.parametrize("board_class, call, count", selecting_calls())
def test_numbers_beyond_the_board_pick_nothing_whatever_their_low_8_bits(board_class, board,
                                                                          sim, call, count):
    sim.simulate_clock(1000)  # the converters' calibration in Initialise takes no real time
    if board_class.chip_selects:
        assert board.Initialise(*board_class.chip_selects) == 0
    sim.clear_log()
    refusal = call(board, count)  # the first number beyond the board, in 8 bits
    assert (refusal if isinstance(refusal, int) else refusal[0]) == 22
    # Numbers whose low 8 bits pick the first or last of the board's own, or none.
    for number in (256, 256 + count - 1, count - 1 - 256, -1, -2 ** 31, 2 ** 31 - 1):
        assert call(board, number) == refusal, number
    assert transfers(sim) == []


@pytest.mark.parametrize("board_class", WITH_OUTPUTS, ids=repr)
def test_an_output_value_is_converted_before_the_output_number_is_checked(board_class, board):
    with pytest.raises(TypeError):
        board.SetValue(256, "1.0")
    with pytest.raises(OverflowError):
        board.SetValue(-1, 2 ** 40)


@pytest.mark.parametrize("board_class", WITH_CHIP_SELECTS, ids=repr)
def test_chip_selects_beyond_8_bits_open_no_channel(board_class, board, sim):
    chip_selects = board_class.chip_selects
    sim.clear_log()
    for position, chip_select in enumerate(chip_selects):
        for number in (chip_select + 256, chip_select - 256):
            channels = chip_selects[:position] + (number,) + chip_selects[position + 1:]
            assert board.Initialise(*channels) == 22, channels
    assert sim.log(op=orvelsim.OP_OPEN) == []
    sim.simulate_clock(1000)
    assert board.Initialise(*chip_selects) == 0


@pytest.mark.parametrize("board_class", CALIBRATED, ids=repr)
def test_constants_that_are_not_numbers_are_refused_without_traffic(board_class, board, model,
                                                                    sim):
    last = board_class.calibrations - 1
    before = entry(model, last)
    sim.clear_log()
    inf = float("inf")
    # 1e39 lies beyond single precision: narrowed, it is infinite.
    for zero, span in ((float("nan"), 1.0), (0.0, inf), (-inf, 1.0), (1e39, 1.0), (0.0, -1e39)):
        assert board.SetCalibration(last, zero, span) == 22, (zero, span)
    assert transfers(sim) == []
    assert entry(model, last) == before
    assert board.GetCalibration(last) == (0,) + before


@pytest.mark.parametrize("board_class", WITH_READINGS, ids=repr)
def test_an_object_without_its_board_has_no_readings(board_class, sim):
    """A board object whose construction failed answers its reads with the construction's
    result: 121 where nothing answers, 19 where a board of another type does."""
    for address, result in ((board_class.free_address(), 121),
                            (board_class.other_board_address(), 19)):
        board = board_class.make(address)
        assert board.GetValues() == (result, 0)
        if hasattr(board, "GetValue"):
            assert board.GetValue(0) == (result, 0)
