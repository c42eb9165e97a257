#!/usr/bin/env python3
"""Writes a small application image as Intel HEX, to try `orvel program` with.

    python3 make_image.py VERSION DATE START SIZE > image.hex
    python3 make_image.py 0x0105 "Jun 30 2024" 0x1000 2048 > ain8_aout2-0105.hex

The image starts with the identity block that a board's application reports once it
runs (firmware version, little-endian, then the 11-character build date); the rest is
filler standing in for the application's code.
"""

import sys


def record(kind, offset, data):
    body = bytes([len(data), offset >> 8, offset & 0xFF, kind]) + bytes(data)
    return ":%s%02X" % (body.hex().upper(), -sum(body) & 0xFF)


def main(version, date, start, size):
    date = date.encode("ascii")
    if len(date) != 11:
        raise SystemExit("make_image.py: the date has 11 characters, e.g. 'Jun 30 2024'")
    image = bytes([version & 0xFF, version >> 8]) + date
    image += bytes((i * 29 + 0x11) & 0xFF for i in range(size - len(image)))
    window = None
    for at in range(0, len(image), 16):
        address = start + at
        if address >> 16 != window:
            window = address >> 16
            print(record(4, 0, [window >> 8, window & 0xFF]))
        print(record(0, address & 0xFFFF, image[at:at + 16]))
    print(record(1, 0, []))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__.strip().splitlines()[2].strip())
    main(int(sys.argv[1], 0), sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4], 0))
