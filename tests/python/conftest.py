"""Fixtures of the module tests: the simulated Pi (preloaded) and a board of each board
class, on the board of its type in the stack of that class (see board_classes.py)."""

import pytest

import orvelsim

from board_classes import BOARD_CLASSES, DEFAULT_SCENARIO


@pytest.fixture
def sim(request):
    """The simulated stack, started afresh for each test: the default stack, or, for a
    test of a board class, the stack that holds the board of that class."""
    scenario = DEFAULT_SCENARIO
    if "board_class" in request.fixturenames:
        scenario = request.getfixturevalue("board_class").scenario
    simulator = orvelsim.Simulator()
    simulator.start(scenario)
    yield simulator
    simulator.stop()


@pytest.fixture(params=BOARD_CLASSES, ids=repr)
def board_class(request):
    """Each board class in turn; a test file of one board class overrides it."""
    return request.param


@pytest.fixture
def model(sim, board_class):
    """The simulated board that the board class drives."""
    return sim.board(board_class.adapter, board_class.address)


@pytest.fixture
def board(sim, board_class):
    return board_class.make()
