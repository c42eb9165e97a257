"""Drive the sixteen 4-20 mA outputs of a LOOP-OUT16 board.

The board sits at I2C address 0x23 on adapter 1, its two converters on SPI bus 1, chip
selects 4 (outputs 0 to 7) and 5 (outputs 8 to 15). Runs on a Pi with the board, and
unchanged on the simulated Pi:

    ./run sim -- python3 examples/loop_out16.py
"""

import sys

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x23
SPI_BUS = 1
LO_CHIP_SELECT = 4
HI_CHIP_SELECT = 5
OUTPUTS = 16
CURRENTS_MA = [4.0, 8.0, 12.0, 16.0, 20.0]


def main():
    # Creating the object reads the board's information record, checks that a
    # LOOP-OUT16 answers, and loads its calibration; GetCalibrations tells how that went.
    board = OrvelPy.PyOrvelBoardLoopOut16(I2C_CHANNEL, ADDRESS, SPI_BUS)
    result = board.GetCalibrations()
    if result != 0:
        print("no LOOP-OUT16 board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("LOOP-OUT16 board at 0x%02x, calibration loaded" % ADDRESS)

    result = board.Initialise(LO_CHIP_SELECT, HI_CHIP_SELECT)
    if result != 0:
        print("setting up the converters failed (error %d)" % result, file=sys.stderr)
        return 1

    # Floats are milliamps, turned into DAC codes by each output's calibration entry;
    # all sixteen outputs change in one call.
    currents = [CURRENTS_MA[output % len(CURRENTS_MA)] for output in range(OUTPUTS)]
    result = board.SetValues(currents)
    if result != 0:
        print("setting the outputs failed (error %d)" % result, file=sys.stderr)
        return 1
    for first in (0, 8):
        print("outputs %2d-%2d set to %s mA" % (first, first + 7, " ".join(
            "%5.2f" % current for current in currents[first:first + 8])))
    board.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
