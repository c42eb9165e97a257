"""Set up a TWIN-CAN-ISO board, then pass a CAN frame each way between its controllers.

The board sits at I2C address 0x26 on adapter 1. Its controllers are can0 (CAN 1, selected
through the Pi's CE0) and can1 (CAN 2, through CE1), both on one bus. Runs on a Pi with the
board (whose kernel driver brings up can0 and can1), and unchanged on the simulated Pi:

    ./run sim -- python3 examples/twin_can.py
"""

import sys

import OrvelPy

I2C_CHANNEL = 1
ADDRESS = 0x26
TIMEOUT_MS = 1000


def main():
    board = OrvelPy.PyOrvelBoardTwinCan(I2C_CHANNEL, ADDRESS)
    # Each controller straight on its chip enable (decode entry 0, no sub-address), and
    # each interrupt output active low and push-pull for its controller.
    result = board.SetCeDecode(0x01, 0x00, 0x01, 0x00, [0, 0, 0, 0])
    if result == 0:
        result = board.SetIrq(usedCan1Mask=0x0001, activeLowCan1Flg=1, openDrainCan1Flg=0,
                              usedCan2Mask=0x0001, activeLowCan2Flg=1, openDrainCan2Flg=0)
    if result != 0:
        print("no TWIN-CAN-ISO board at 0x%02x on I2C adapter %d (error %d)"
              % (ADDRESS, I2C_CHANNEL, result), file=sys.stderr)
        return 1
    print("TWIN-CAN-ISO at 0x%02x: CAN 1 on CE0, CAN 2 on CE1, interrupts active low"
          % ADDRESS)

    can = [OrvelPy.PyOrvelCanInterface(), OrvelPy.PyOrvelCanInterface()]
    for number, interface in enumerate(can):
        result = interface.Open(number)
        if result != 0:
            print("opening can%d failed (error %d)" % (number, result), file=sys.stderr)
            return 1
    for sender, identifier, data in ((0, 0x101, [0x11, 0x22, 0x33]), (1, 0x202, [0x44])):
        receiver = 1 - sender
        result = can[sender].Write(TIMEOUT_MS, identifier, data, len(data), 0)
        if result == 0:
            result, received, got, _, _, _ = can[receiver].Read(TIMEOUT_MS)
        if result != 0:
            print("can%d to can%d failed (error %d)" % (sender, receiver, result),
                  file=sys.stderr)
            return 1
        print("can%d sent %03X %s; can%d received %03X %s"
              % (sender, identifier, bytes(data).hex(" "), receiver, got,
                 bytes(received).hex(" ")))
    for interface in can:
        interface.Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
