"""The LOOP-IN16 board in pure Python: its LO converter (inputs 0 to 7) on /dev/spidev1.2
and its HI converter (8 to 15) on /dev/spidev1.3, AD7193s that convert their eight enabled
channels in turn and append the status (whose low bits name the channel) to each result.
A read takes one result of each converter per conversion time, until every input has
one; the counts become milliamps with the board's calibration entries."""

import time

import spidev

import board_config

ADDRESS = 0x22
SPEED_HZ = 10000000
INPUTS = 16
INPUTS_PER_CONVERTER = 8
STATUS = 0x40  # read the status register
DATA = 0x58  # read the data register
NOT_READY = 0x80


class LoopIn16Reader:
    def __init__(self, conversion_s):
        _, _, self.calibrations = board_config.read_board(1, ADDRESS, INPUTS)
        self.conversion_s = conversion_s
        self.converters = []
        for chip_select in (2, 3):
            spi = spidev.SpiDev()
            spi.open(1, chip_select)
            spi.mode = 0
            spi.max_speed_hz = SPEED_HZ
            self.converters.append(spi)
        self.codes = [0] * INPUTS

    def close(self):
        for spi in self.converters:
            spi.close()

    def read(self):
        """(0, the counts, their milliamps)."""
        for _ in range(INPUTS_PER_CONVERTER):
            time.sleep(self.conversion_s)
            for converter, spi in enumerate(self.converters):
                if spi.xfer2([STATUS, 0])[1] & NOT_READY:
                    raise OSError("converter %d has no result" % converter)
            for converter, spi in enumerate(self.converters):
                frame = spi.xfer2([DATA, 0, 0, 0, 0])
                channel = frame[4] & 0x0F
                if channel < INPUTS_PER_CONVERTER:
                    self.codes[converter * INPUTS_PER_CONVERTER + channel] = \
                        frame[1] << 16 | frame[2] << 8 | frame[3]
        return 0, list(self.codes), [(code + zero) * span
                                     for code, (zero, span) in zip(self.codes, self.calibrations)]
