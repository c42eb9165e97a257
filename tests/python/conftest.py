"""Fixtures of the module tests: the simulated Pi (preloaded) and a board of each board
class, on the board of its type in the stack of that class (see board_classes.py). A test
of GPIO lines takes the fixture pi, and then runs on each simulated Pi of PI_SCENARIOS."""

import os

import pytest

import orvelsim

from board_classes import BOARD_CLASSES, DEFAULT_SCENARIO

# The default stack on a Pi 4 (sysfs GPIO numbered from 512), on a Pi 5 (RP1's GPIO, sysfs
# from 571) and on a Pi 4 whose kernel has no sysfs GPIO.
PI_SCENARIOS = ["default.json", "pi5.json", "pi4-no-sysfs.json"]


@pytest.fixture(params=PI_SCENARIOS, ids=lambda name: name[:-len(".json")])
def pi(request):
    """The scenario file of each simulated Pi in turn, for the sim fixture to start."""
    return os.path.join(os.path.dirname(DEFAULT_SCENARIO), request.param)


@pytest.fixture
def sim(request):
    """The simulated stack, started afresh for each test: the default stack, or, for a
    test of a board class, the stack that holds the board of that class; for a test that
    takes pi, the stack on that Pi."""
    scenario = DEFAULT_SCENARIO
    if "board_class" in request.fixturenames:
        scenario = request.getfixturevalue("board_class").scenario
    if "pi" in request.fixturenames:
        scenario = request.getfixturevalue("pi")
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
