"""Set up a CAN-UART-ISO board, then ping a node on its CAN bus and send a line through
its UART.

The board sits at I2C address 0x27 on adapter 1. Its UART (selected through the Pi's CE0)
is /dev/ttySC0, its CAN controller (CE1) can2. Runs on a Pi with the board, a node on the
bus that answers and a loop-back at the UART's far end, and unchanged on the simulated Pi,
which has both:

    ./run sim -- python3 examples/can_uart.py
"""

import sys

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x27
CAN_INTERFACE = 2
UART = 0
BAUD_RATE = 115200
UART_TIMEOUT_100MS = 10  # a read gives up after 1 s without data
TIMEOUT_MS = 1000
FULL_DUPLEX = 0          # the /F-H signal low: the UART's transmitter and receiver both on
PING_ID = 0x321


def fail(what, result):
    print("%s failed (error %d)" % (what, result), file=sys.stderr)
    return 1


def main():
    board = OrvelPy.PyOrvelBoardCanUart(I2C_CHANNEL, ADDRESS)
    result = board.SetCeDecode(usedUartMask=0x01, polUartMask=0x00, usedCanMask=0x01,
                               polCanMask=0x00, adrIds=[0, 0, 0, 0])
    if result == 0:
        result = board.SetIrq(0x0001, 1, 0, 0x0001, 1, 0)  # both active low, push-pull
    if result == 0:
        result = board.SetFullHalfDuplex(FULL_DUPLEX)
    if result == 0:
        result, duplex = board.GetFullHalfDuplex()
    if result != 0:
        print("no CAN-UART-ISO board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("CAN-UART-ISO at 0x%02x: UART on CE0, CAN on CE1, %s duplex"
          % (ADDRESS, "half" if duplex else "full"))

    can = OrvelPy.PyOrvelCanInterface()
    result = can.Open(CAN_INTERFACE)
    if result == 0:
        result = can.Write(TIMEOUT_MS, PING_ID, [0x01], 1, 0)
    if result == 0:
        result, data, identifier, _, _, _ = can.Read(TIMEOUT_MS)
    if result != 0:
        return fail("pinging on can%d" % CAN_INTERFACE, result)
    print("can%d sent %03X 01; the node answered %03X %s"
          % (CAN_INTERFACE, PING_ID, identifier, bytes(data).hex(" ")))
    can.Close()

    uart = OrvelPy.PyOrvelSerialInterface()
    result = uart.Open(UART, BAUD_RATE, UART_TIMEOUT_100MS)
    if result != 0:
        return fail("opening /dev/ttySC%d" % UART, result)
    line = b"CAN-UART-ISO\n"
    result, written = uart.Write(line)
    echoed = b""
    while result == 0 and len(echoed) < written:
        result, chunk = uart.Read(written - len(echoed))
        if result == 0 and not chunk:
            result = 62  # ETIME: no echo within the time-out
        echoed += bytes(chunk) if result == 0 else b""
    if result != 0:
        return fail("the line through /dev/ttySC%d" % UART, result)
    print("ttySC%d wrote %r and read back %r" % (UART, line, echoed))
    uart.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
