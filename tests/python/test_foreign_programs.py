"""Programs that nobody here wrote, unchanged on the simulated Pi: pyserial on /dev/ttySC0,
python-can's socketcan interface and Debian's i2c-tools on the default stack, each started
as its own process as ``./run sim -- ...`` starts it."""

import os
import shutil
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


def run_command_on_simulated_pi(command):
    environment = dict(os.environ, ORVELSIM_SCENARIO=os.path.abspath(DEFAULT_SCENARIO))
    finished = subprocess.run(command, env=environment, capture_output=True, text=True,
                              timeout=60)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout


def run_on_simulated_pi(program):
    return run_command_on_simulated_pi(
        [sys.executable, "-c", textwrap.dedent(program)]).split()


def i2c_tool(name, *arguments):
    """Runs one of Debian's i2c-tools (in /usr/sbin) on the simulated Pi: its output."""
    path = shutil.which(name) or shutil.which(name, path="/usr/sbin")
    assert path, f"{name} is missing: Debian's i2c-tools package (./run installs it)"
    return run_command_on_simulated_pi([path, *arguments])


def test_pyserial_talks_to_the_echo_peer():
    assert run_on_simulated_pi(PYSERIAL_PROGRAM) == ["hello", "0"]


def test_python_can_sends_filters_and_hears_the_echo_node():
    assert run_on_simulated_pi(PYTHON_CAN_PROGRAM) == [
        "0x123", "010203", "None", "0x18daf111", "True", "b'ping'"]


def test_i2cdetect_finds_the_default_stack():
    rows = {line.split(":")[0]: line.split()[1:]
            for line in i2c_tool("i2cdetect", "-y", "1").splitlines()[1:]}
    assert rows["20"] == ["20", "21", "22", "23", "24", "25", "26", "27"] + ["--"] * 8
    assert all(cell == "--" for row, cells in rows.items() if row != "20" for cell in cells)


def test_i2c_tools_read_and_write_board_registers():
    # Byte data: the AIN8-AOUT2's oversampling, written and read back by i2cset itself.
    assert i2c_tool("i2cset", "-y", "-r", "1", "0x20", "35", "3").strip() == \
        "Value 0x03 written, readback matched"
    # Word data: the ETH-POWER's base address record.
    assert i2c_tool("i2cget", "-y", "1", "0x25", "7", "w").strip() == "0x0025"
    # Byte data over a range: the CE0 to board-specific records start with zeros.
    dump = i2c_tool("i2cdump", "-y", "-r", "0x12-0x15", "1", "0x20", "b").splitlines()
    assert dump[1].split()[:5] == ["10:", "00", "00", "00", "00"]
    # Plain messages: the register, a repeated start, the information record.
    record = bytes(int(byte, 16) for byte in
                   i2c_tool("i2ctransfer", "-y", "1", "w1@0x20", "16", "r32").split())
    assert record[:3] == bytes([0x00, 0x03, 0x03])
    assert record[3:19] == b"A8A2-2310-004217"
