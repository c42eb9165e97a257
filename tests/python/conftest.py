"""Fixtures of the module tests: the simulated Pi (preloaded) and an AIN8-AOUT2 board."""

import json
import os

import pytest

import orvelsim

DEFAULT_SCENARIO = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "OrvelSim",
                                "scenarios", "default.json")
BOARD_ADDRESS = 0x20


@pytest.fixture
def sim():
    """The default stack, started afresh for each test."""
    simulator = orvelsim.Simulator()
    simulator.start(DEFAULT_SCENARIO)
    yield simulator
    simulator.stop()


@pytest.fixture
def model(sim):
    """The simulated AIN8-AOUT2 board of the default stack."""
    return sim.board(1, BOARD_ADDRESS)


@pytest.fixture
def board(sim):
    import OrvelPy
    return OrvelPy.PyOrvelBoardAin8Aout2(1, BOARD_ADDRESS, 0)


def scenario_with(**board_fields):
    """The default stack with the AIN8-AOUT2 board's description changed."""
    with open(DEFAULT_SCENARIO) as file:
        scenario = json.load(file)
    scenario["boards"][0].update(board_fields)
    return scenario
