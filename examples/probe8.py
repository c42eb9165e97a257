"""Read the eight temperature inputs of a PROBE8 board in degrees Celsius.

The board sits at I2C address 0x21 on adapter 1, its two converters on SPI bus 1, chip
selects 0 and 1. INPUTS says what is wired to each input; change it to match your board.
Runs on a Pi with the board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/probe8.py
"""

import sys
import time

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x21
SPI_BUS = 1
LO_CHIP_SELECT = 0
HI_CHIP_SELECT = 1
READ_TIMEOUT_S = 5.0

# Sensor codes and thermocouple type codes of the library.
RAW, THERMOCOUPLE, RTD = 0, 1, 2
TC_TYPES = {"B": 1, "E": 2, "J": 3, "K": 4, "N": 5, "R": 6, "S": 7, "T": 8}
ADC_CONTINUOUS = 3

# What each input carries: (sensor, thermocouple type letter or None).
INPUTS = [
    (THERMOCOUPLE, "K"), (THERMOCOUPLE, "J"), (RTD, None), (THERMOCOUPLE, "T"),
    (THERMOCOUPLE, "K"), (RTD, None), (THERMOCOUPLE, "N"), (RAW, None),
]


def describe(sensor, letter):
    if sensor == THERMOCOUPLE:
        return "thermocouple %s" % letter
    return "RTD (Pt100)" if sensor == RTD else "raw voltage"


def read_every_input(board):
    """Converts until every input has a reading; each read takes one result of each
    converter, which convert their four inputs in turn."""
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
    # Creating the object checks that a PROBE8 answers and loads its calibration.
    board = OrvelPy.PyOrvelBoardProbe8(I2C_CHANNEL, ADDRESS, SPI_BUS)
    result = board.GetCalibrations()
    if result != 0:
        print("no PROBE8 board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("PROBE8 board at 0x%02x, calibration loaded:" % ADDRESS)
    for number in range(len(INPUTS)):
        _, zero, span = board.GetCalibration(number)
        print("  input %d: zero %g, span %.9g per count" % (number, zero, span))

    # Opening the channels sets both converters up and runs their self-calibration.
    result = board.Initialise(LO_CHIP_SELECT, HI_CHIP_SELECT)
    print("Input types:")
    for number, (sensor, letter) in enumerate(INPUTS):
        if result == 0:
            result = board.SetInputType(number, sensor, TC_TYPES.get(letter, 0), 1)
        print("  input %d: %s" % (number, describe(sensor, letter)))
    # Every input; gain 1, 50 Hz output rate with 50/60 Hz rejection, sinc4.
    selected = (1 << len(INPUTS)) - 1
    if result == 0:
        result = board.SelectInputs(selected)
    if result == 0:
        result = board.SetConfiguration(gain=1, sigFilter=96, average=0, chopFlg=0,
                                        notchFlg=1, sinc3Flg=0)
    if result == 0:
        result = board.SetSamplingMode(ADC_CONTINUOUS)
    print("Selected inputs: mask 0x%02x" % selected)
    if result == 0:
        result = read_every_input(board)
    if result != 0:
        print("reading the inputs failed (error %d)" % result, file=sys.stderr)
        return 1

    _, cold_junction = board.GetCjTemperature()
    _, codes, values = board.GetValues()
    _, degrees = board.GetDegValues()
    print("Cold junction at %.2f degC" % cold_junction)
    print("input  sensor              code      value        degC")
    for number, (sensor, letter) in enumerate(INPUTS):
        unit = "ohm" if sensor == RTD else "mV"
        celsius = "%8.2f" % degrees[number] if sensor != RAW else "       -"
        print("%5d  %-16s %8d  %9.4f %-3s %s" % (number, describe(sensor, letter), codes[number],
                                                values[number], unit, celsius))
    board.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
