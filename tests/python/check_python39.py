"""The module built for Python 3.9 imports in a 3.9 interpreter and drives a board."""

import sys

import orvelsim
import OrvelPy

assert sys.version_info[:2] == (3, 9), sys.version
assert OrvelPy.__file__.endswith(".cpython-39-x86_64-linux-gnu.so") or "39" in OrvelPy.__file__
sim = orvelsim.Simulator()
sim.start(sys.argv[1])
board = OrvelPy.PyOrvelBoardAin8Aout2(1, 0x20, 0)
assert board.Initialise(0, 1) == 0
assert board.SetSamplingMode(0) == 0
assert board.AdcRead() == 0
result, raw, volts = board.GetValues()
assert result == 0 and raw[1] == -16384 and volts[5] == 1.25, (result, raw, volts)
assert board.SetValue(0, 2.5) == 0
assert abs(sim.board(1, 0x20).get("output.a.volts") - 2.5) < 1e-3
print("OrvelPy for Python 3.9 imports and drives the simulated board")
