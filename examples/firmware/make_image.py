#!/usr/bin/env python3
"""Writes a small application image as Intel HEX, to try `orvel program` with.

    python3 make_image.py [--slave] BOARD VERSION DATE START SIZE > image.hex
    python3 make_image.py AIN8-AOUT2 0x0105 "Jun 30 2024" 0x1000 2048 > ain8_aout2-0105.hex

The image starts with the identity block that `orvel program` checks against the board
and that the board's application reports once it runs:

    0..3   "OVID"
    4      the board type code (BOARD: a name such as PROBE8, or the code)
    5      0 for the board's own microcontroller, 1 for its slave (--slave)
    6..7   firmware version, little-endian
    8..18  build date, 11 characters

The rest is filler standing in for the application's code.
"""

import argparse
import sys

BOARD_TYPES = {
    "PROTO": 2, "AIN8-AOUT2": 3, "CAN-UART-ISO": 4, "LOGIC16-24V": 5, "ETH-POWER": 6,
    "LOOP-IN8": 7, "LOOP-IN16": 8, "LOOP-OUT8": 9, "LOOP-OUT16": 10, "PROBE4": 11,
    "PROBE8": 12, "TWIN-CAN-ISO": 13, "CAN-STATION": 14,
}
IDENTITY_MARK = b"OVID"


def board_type(text):
    if text.upper() in BOARD_TYPES:
        return BOARD_TYPES[text.upper()]
    try:
        code = int(text, 0)
    except ValueError:
        code = -1
    if not 0 < code < 0x80:
        raise argparse.ArgumentTypeError(
            "a board type: %s, or its code" % ", ".join(BOARD_TYPES))
    return code


def number(text):
    return int(text, 0)


def record(kind, offset, data):
    body = bytes([len(data), offset >> 8, offset & 0xFF, kind]) + bytes(data)
    return ":%s%02X" % (body.hex().upper(), -sum(body) & 0xFF)


def identity_block(type_code, slave, version, date):
    date = date.encode("ascii")
    if len(date) != 11:
        raise SystemExit("make_image.py: the date has 11 characters, e.g. 'Jun 30 2024'")
    if not 0 <= version <= 0xFFFF:
        raise SystemExit("make_image.py: the version is 16 bits, e.g. 0x0105")
    return IDENTITY_MARK + bytes([type_code, 1 if slave else 0,
                                  version & 0xFF, version >> 8]) + date


def main():
    parser = argparse.ArgumentParser(
        description="Writes an application image with its identity block as Intel HEX.")
    parser.add_argument("--slave", action="store_true",
                        help="the image is for the board's slave microcontroller")
    parser.add_argument("board", type=board_type, metavar="BOARD")
    parser.add_argument("version", type=number, metavar="VERSION")
    parser.add_argument("date", metavar="DATE")
    parser.add_argument("start", type=number, metavar="START")
    parser.add_argument("size", type=number, metavar="SIZE")
    args = parser.parse_args()

    image = identity_block(args.board, args.slave, args.version, args.date)
    if args.size < len(image):
        raise SystemExit("make_image.py: SIZE holds at least the %d bytes of the identity block"
                         % len(image))
    image += bytes((i * 29 + 0x11) & 0xFF for i in range(args.size - len(image)))
    window = None
    for at in range(0, len(image), 16):
        address = args.start + at
        if address >> 16 != window:
            window = address >> 16
            print(record(4, 0, [window >> 8, window & 0xFF]))
        print(record(0, address & 0xFFFF, image[at:at + 16]))
    print(record(1, 0, []))


if __name__ == "__main__":
    sys.exit(main())
