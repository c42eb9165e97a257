"""Read the sixteen 4-20 mA inputs of a LOOP-IN16 board in milliamps.

The board sits at I2C address 0x22 on adapter 1, its two converters on SPI bus 1, chip
selects 2 and 3. Runs on a Pi with the board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/loop_in16.py
"""

import sys
import time

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x22
SPI_BUS = 1
LO_CHIP_SELECT = 2
HI_CHIP_SELECT = 3
INPUTS = 16
ADC_CONTINUOUS = 3
READ_TIMEOUT_S = 5.0


def read_every_input(board):
    """Converts until every input has a reading; each read takes one result of each
    converter, which convert their eight inputs in turn."""
    deadline = time.monotonic() + READ_TIMEOUT_S
    while time.monotonic() < deadline:
        result, ready = board.IsAdcReady()
        if result != 0:
            return result
        if ready == 1:
            result = board.AdcRead()
            if result != 0:
                return result
            if all(board.GetValues()[1]):
                return 0
        else:
            time.sleep(0.005)
    return 62  # ETIME


def main():
    # Creating the object checks that a LOOP-IN16 answers and loads its calibration.
    board = OrvelPy.PyOrvelBoardLoopIn16(I2C_CHANNEL, ADDRESS, SPI_BUS)
    result = board.GetCalibrations()
    if result != 0:
        print("no LOOP-IN16 board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    _, zero, span = board.GetCalibration(0)
    print("LOOP-IN16 board at 0x%02x, calibration loaded (input 0: zero %g, span %.9g mA "
          "per count)" % (ADDRESS, zero, span))

    # Opening the channels sets both converters up and runs their self-calibration;
    # then every input, gain 1, 50 Hz output rate with 50/60 Hz rejection.
    selected = (1 << INPUTS) - 1
    result = board.Initialise(LO_CHIP_SELECT, HI_CHIP_SELECT)
    if result == 0:
        result = board.SelectInputs(selected)
    if result == 0:
        result = board.SetConfiguration(gain=1, sigFilter=96, average=0, chopFlg=0,
                                        notchFlg=1, sinc3Flg=0)
    if result == 0:
        result = board.SetSamplingMode(ADC_CONTINUOUS)
    print("Selected inputs: mask 0x%04x" % selected)
    if result == 0:
        result = read_every_input(board)
    if result != 0:
        print("reading the inputs failed (error %d)" % result, file=sys.stderr)
        return 1

    _, codes, milliamps = board.GetValues()
    print("input      code        mA")
    for number in range(INPUTS):
        print("%5d  %8d  %8.3f" % (number, codes[number], milliamps[number]))
    board.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
