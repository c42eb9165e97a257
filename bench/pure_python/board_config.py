"""The boards' configuration protocol in pure Python, over smbus2: one register, the
information record and the calibration table of a board. Records are SMBus I2C-block
transfers at the register of their action; numbers are little-endian."""

import struct

from smbus2 import SMBus

INFO_ACTION = 16
INFO_BYTES = 32
CALIB_NUMBER_ACTION = 22
CALIB_VALUES_ACTION = 24
CALIB_RECORD_BYTES = 13


def read_register(bus_number, address, register, length):
    """One register read, the adapter opened for it and closed again."""
    with SMBus(bus_number) as bus:
        return bus.read_i2c_block_data(address, register, length)


def read_calibration(bus, address, number):
    """(zero, span) of entry `number`: its number written, then its 13-byte record read
    (number, set-bits mask, zero, span)."""
    bus.write_i2c_block_data(address, CALIB_NUMBER_ACTION, [number])
    record = bytes(bus.read_i2c_block_data(address, CALIB_VALUES_ACTION, CALIB_RECORD_BYTES))
    if record[0] != number:
        raise OSError("calibration entry %d answered as %d" % (number, record[0]))
    return struct.unpack_from("<ff", record, 5)


def read_board(bus_number, address, entries):
    """The board's type and serial number from its information record, and its first
    `entries` calibration entries: what building a board object reads."""
    with SMBus(bus_number) as bus:
        info = bytes(bus.read_i2c_block_data(address, INFO_ACTION, INFO_BYTES))
        calibrations = [read_calibration(bus, address, number) for number in range(entries)]
    return info[1], info[3:19].split(b"\0")[0].decode(), calibrations
