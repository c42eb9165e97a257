"""Read the eight inputs of an AIN8-AOUT2 board and set its two outputs.

The board sits at I2C address 0x20 on adapter 1, its ADC and DAC on SPI bus 0, chip
selects 0 and 1. Runs on a Pi with the board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/ain8_aout2.py
"""

import sys
import time

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x20
SPI_BUS = 0
ADC_CHIP_SELECT = 0
DAC_CHIP_SELECT = 1
OVAD_ADC_START = 0  # start a conversion by command
READY_TIMEOUT_S = 1.0


def wait_until_ready(board):
    deadline = time.monotonic() + READY_TIMEOUT_S
    while time.monotonic() < deadline:
        result, ready = board.IsAdcReady()
        if result != 0:
            return result
        if ready == 1:
            return 0
        time.sleep(0.001)
    return 62  # ETIME


def main():
    # Creating the object reads the board's information record, checks that an
    # AIN8-AOUT2 answers, and loads its calibration; GetCalibrations tells how that went.
    board = OrvelPy.PyOrvelBoardAin8Aout2(I2C_CHANNEL, ADDRESS, SPI_BUS)
    result = board.GetCalibrations()
    if result != 0:
        print("no AIN8-AOUT2 board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("AIN8-AOUT2 board at 0x%02x, calibration loaded" % ADDRESS)

    result = board.Initialise(ADC_CHIP_SELECT, DAC_CHIP_SELECT)
    if result == 0:
        result = board.SetSamplingMode(OVAD_ADC_START)
    if result == 0:
        result = wait_until_ready(board)
    if result == 0:
        result = board.AdcRead()
    if result != 0:
        print("conversion failed (error %d)" % result, file=sys.stderr)
        return 1

    _, codes, volts = board.GetValues()
    print("input      code     volts")
    for number, (code, value) in enumerate(zip(codes, volts)):
        print("%5d  %8d  %8.4f" % (number, code, value))

    for output, value in (("A", 2.5), ("B", 1.0)):
        result = board.SetValue(0 if output == "A" else 1, value)
        if result != 0:
            print("setting output %s failed (error %d)" % (output, result), file=sys.stderr)
            return 1
        print("output %s set to %.2f V" % (output, value))
    board.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
