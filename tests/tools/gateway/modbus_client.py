"""Modbus TCP requests to the gateway through pymodbus, for its tests.

    modbus_client.py PORT REQUESTS

REQUESTS is a JSON list; each request is an object with "op" and its arguments, and
the answers are printed as one JSON list, in order:

    {"op": "read", "table": "input"|"holding"|"coil"|"discrete", "address": A, "count": N,
     "unit": U (input registers only; 1 when not given)}
        -> {"values": [...]} or {"exception": CODE}
    {"op": "read_floats", "table": "input"|"holding", "address": A, "count": N}
        -> {"values": [N float32, high word first; "nan" for NaN]} or {"exception": CODE}
    {"op": "read_int32", "address": A} -> {"value": int32 of two input registers}
    {"op": "write_float", "address": A, "value": V}   (two holding registers)
    {"op": "write_register", "address": A, "value": V}
    {"op": "write_coil", "address": A, "value": true|false}
        -> {"ok": true} or {"exception": CODE}
    {"op": "garbage", "bytes": "HEX"}: sends the bytes on a connection of its own
        -> {"closed": whether the gateway closed that connection}
    {"op": "clients", "count": C, "rounds": R, "address": A, "words": N}: C clients
        connected at once, each reading input registers A to A+N-1 R times, in threads
        -> {"answers": the distinct answers they got, as lists of words}
"""

import json
import socket
import sys
import threading

from pymodbus.client import ModbusTcpClient
from pymodbus.constants import Endian
from pymodbus.payload import BinaryPayloadBuilder, BinaryPayloadDecoder

UNIT = 1
HOST = "127.0.0.1"


def answer(response, values=None):
    if response.isError():
        return {"exception": getattr(response, "exception_code", -1)}
    return {"ok": True} if values is None else {"values": values(response)}


def read(client, table, address, count, unit=UNIT):
    if table == "input":
        return answer(client.read_input_registers(address, count, slave=unit),
                      lambda r: r.registers)
    if table == "holding":
        return answer(client.read_holding_registers(address, count, slave=UNIT),
                      lambda r: r.registers)
    if table == "coil":
        return answer(client.read_coils(address, count, slave=UNIT), lambda r: r.bits[:count])
    return answer(client.read_discrete_inputs(address, count, slave=UNIT),
                  lambda r: r.bits[:count])


def decoder(words):
    return BinaryPayloadDecoder.fromRegisters(words, byteorder=Endian.Big, wordorder=Endian.Big)


def read_floats(client, request):
    got = read(client, request["table"], request["address"], 2 * request["count"])
    if "values" not in got:
        return got
    decoded = decoder(got["values"])
    values = [decoded.decode_32bit_float() for _ in range(request["count"])]
    return {"values": [value if value == value else "nan" for value in values]}


def write_float(client, request):
    builder = BinaryPayloadBuilder(byteorder=Endian.Big, wordorder=Endian.Big)
    builder.add_32bit_float(request["value"])
    return answer(client.write_registers(request["address"], builder.to_registers(), slave=UNIT))


def garbage(port, request):
    with socket.create_connection((HOST, port), timeout=10) as raw:
        raw.sendall(bytes.fromhex(request["bytes"]))
        try:
            return {"closed": raw.recv(260) == b""}
        except socket.timeout:
            return {"closed": False}


def clients(port, request):
    answers = set()
    lock = threading.Lock()
    connected = threading.Barrier(request["count"])

    def one():
        client = ModbusTcpClient(HOST, port=port, timeout=10)
        client.connect()
        connected.wait(timeout=20)  # every client holds its connection at once
        for _ in range(request["rounds"]):
            got = read(client, "input", request["address"], request["words"])
            with lock:
                answers.add(json.dumps(got.get("values", got)))
        client.close()

    threads = [threading.Thread(target=one) for _ in range(request["count"])]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    return {"answers": [json.loads(a) for a in sorted(answers)]}


def main():
    port = int(sys.argv[1])
    requests = json.loads(sys.argv[2])
    client = ModbusTcpClient(HOST, port=port, timeout=10)
    if not client.connect():
        sys.exit("modbus_client: cannot connect to %s:%d" % (HOST, port))
    answers = []
    for request in requests:
        op = request["op"]
        if op == "read":
            answers.append(read(client, request["table"], request["address"], request["count"],
                                request.get("unit", UNIT)))
        elif op == "read_floats":
            answers.append(read_floats(client, request))
        elif op == "read_int32":
            got = read(client, "input", request["address"], 2)
            answers.append(got if "values" not in got
                           else {"value": decoder(got["values"]).decode_32bit_int()})
        elif op == "write_float":
            answers.append(write_float(client, request))
        elif op == "write_register":
            answers.append(answer(client.write_register(request["address"], request["value"],
                                                        slave=UNIT)))
        elif op == "write_coil":
            answers.append(answer(client.write_coil(request["address"], request["value"],
                                                    slave=UNIT)))
        elif op == "garbage":
            answers.append(garbage(port, request))
        elif op == "clients":
            answers.append(clients(port, request))
        else:
            sys.exit("modbus_client: no op " + op)
    client.close()
    print(json.dumps(answers))


if __name__ == "__main__":
    main()
