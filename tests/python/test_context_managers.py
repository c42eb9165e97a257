"""Every class of the module is a context manager: a with block gives the instance itself
and, on the way out, closes it through its Close() where it has one, without swallowing an
exception. The module tells its version."""

import os

import pytest

import orvelsim
import OrvelPy

from board_classes import board_class_named

CLASS_NAMES = [name for name in vars(OrvelPy) if not name.startswith("__")]
WITH_CLOSE = [name for name in CLASS_NAMES if hasattr(getattr(OrvelPy, name), "Close")]


def make(name, cls=None):
    """An instance of the class (or of a subclass of it) on the simulated stack."""
    cls = cls or getattr(OrvelPy, name)
    if name.startswith("PyOrvelBoard"):
        return cls(*board_class_named(name).arguments())
    return cls(*((0,) if name == "PyOrvelSpiInterface" else ()))


class Raised(Exception):
    pass


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_a_with_block_gives_the_instance_and_lets_its_exception_through(name, sim):
    closed = []

    class Recording(getattr(OrvelPy, name)):
        def Close(self):
            closed.append(self)
            return super().Close() if name in WITH_CLOSE else 0

    instance = make(name, Recording)
    with pytest.raises(Raised):
        with instance as entered:
            assert entered is instance
            raise Raised()
    assert closed == ([instance] if name in WITH_CLOSE else [])
    assert instance.__exit__(None, None, None) is False


def test_leaving_the_block_closes_the_board_s_spi_channels(sim):
    with OrvelPy.PyOrvelBoardProbe8(1, 0x21, 1) as board:
        assert board.Initialise(0, 1) == 0
        opened = {entry.device for entry in sim.log(op=orvelsim.OP_OPEN)
                  if entry.device.startswith("/dev/spidev")}
        sim.clear_log()
    assert opened == {"/dev/spidev1.0", "/dev/spidev1.1"}
    assert sorted(entry.device for entry in sim.log(op=orvelsim.OP_CLOSE)) == \
        ["/dev/spidev1.0", "/dev/spidev1.1"]
    # The instance stays usable, as after Close().
    assert board.Initialise(0, 1) == 0


def test_the_module_tells_the_project_s_version():
    assert OrvelPy.__version__ == os.environ["ORVEL_VERSION"]
