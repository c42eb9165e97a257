"""PyOrvelBoardEthPower on the simulated stack: its readings, status and GPIO mappings, the
records its settings methods send, the range checks of its unsigned arguments, and its
docstrings. The families and conventions it shares with the other board classes are checked
in test_module_frame.py and test_board_families.py."""

import time

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named

ETH_POWER = board_class_named("PyOrvelBoardEthPower")
I2C = "/dev/i2c-%d" % ETH_POWER.adapter
SCENARIO_PINS = (4, 22, 26, 27, 14, 15)


def board_writes(sim, reg):
    return [t.out for t in sim.log(device=I2C, op=orvelsim.OP_TRANSFER)
            if t.reg == reg and not t.read]


def readings(sim):
    return [t for t in sim.log(device=I2C, op=orvelsim.OP_TRANSFER) if t.reg == 32]


@pytest.fixture
def board_class():
    return ETH_POWER


def test_get_values_reads_the_board_twice_and_scales_from_the_start(board, sim, model):
    sim.clear_log()
    result, raw, engineered = board.GetValues()
    assert result == 0
    assert raw == [model.get(name + ".raw")
                   for name in ("v1", "v2", "vp", "5v", "5i", "temperature")]
    assert all(isinstance(value, float) for value in engineered)
    assert engineered == pytest.approx([48.2, 0.0, 47.9, 5.08, 1.35, 38.5], abs=0.2)
    assert len(readings(sim)) == 2, "raw and engineered lists from two readings"
    sim.fault(device=I2C, op=orvelsim.OP_TRANSFER, reg=32, nack=True, skip=1)
    assert board.GetValues() == (121, 0)


def test_status_is_a_seven_tuple_with_the_sixteen_bit_cycle_count(board, model, sim):
    sim.simulate_clock(1000)    # the program's sleeps move the board's clock on at once
    model.set("power_cycles", 0x1234)
    model.set("power_cycles.watchdog", 3)
    assert board.GetStatus() == (0, 1, 0, 0, 0x1234, 3, 0)
    assert board.SetWatchdog(timeSec=5, signalSec=2) == 0
    time.sleep(6)
    assert board.GetStatus() == (0, 1, 0, 1, 0x1234, 3, 0), "the watchdog signals"
    assert board.WatchdogReset() == 0
    assert board.GetStatus()[3] == 0


def test_gpio_pins_come_from_the_board_and_repeat_after_a_failure(board, sim):
    assert board.GetGpioPins() == (0,) + SCENARIO_PINS
    assert board.SetGpioPinWatchdogSignal(gpioPin=17, invertFlg=1) == 0
    assert board_writes(sim, 38) == [bytes([4, 22, 26, 0x91, 14, 15])]
    sim.fault(device=I2C, op=orvelsim.OP_TRANSFER, reg=38, nack=True)
    assert board.GetGpioPins() == (121,) + SCENARIO_PINS
    assert board.SetGpioPinPowerOff(0x85) == 0
    assert board.SetGpioPins(1, 2, 3, 4, 5, pwrOffGpio=6) == 0
    assert board_writes(sim, 38)[1:] == [bytes([4, 22, 26, 0x91, 14, 5]), bytes([1, 2, 3, 4, 5, 6])]


def test_the_pi_reads_the_boards_lines_and_drives_its_fan_line(board, sim, model, pi):
    gpio = OrvelPy.PyOrvelPiGpio()
    v1, power, _, signal, fan, _ = SCENARIO_PINS
    assert (gpio.GetPinValue(v1), gpio.GetPinValue(power), gpio.GetPinValue(signal)) == (1, 1, 0)
    assert board.GetFanState()[1] == 0
    assert gpio.SetPinMode(fan, 1) == 0 and gpio.SetPinValue(fan, 1) == 0
    assert board.GetFanState()[1] == 1           # the CPU fan runs while its line is active
    assert gpio.SetPinValue(fan, 0) == 0
    assert board.GetFanState()[1] == 0


def test_settings_methods_send_their_records(board, sim, model):
    assert board.SetPowerOnOff(onDelaySecs=60, offDelaySecs=300) == 0
    assert board_writes(sim, 34) == [bytes([0x3C, 0, 0, 0, 0x2C, 0x01, 0, 0])]
    assert board.SetPowerOnOff(4294967295, 0) == 0
    assert board.SetV2(v2OnFlg=2, v1GtV2OnFlg=1) == 0   # only exactly 1 counts
    assert board_writes(sim, 35) == [b"\x02"]
    assert board.SetFanState(1) == 0
    assert board.GetFanState() == (0, 1, 0)
    assert board.SaveSettings() == 0
    assert board_writes(sim, 39) == [b""]
    assert model.get("off_delay_s") == 0


@pytest.mark.parametrize("call, message", [
    (lambda b: b.SetGpioPinV1(256, 0), "value too large to convert to unsigned char"),
    (lambda b: b.SetGpioPinV1(0, -1), "can't convert negative value to unsigned char"),
    (lambda b: b.SetFanState(300), "value too large to convert to unsigned char"),
    (lambda b: b.SetWatchdog(timeSec=5, signalSec=256),
     "value too large to convert to unsigned char"),
    (lambda b: b.SetPowerOnOff(-1, 0), "can't convert negative value to unsigned int"),
    (lambda b: b.SetPowerOnOff(0, 2 ** 32), None),  # the interpreter's own text
])
def test_unsigned_arguments_out_of_range_overflow_before_anything_is_sent(board, sim, call,
                                                                          message):
    sim.clear_log()
    with pytest.raises(OverflowError) as raised:
        call(board)
    if message is not None:
        assert str(raised.value) == message
    assert sim.log(op=orvelsim.OP_TRANSFER) == []


@pytest.mark.parametrize("method, docstring", [
    ("GetFanState", "Get CPU and board fan states."),
    ("GetGpioPins", "Get all the GPIO pin mappings."),
    ("GetStatus", "Get all the board status and statictics."),
    ("GetValues", "Read the board values, raw and engineered."),
    ("SetFanState", "Set the CPU cooling fan state."),
    ("SetGpioPins", "Set the GPIO pins mappigs."),
    ("SetGpioPinCpuFan", "Set the CPU fan control input GPIO pin."),
    ("SetGpioPinPowerOff", "Set the power off input GPIO pin."),
    ("SetGpioPinPowerOnOff", "Set the power on/off input to output GPIO pin."),
    ("SetGpioPinV1", "Set the V1 present output GPIO pin."),
    ("SetGpioPinWatchdog", "Set the watchdog reset input GPIO pin."),
    ("SetGpioPinWatchdogSignal", "Set the watchdog signal output GPIO pin."),
    ("SetPowerOnOff", "Set the power on/off delays."),
    ("SetV2", "Set the power V2 control."),
    ("SetWatchdog", "Set the watchdog timeout."),
    ("WatchdogReset", "Reset the watchdog timeout."),
])
def test_methods_carry_their_docstrings(method, docstring):
    assert getattr(OrvelPy.PyOrvelBoardEthPower, method).__doc__ == docstring


def test_the_class_has_no_spi_methods():
    for name in ("Initialise", "Close", "GetValue"):
        assert not hasattr(OrvelPy.PyOrvelBoardEthPower, name)
