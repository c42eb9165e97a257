"""The board classes of OrvelPy that the shared checks run on, each with the stack that holds
its board: the default stack, or, for a board type the default stack lacks, the default
stack with the board of a kindred type changed into one of this type. A board class joins
every shared check with one entry in BOARD_CLASSES."""

import json
import os

DEFAULT_SCENARIO = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "OrvelSim",
                                "scenarios", "default.json")

with open(DEFAULT_SCENARIO) as _file:
    STACK = json.load(_file)["boards"]


def _address(description):
    return int(str(description["address"]), 0)


def scenario_with(board_type, **board_fields):
    """The default stack with the description of the board of board_type changed."""
    with open(DEFAULT_SCENARIO) as file:
        scenario = json.load(file)
    next(board for board in scenario["boards"] if board["type"] == board_type).update(board_fields)
    return scenario


def _board_of(board_type):
    """The default stack's description of its board of board_type."""
    return next(board for board in STACK if board["type"] == board_type)


def _spi_bus(description):
    """The SPI bus of the board's chips (0 for a board without any)."""
    return min((chip["bus"] for chip in description.get("chips", {}).values()), default=0)


class BoardClass:
    """A board class of the module and what its shared methods need to be driven."""

    def __init__(self, name, board_type, spi_bus, unconstructed_call, calibrations=0,
                 inputs=0, outputs=0, converters=0, chip_selects=(), ce_masks=0,
                 stands_in_for=None, reads_table_when_built=True, board_fields=None):
        self.name = name
        self.board_type = board_type
        self.spi_bus = spi_bus                        # the constructor takes spiBus
        self.unconstructed_call = unconstructed_call  # answers 5 on an unconstructed board
        self.calibrations = calibrations              # entries of the calibration family
        self.inputs = inputs                          # inputs of the readings families
        self.outputs = outputs                        # outputs of SetValue
        self.converters = converters                  # converters of the per-converter forms
        self.chip_selects = chip_selects              # Initialise's channels on the stack
        self.ce_masks = ce_masks                      # masks SetCeDecode takes before adrIds
        self.reads_table_when_built = reads_table_when_built  # else at its first use
        # What the sim fixture starts for the tests of this class: the default stack, or
        # that stack with its board of type stands_in_for made a board of this type (and
        # given board_fields, where the kindred board's own would not fit it).
        if stands_in_for is None:
            self.scenario = DEFAULT_SCENARIO
            self.boards = STACK
        else:
            self.scenario = scenario_with(stands_in_for, type=board_type, **(board_fields or {}))
            self.boards = self.scenario["boards"]
        description = next(board for board in self.boards if board["type"] == board_type)
        self.adapter = description["adapter"]
        self.address = _address(description)
        self.bus = _spi_bus(description)

    def __repr__(self):
        return self.name

    @property
    def cls(self):
        import OrvelPy
        return getattr(OrvelPy, self.name)

    @property
    def docstring(self):
        return "Orvel board %s object." % self.board_type

    @property
    def parameters(self):
        return ("i2cChannel", "i2cAddress") + (("spiBus",) if self.spi_bus else ())

    def arguments(self, address=None):
        """Constructor arguments for the board of the stack, or for another address."""
        return ((self.adapter, self.address if address is None else address)
                + ((self.bus,) if self.spi_bus else ()))

    def make(self, address=None):
        return self.cls(*self.arguments(address))

    def other_board_address(self):
        """The address of a board of another type on the same adapter."""
        return next(_address(board) for board in self.boards
                    if board["type"] != self.board_type and board["adapter"] == self.adapter)

    def free_address(self):
        """An address on the adapter where no board answers."""
        taken = {_address(board) for board in self.boards if board["adapter"] == self.adapter}
        return next(address for address in range(0x30, 0x78) if address not in taken)


BOARD_CLASSES = [
    BoardClass("PyOrvelBoardAin8Aout2", "AIN8-AOUT2", spi_bus=True,
               unconstructed_call=lambda board: board.SaveSettings(),
               calibrations=10, inputs=8, outputs=2, chip_selects=(0, 1), ce_masks=4),
    BoardClass("PyOrvelBoardCanUart", "CAN-UART-ISO", spi_bus=False,
               unconstructed_call=lambda board: board.SaveSettings(), ce_masks=4),
    BoardClass("PyOrvelBoardTwinCan", "TWIN-CAN-ISO", spi_bus=False,
               unconstructed_call=lambda board: board.SetIrq(1, 0, 0, 2, 0, 0), ce_masks=4),
    BoardClass("PyOrvelBoardLogic16_24V", "LOGIC16-24V", spi_bus=True,
               unconstructed_call=lambda board: board.SetIrq(1, 0, 0, 2, 0, 0),
               chip_selects=(2,), ce_masks=2),
    BoardClass("PyOrvelBoardEthPower", "ETH-POWER", spi_bus=False,
               unconstructed_call=lambda board: board.WatchdogReset(), calibrations=6,
               reads_table_when_built=False),
    BoardClass("PyOrvelBoardLoopOut8", "LOOP-OUT8", spi_bus=True,
               unconstructed_call=lambda board: board.SetCeDecode(1, 0, [0]),
               calibrations=8, outputs=8, chip_selects=(4,), ce_masks=2,
               stands_in_for="LOOP-OUT16"),
    BoardClass("PyOrvelBoardLoopOut16", "LOOP-OUT16", spi_bus=True,
               unconstructed_call=lambda board: board.SetCeDecode(1, 0, 2, 0, [0]),
               calibrations=16, outputs=16, chip_selects=(4, 5), ce_masks=4),
    BoardClass("PyOrvelBoardLoopIn8", "LOOP-IN8", spi_bus=True,
               unconstructed_call=lambda board: board.SelectInputs(1),
               calibrations=8, inputs=8, chip_selects=(2,), ce_masks=2,
               stands_in_for="LOOP-IN16",
               board_fields={"inputs": _board_of("LOOP-IN16")["inputs"][:8]}),
    BoardClass("PyOrvelBoardLoopIn16", "LOOP-IN16", spi_bus=True,
               unconstructed_call=lambda board: board.SelectInputs(1),
               calibrations=16, inputs=16, converters=2, chip_selects=(2, 3), ce_masks=4),
    BoardClass("PyOrvelBoardProbe4", "PROBE4", spi_bus=True,
               unconstructed_call=lambda board: board.SelectInputs(1),
               calibrations=4, inputs=4, chip_selects=(0,), ce_masks=2,
               stands_in_for="PROBE8",
               board_fields={"inputs": _board_of("PROBE8")["inputs"][:4]}),
    BoardClass("PyOrvelBoardProbe8", "PROBE8", spi_bus=True,
               unconstructed_call=lambda board: board.SelectInputs(1),
               calibrations=8, inputs=8, converters=2, chip_selects=(0, 1), ce_masks=4),
]


def board_class_named(name):
    return next(board_class for board_class in BOARD_CLASSES if board_class.name == name)
