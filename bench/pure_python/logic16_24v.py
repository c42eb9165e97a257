"""The LOGIC16-24V board in pure Python: its two port expanders share one chip select and
tell their frames apart by the hardware address in the opcode (expander 0: channels 0 to
7, expander 1: 8 to 15); inputs are read from port A, outputs written to port B."""

import spidev

GPIOA = 0x12
GPIOB = 0x13
READ = 0x41
WRITE = 0x40
SECOND = 0x02  # hardware address 1


class Logic16Reader:
    def __init__(self):
        self.spi = spidev.SpiDev()
        self.spi.open(0, 2)
        self.spi.mode = 0
        self.spi.max_speed_hz = 10000000

    def close(self):
        self.spi.close()

    def inputs(self):
        low = self.spi.xfer2([READ, GPIOA, 0])[2]
        high = self.spi.xfer2([READ | SECOND, GPIOA, 0])[2]
        return 0, low | high << 8

    def set_outputs(self, outputs):
        self.spi.xfer2([WRITE, GPIOB, outputs & 0xFF])
        self.spi.xfer2([WRITE | SECOND, GPIOB, outputs >> 8])
        return 0
