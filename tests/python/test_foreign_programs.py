"""Programs that nobody here wrote, unchanged on the simulated Pi: pyserial on /dev/ttySC0
and python-can's socketcan interface on the default stack, each started as its own
process as ``./run sim -- python3 ...`` starts it."""

import os
import subprocess
import sys
import textwrap

import pytest

from conftest import DEFAULT_SCENARIO

PYSERIAL_PROGRAM = """
import serial
with serial.Serial("/dev/ttySC0", 115200, timeout=1) as port:
    port.write(b"hello\\n")
    print(port.readline().decode().strip(), port.in_waiting)
    port.dtr = False
    port.reset_input_buffer()
"""

PYTHON_CAN_PROGRAM = """
import can
with can.Bus(channel="can0", interface="socketcan") as can0, \\
        can.Bus(channel="can1", interface="socketcan",
                can_filters=[{"can_id": 0x123, "can_mask": 0x7FF}]) as can1, \\
        can.Bus(channel="can2", interface="socketcan") as can2:
    can0.send(can.Message(arbitration_id=0x100, data=[9], is_extended_id=False))
    can0.send(can.Message(arbitration_id=0x123, data=[1, 2, 3], is_extended_id=False))
    received = can1.recv(1.0)
    print(hex(received.arbitration_id), received.data.hex(), can1.recv(0.1))
    can2.send(can.Message(arbitration_id=0x18DAF110, data=b"ping"))
    answer = can2.recv(1.0)
    print(hex(answer.arbitration_id), answer.is_extended_id, bytes(answer.data))
"""


def run_on_simulated_pi(program):
    environment = dict(os.environ, ORVELSIM_SCENARIO=os.path.abspath(DEFAULT_SCENARIO))
    finished = subprocess.run([sys.executable, "-c", textwrap.dedent(program)],
                              env=environment, capture_output=True, text=True, timeout=60)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout.split()


def test_pyserial_talks_to_the_echo_peer():
    assert run_on_simulated_pi(PYSERIAL_PROGRAM) == ["hello", "0"]


def test_python_can_sends_filters_and_hears_the_echo_node():
    assert run_on_simulated_pi(PYTHON_CAN_PROGRAM) == [
        "0x123", "010203", "None", "0x18daf111", "True", "b'ping'"]
