"""Use the Pi's own facilities: which Pi this is, a GPIO pin, register reads and writes on
the I2C bus and a full-duplex SPI transfer.

The AIN8-AOUT2 board at I2C address 0x20 on adapter 1 answers on I2C (its information
record, which every board keeps at register 16, and its conversion start and status
registers) and its ADC, on SPI bus 0, chip select 0, on SPI. GPIO 22 is driven as an
output. Runs on a Pi with the
board, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/pi_facilities.py
"""

import sys
import time

import OrvelPy

I2C_CHANNEL = 1
BOARD_ADDRESS = 0x20
INFO_REGISTER = 16  # every board's 32-byte information record
INFO_SIZE = 32
RUN_REGISTER = 39  # the AIN8-AOUT2's conversion start: write 1
STATUS_REGISTER = 41  # its status: bit 0 set while the ADC converts
READY_TIMEOUT_S = 1.0
SPI_BUS = 0
ADC_CHIP_SELECT = 0
SPI_SPEED_HZ = 1000000
SPI_MODE = 0
ADC_FRAME_SIZE = 16  # eight 16-bit inputs, most significant byte first
GPIO_PIN = 22
GPIO_OUTPUT = 1  # the pin function code of an output


def fail(what, result):
    print("%s failed (error %d)" % (what, result), file=sys.stderr)
    return 1


def main():
    info = OrvelPy.PyOrvelPiInfo()
    if info.GetConstructResult() != 0:
        return fail("reading /proc/cpuinfo", info.GetConstructResult())
    print("%s, revision code %06x, %d MB; library %s of %s"
          % (info.GetModelString().decode(), info.GetCpuInfoRevision(), info.GetMemSize(),
             info.GetLibraryVersion().decode(), info.GetLibraryDate().decode()))

    gpio = OrvelPy.PyOrvelPiGpio()
    result = gpio.GetConstructResult()
    if result == 0:
        result = gpio.SetPinMode(pin=GPIO_PIN, mode=GPIO_OUTPUT)
    if result == 0:
        result = gpio.SetPinValue(pin=GPIO_PIN, stateFlg=1)
    if result != 0:
        return fail("driving GPIO %d" % GPIO_PIN, result)
    print("GPIO %d driven high, reads %d" % (GPIO_PIN, gpio.GetPinValue(GPIO_PIN)))
    gpio.SetPinValue(GPIO_PIN, 0)

    i2c = OrvelPy.PyOrvelI2cInterface()
    result = i2c.Open(I2C_CHANNEL, BOARD_ADDRESS)
    if result == 0:
        result, record = i2c.ReadReg(devReg=INFO_REGISTER, length=INFO_SIZE)
    if result != 0:
        return fail("reading the board at 0x%02x" % BOARD_ADDRESS, result)
    serial = bytes(record[3:19]).rstrip(b"\0").decode()
    print("board at 0x%02x: type %d, revision %d, serial %s, firmware 0x%04x"
          % (BOARD_ADDRESS, record[1], record[2], serial, record[19] | record[20] << 8))
    # A conversion by command, then the status polled until the ADC is done.
    result, _ = i2c.WriteReg(devReg=RUN_REGISTER, data=[1])
    deadline = time.monotonic() + READY_TIMEOUT_S
    while result == 0:
        result, status = i2c.ReadReg(STATUS_REGISTER, 1)
        if result != 0 or status[0] & 1 == 0:
            break
        if time.monotonic() > deadline:
            result = 62  # ETIME
        time.sleep(0.001)
    if result != 0:
        return fail("the conversion", result)
    i2c.Close()

    spi = OrvelPy.PyOrvelSpiInterface(SPI_BUS)
    result = spi.Open(ADC_CHIP_SELECT, SPI_SPEED_HZ, SPI_MODE)
    if result == 0:
        result, frame = spi.WriteRead([0] * ADC_FRAME_SIZE)
    if result != 0:
        return fail("the transfer on spidev%d.%d" % (SPI_BUS, ADC_CHIP_SELECT), result)
    codes = [int.from_bytes(bytes(frame[i:i + 2]), "big", signed=True)
             for i in range(0, ADC_FRAME_SIZE, 2)]
    print("ADC frame on spidev%d.%d: %s" % (SPI_BUS, ADC_CHIP_SELECT,
                                           " ".join("%d" % code for code in codes)))
    spi.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
