"""Send a CAN frame from one interface to another, ping a CAN node, and echo a line
through a serial port.

The TWIN-CAN-ISO board's two controllers are can0 and can1, wired to one bus; the
CAN-UART-ISO board's controller is can2, on a bus with a node that answers every
identifier N with N + 1, and its UART is /dev/ttySC0, looped back at the far end. Runs on
a Pi with the boards, and unchanged on the simulated Pi:

    ./run sim -- python3 examples/can_serial.py
"""

import sys

import OrvelPy

TIMEOUT_MS = 1000
PING_ID = 0x321
UART = 0
BAUD_RATE = 115200
UART_TIMEOUT_100MS = 10  # a read gives up after 1 s without data


def check(what, result):
    if result != 0:
        sys.exit("%s failed with error %d" % (what, result))


def frame_text(identifier, data, xtd):
    return "%s [%d] %s" % ("%08X" % identifier if xtd else "%03X" % identifier, len(data),
                           " ".join("%02X" % byte for byte in data))


def main():
    can0, can1, can2 = (OrvelPy.PyOrvelCanInterface() for _ in range(3))
    for number, interface in enumerate((can0, can1, can2)):
        check("opening can%d" % number, interface.Open(number))

    data = [0xDE, 0xAD, 0xBE, 0xEF]
    check("sending on can0", can0.Write(TIMEOUT_MS, 0x123, data, len(data), 0))
    result, received, identifier, xtd, rtr, error = can1.Read(TIMEOUT_MS)
    check("receiving on can1", result)
    print("can0 sent %s; can1 received %s" % (frame_text(0x123, data, 0),
                                              frame_text(identifier, received, xtd)))

    check("pinging on can2", can2.Write(TIMEOUT_MS, PING_ID, [1], 1, 0))
    result, received, identifier, xtd, rtr, error = can2.Read(TIMEOUT_MS)
    check("the answer on can2", result)
    print("can2 pinged %s; the node answered %s" % (frame_text(PING_ID, [1], 0),
                                                    frame_text(identifier, received, xtd)))

    uart = OrvelPy.PyOrvelSerialInterface()
    check("opening /dev/ttySC0", uart.Open(UART, BAUD_RATE, UART_TIMEOUT_100MS))
    line = b"Hello over the UART\n"
    result, written = uart.Write(line)
    check("writing to /dev/ttySC0", result)
    echoed = []
    while len(echoed) < written:
        result, chunk = uart.Read(written - len(echoed))
        check("reading /dev/ttySC0", result)
        if not chunk:
            sys.exit("no echo within the time-out")
        echoed += chunk
    print("ttySC0 wrote %r; the echo was %r" % (line, bytes(echoed)))

    for interface in (can0, can1, can2, uart):
        interface.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
