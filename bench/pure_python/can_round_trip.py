"""A CAN frame round trip in pure Python: a raw SocketCAN socket of the standard library,
one frame sent and the answer received."""

import socket
import struct

FRAME = struct.Struct("=IB3x8s")  # can_id, length, the data field


class CanReader:
    def __init__(self, interface="can2"):
        self.socket = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
        self.socket.bind((interface,))

    def close(self):
        self.socket.close()

    def round_trip(self, identifier, data):
        """Sends one frame; the answer as (0, its data bytes, its identifier)."""
        self.socket.send(FRAME.pack(identifier, len(data), bytes(data)))
        can_id, length, payload = FRAME.unpack(self.socket.recv(FRAME.size))
        return 0, list(payload[:length]), can_id & socket.CAN_EFF_MASK
