"""Print the measurements and status of an ETH-POWER board and switch its CPU fan on.

The board sits at I2C address 0x25 on adapter 1 and is reached over I2C only. Runs on a Pi
powered by the board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/eth_power.py
"""

import sys

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x25
MEASUREMENTS = [("V1", "V"), ("V2", "V"), ("VP", "V"), ("5 V rail", "V"),
                ("5 V rail current", "A"), ("board temperature", "degC")]
SIGNALS = ["V1 present", "power on/off", "watchdog feed", "watchdog signal", "CPU fan",
           "power off"]
INVERTED = 0x80


def main():
    board = OrvelPy.PyOrvelBoardEthPower(I2C_CHANNEL, ADDRESS)
    # The first reading also loads the board's calibration, which scales the counts.
    result, counts, values = board.GetValues()
    if result != 0:
        print("no ETH-POWER board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("measurement          count     value")
    for (name, unit), count, value in zip(MEASUREMENTS, counts, values):
        print("%-18s  %7d  %8.3f %s" % (name, count, value, unit))

    result, power, t2, watchdog, cycles, watchdogCycles, overTempCycles = board.GetStatus()
    if result == 0:
        print("power on/off signal %d, T2 signal %d, watchdog signal %d" % (power, t2, watchdog))
        print("%d power cycles (%d by the watchdog, %d by over-temperature)"
              % (cycles, watchdogCycles, overTempCycles))

    result, *lines = board.GetGpioPins()
    if result == 0:
        print("signals on the Pi's GPIO lines: " + ", ".join(
            "%s %d%s" % (name, line & 0x7F, " (inverted)" if line & INVERTED else "")
            for name, line in zip(SIGNALS, lines)))

    result = board.SetFanState(1)
    if result == 0:
        result, cpuFan, boardFan = board.GetFanState()
    if result != 0:
        print("switching the CPU fan failed (error %d)" % result, file=sys.stderr)
        return 1
    print("CPU fan %s, board fan %s" % ("on" if cpuFan else "off", "on" if boardFan else "off"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
