"""PyOrvelBoardTwinCan and PyOrvelBoardCanUart on the simulated stack: their chip-select
and interrupt records under their keyword names, CAN-UART-ISO's duplex flag, and their
docstrings. The families and conventions they share with the other board classes are
checked in test_module_frame.py and test_board_families.py."""

import pytest

import OrvelPy

from board_classes import board_class_named

TWIN_CAN = board_class_named("PyOrvelBoardTwinCan")
CAN_UART = board_class_named("PyOrvelBoardCanUart")


@pytest.mark.parametrize("board_class", [TWIN_CAN, CAN_UART], ids=repr)
def test_ce_decode_forwards_the_address_list_to_both_records(board, model):
    assert board.SetCeDecode(1, 0, 1, 0, [3]) == 0
    assert model.get_bytes("ce0") == bytes([0x01, 0x80, 3, 0, 0, 0])
    assert model.get_bytes("ce1") == bytes([0x01, 0x80, 3, 0, 0, 0])
    assert board.SetCeDecode(usedUartMask=0x80, polUartMask=0x11, usedCanMask=0x02,
                             polCanMask=0x22, adrIds=(1, 2, 3, 4)) == 0
    assert model.get_bytes("ce0") == bytes([0x80, 0x81, 1, 2, 3, 4])
    assert model.get_bytes("ce1") == bytes([0x82, 0x82, 1, 2, 3, 4])


@pytest.mark.parametrize("board_class, names", [
    (TWIN_CAN, ("usedCan1Mask", "activeLowCan1Flg", "openDrainCan1Flg", "usedCan2Mask",
                "activeLowCan2Flg", "openDrainCan2Flg")),
    (CAN_UART, ("usedUartMask", "activeLowUartFlg", "openDrainUartFlg", "usedCanMask",
                "activeLowCanFlg", "openDrainCanFlg")),
], ids=repr)
def test_irq_takes_its_keywords(board, model, names):
    assert board.SetIrq(**dict(zip(names, (0x0001, 1, 0, 0x0002, 0, 1)))) == 0
    assert model.get_bytes("irqs") == bytes([0x01, 0x00, 0x02, 0x00, 0x00, 0x0A])


@pytest.mark.parametrize("board_class", [CAN_UART], ids=repr)
def test_the_duplex_flag_is_kept_by_the_board_and_saved(board, model):
    assert board.GetFullHalfDuplex() == (0, 0)
    assert board.SetFullHalfDuplex(1) == 0
    assert board.GetFullHalfDuplex() == (0, 1)
    assert board.SaveSettings() == 0
    assert board.SetFullHalfDuplex(257) == 0     # an int: its low 8 bits
    model.power_cycle()
    assert board.GetFullHalfDuplex() == (0, 1)
    with pytest.raises(TypeError):
        board.SetFullHalfDuplex(fhFlg=1)


@pytest.mark.parametrize("cls, method, docstring", [
    (OrvelPy.PyOrvelBoardCanUart, "GetFullHalfDuplex", "Get the /F-H signal state."),
    (OrvelPy.PyOrvelBoardCanUart, "SetFullHalfDuplex", "Set the /F-H signal state."),
])
def test_methods_carry_their_docstrings(cls, method, docstring):
    assert getattr(cls, method).__doc__ == docstring
