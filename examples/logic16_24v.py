"""Read the 16 inputs of a LOGIC16-24V board and drive a pattern on its 16 outputs.

The board sits at I2C address 0x24 on adapter 1; its two port expanders share SPI bus 0,
chip select 2. Runs on a Pi with the board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/logic16_24v.py
"""

import sys

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x24
SPI_BUS = 0
CHIP_SELECT = 2
CHANNELS = 16


def channels(word):
    """The word as one column per channel, channel 0 first: 1 on, . off."""
    return " ".join("1" if word >> channel & 1 else "." for channel in range(CHANNELS))


def main():
    # Creating the object checks that a LOGIC16-24V answers at the address; Initialise opens
    # the chip select and sets the expanders up (inputs with pull-ups, outputs all off).
    board = OrvelPy.PyOrvelBoardLogic16_24V(I2C_CHANNEL, ADDRESS, SPI_BUS)
    result = board.Initialise(CHIP_SELECT)
    if result != 0:
        print("no LOGIC16-24V board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1

    result, inputs = board.GetInputs()
    if result != 0:
        print("reading the inputs failed (error %d)" % result, file=sys.stderr)
        return 1
    print("channel  %s" % " ".join("%d" % (channel % 10) for channel in range(CHANNELS)))
    print("inputs   %s   0x%04X" % (channels(inputs), inputs))

    # One output on at a time, from channel 0 to 15, each read back from the expanders.
    for channel in range(CHANNELS):
        pattern = 1 << channel
        result = board.SetOutputs(pattern)
        if result == 0:
            result, outputs = board.GetOutputs()
            if result == 0 and outputs != pattern:
                result = 5  # EIO: the outputs do not hold what was set
        if result != 0:
            print("driving output %d failed (error %d)" % (channel, result), file=sys.stderr)
            return 1
    print("walked one output on across all %d channels" % CHANNELS)

    # The outputs then follow the inputs.
    result = board.SetOutputs(inputs)
    if result != 0:
        print("setting the outputs failed (error %d)" % result, file=sys.stderr)
        return 1
    print("outputs  %s   0x%04X (the inputs)" % (channels(inputs), inputs))

    # An interrupt on any change of an input: the board's IRQ line stays low from the change
    # until the inputs are read again.
    board.SetIntOnChange(control=0x0000, defValue=0x0000)
    board.SetInterruptEnable(0xFFFF)
    result, flags = board.GetInterruptFlags()
    print("interrupt on change armed on all inputs; changed since: 0x%04X" % flags)
    board.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
