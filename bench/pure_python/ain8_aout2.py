"""The AIN8-AOUT2 board in pure Python: its eight inputs from one 16-byte ADC frame (eight
big-endian 16-bit codes) and an output from one 3-byte DAC frame, over py-spidev, scaled
with the board's calibration entries read over smbus2."""

import struct

import spidev

import board_config

ADC_NODE = (0, 0)
DAC_NODE = (0, 1)
SPEED_HZ = 10000000
INPUTS = 8
BOARD_TYPE = 3  # in the information record
LOAD_A = 0x10  # the DAC's command that loads output A


def open_spidev(bus, chip_select):
    spi = spidev.SpiDev()
    spi.open(bus, chip_select)
    spi.mode = 0
    spi.max_speed_hz = SPEED_HZ
    return spi


class Ain8Aout2Reader:
    def __init__(self, address=0x20):
        _, _, self.calibrations = board_config.read_board(1, address, INPUTS + 2)
        self.adc = open_spidev(*ADC_NODE)
        self.dac = open_spidev(*DAC_NODE)

    def close(self):
        self.adc.close()
        self.dac.close()

    def read(self):
        """(0, the eight codes, their volts): volts = (code + zero) * span."""
        codes = struct.unpack(">8h", bytes(self.adc.xfer2([0] * 16)))
        return 0, list(codes), [(code + zero) * span
                                for code, (zero, span) in zip(codes, self.calibrations)]

    def set_volts_a(self, volts):
        """Output A at `volts`: code = zero + volts * span, truncated to 16 bits."""
        zero, span = self.calibrations[INPUTS]
        code = int(zero + volts * span) & 0xFFFF
        self.dac.xfer2([LOAD_A, code >> 8, code & 0xFF])
        return 0
