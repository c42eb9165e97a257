"""The PROBE8 board in pure Python: its LO converter (inputs 0 to 3) on /dev/spidev1.0 and
its HI converter (4 to 7) on /dev/spidev1.1, AD7193s that convert their four enabled
channels in turn and append the status (whose low bits name the channel) to each result.
A read takes one result of each converter per conversion time, until every input has
one; the counts become millivolts or ohms with the board's calibration entries, then
degrees, the thermocouples against the cold junction that the board measures."""

import math
import struct
import time

import spidev
from smbus2 import SMBus

import board_config
import thermocouples

ADDRESS = 0x21
SPEED_HZ = 10000000
INPUTS = 8
INPUTS_PER_CONVERTER = 4
STATUS = 0x40  # read the status register
DATA = 0x58  # read the data register
NOT_READY = 0x80
COLD_JUNCTION_ACTION = 32

# What each input carries, as the default stack wires it: a thermocouple type letter,
# "rtd", or None for a plain voltage.
SENSORS = ["K", "J", "rtd", "T", "K", "rtd", "N", None]


class Probe8Reader:
    def __init__(self, conversion_s):
        _, _, self.calibrations = board_config.read_board(1, ADDRESS, INPUTS)
        self.conversion_s = conversion_s
        self.converters = []
        for chip_select in (0, 1):
            spi = spidev.SpiDev()
            spi.open(1, chip_select)
            spi.mode = 0
            spi.max_speed_hz = SPEED_HZ
            self.converters.append(spi)
        self.bus = SMBus(1)
        self.codes = [0] * INPUTS

    def close(self):
        for spi in self.converters:
            spi.close()
        self.bus.close()

    def _take_results(self):
        for converter, spi in enumerate(self.converters):
            if spi.xfer2([STATUS, 0])[1] & NOT_READY:
                raise OSError("converter %d has no result" % converter)
        for converter, spi in enumerate(self.converters):
            frame = spi.xfer2([DATA, 0, 0, 0, 0])
            channel = frame[4] & 0x0F
            if channel < INPUTS_PER_CONVERTER:
                self.codes[converter * INPUTS_PER_CONVERTER + channel] = \
                    frame[1] << 16 | frame[2] << 8 | frame[3]

    def cold_junction_degc(self):
        """The board's sensor: 1/16 degC in bits 15 to 3 of a signed little-endian count."""
        record = bytes(self.bus.read_i2c_block_data(ADDRESS, COLD_JUNCTION_ACTION, 2))
        count = struct.unpack("<h", record)[0]
        return math.floor(count / 8.0) / 16.0

    def read(self):
        """(the counts, their millivolts or ohms, their degrees)."""
        for _ in range(INPUTS_PER_CONVERTER):
            time.sleep(self.conversion_s)
            self._take_results()
        values = [(code + zero) * span for code, (zero, span) in zip(self.codes, self.calibrations)]
        cold_junction = self.cold_junction_degc()
        degrees = []
        for sensor, value in zip(SENSORS, values):
            if sensor == "rtd":
                degrees.append(thermocouples.rtd_degc(value))
            elif sensor is None:
                degrees.append(value)
            else:
                degrees.append(thermocouples.thermocouple_degc(sensor, value, cold_junction))
        return list(self.codes), values, degrees
