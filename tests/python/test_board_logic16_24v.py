"""PyOrvelBoardLogic16_24V on the simulated stack: the 16-bit words on the wire, how its
arguments are kept to 16 bits, its result shapes and docstrings, and an interrupt on change
reaching the board's IRQ line. The families and conventions it shares with the other board
classes are checked in test_module_frame.py and test_board_families.py."""

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named

LOGIC16 = board_class_named("PyOrvelBoardLogic16_24V")
EXPANDERS = "/dev/spidev0.2"
CHIP_SELECT = 2
IRQ_PIN = 25


def frames(sim):
    return [t.out for t in sim.log(device=EXPANDERS, op=orvelsim.OP_TRANSFER)]


@pytest.fixture
def board_class():
    return LOGIC16


@pytest.fixture
def ready(board, sim):
    """The board with its expanders set up and a clean log."""
    assert board.Initialise(CHIP_SELECT) == 0
    sim.clear_log()
    return board


def test_initialise_sets_both_expanders_up_at_ten_megahertz(board, sim):
    assert board.Initialise(channel=CHIP_SELECT) == 0
    assert len(frames(sim)) == 11
    speeds = [t.argument for t in sim.log(device=EXPANDERS, op=orvelsim.OP_IOCTL)
              if t.request == 0x40046B04]
    assert speeds == [10000000]
    assert board.Initialise(CHIP_SELECT, speedHz=1000000) == 0
    assert board.Close() == 0
    assert board.GetInputs() == (22, 0), "a closed channel moves nothing"


def test_words_are_kept_to_their_low_sixteen_bits(ready, sim, model):
    for given, kept in [(0x1FFFF, 0xFFFF), (-1, 0xFFFF), (0x18001, 0x8001), (2.9, 2)]:
        assert ready.SetOutputs(given) == 0
        assert model.get("outputs") == kept
        assert ready.GetOutputs() == (0, kept)
    assert frames(sim)[:2] == [b"\x40\x13\xff", b"\x42\x13\xff"]


@pytest.mark.parametrize("setter, getter", [
    ("SetInputPolarity", "GetInputPolarity"),
    ("SetInterruptEnable", "GetInterruptEnable"),
])
def test_each_word_reads_back_as_a_code_and_value(ready, setter, getter):
    assert getattr(ready, setter)(0x0F0F) == 0
    assert getattr(ready, getter)() == (0, 0x0F0F)
    with pytest.raises(TypeError):
        getattr(ready, setter)(**{"value": 1})  # one positional argument only


def test_inputs_and_interrupt_on_change_up_to_the_irq_line(ready, sim, model, pi):
    gpio = OrvelPy.PyOrvelPiGpio()               # the line as the Pi reads it
    assert gpio.SetPinMode(IRQ_PIN, 0) == 0
    assert ready.GetInputs() == (0, 0x3C5A)
    assert ready.SetIntOnChange(control=0x0001, defValue=0x0000) == 0
    assert ready.GetIntOnChange() == (0, 0x0001, 0x0000)
    assert ready.SetInterruptEnable(0x0001) == 0
    assert sim.level(IRQ_PIN) == 1 and gpio.GetPinValue(IRQ_PIN) == 1
    model.set("input.0.level", 1)                # differs from its default value 0
    assert sim.level(IRQ_PIN) == 0 and gpio.GetPinValue(IRQ_PIN) == 0
    assert ready.GetInterruptFlags() == (0, 0x0001)
    model.set("input.0.level", 0)
    assert ready.GetInputs() == (0, 0x3C5A)      # reading the inputs clears it
    assert sim.level(IRQ_PIN) == 1 and gpio.GetPinValue(IRQ_PIN) == 1


def test_ce_decode_and_irq_take_their_keywords(board, sim, model):
    assert board.SetCeDecode(usedMask=0x01, polMask=0x03, adrIds=[3]) == 0
    assert model.get_bytes("ce0") == bytes([0x01, 0x83, 3, 0, 0, 0])
    assert board.SetIrq(used0Mask=0x0101, activeLow0Flg=1, openDrain0Flg=0, used1Mask=0,
                        activeLow1Flg=0, openDrain1Flg=1) == 0
    assert model.get_bytes("irqs") == bytes([0x01, 0x01, 0, 0, 0, 0x0A])
    assert frames(sim) == []


@pytest.mark.parametrize("method, docstring", [
    ("Close", "Close the the board's SPI channel."),
    ("GetInputPolarity", "Get input polarity."),
    ("GetInputs", "Get inputs."),
    ("GetInterruptEnable", "Get interrupt enables."),
    ("GetInterruptFlags", "Get the interrupt flags."),
    ("GetIntOnChange", "Get interrupt on change values."),
    ("GetOutputs", "Get outputs."),
    ("Initialise", "Initialise the board."),
    ("SetInputPolarity", "Set input polarity."),
    ("SetInterruptEnable", "Set input interrupt enable mask."),
    ("SetIntOnChange", "Set interrupts on change values."),
    ("SetOutputs", "Set the outputs."),
])
def test_methods_carry_their_docstrings(method, docstring):
    assert getattr(OrvelPy.PyOrvelBoardLogic16_24V, method).__doc__ == docstring
