"""Programs that nobody here wrote, unchanged on the simulated Pi: pyserial on /dev/ttySC0
and its port listing, python-can's socketcan interface, Debian's i2c-tools, gpiozero's own
pin factory and the shell on the default stack, each started as its own process as
``./run sim -- ...`` starts it."""

import json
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


def run_command_on_simulated_pi(command, scenario=DEFAULT_SCENARIO):
    environment = dict(os.environ, ORVELSIM_SCENARIO=os.path.abspath(scenario))
    finished = subprocess.run(command, env=environment, capture_output=True, text=True,
                              timeout=60)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout


def run_on_simulated_pi(program, scenario=DEFAULT_SCENARIO):
    return run_command_on_simulated_pi(
        [sys.executable, "-c", textwrap.dedent(program)], scenario).split()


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


def test_i2cdetect_lists_the_adapters():
    assert i2c_tool("i2cdetect", "-l").split("\t")[:2] == ["i2c-1", "i2c       "]


def test_pyserial_lists_the_boards_serial_port():
    listed = run_on_simulated_pi("""
        from serial.tools import list_ports
        for port in list_ports.comports():
            print(port.device, port.subsystem)
    """)
    assert listed[listed.index("/dev/ttySC0") + 1] == "spi"


def test_a_shell_exports_a_line_and_reads_its_value():
    # Redirections copy the descriptors, and echo writes through stdio.
    script = """
        echo 529 > /sys/class/gpio/export
        echo out > /sys/class/gpio/gpio529/direction
        for level in 1 0 1; do
            echo $level > /sys/class/gpio/gpio529/value
            read value < /sys/class/gpio/gpio529/value
            echo $value
        done
        echo 529 > /sys/class/gpio/unexport
        test -e /sys/class/gpio/gpio529 || echo gone
    """
    assert run_command_on_simulated_pi(["bash", "-c", textwrap.dedent(script)]).split() == \
        ["1", "0", "1", "gone"]


def test_a_duplicated_descriptor_stays_the_simulated_file():
    assert run_on_simulated_pi("""
        import os
        fd = os.open("/sys/class/gpio/export", os.O_WRONLY)
        copy = os.dup(fd)
        os.close(fd)
        print(os.write(copy, b"530"))
        os.close(copy)
        print(open("/sys/class/gpio/gpio530/direction").read().strip())
    """) == ["3", "in"]


def test_gpiozero_drives_a_led_and_reads_a_button_with_its_own_pin_factory(tmp_path):
    # A Pi 4 whose kernel numbers its sysfs lines from 0, as gpiozero 1.6 expects.
    scenario = json.load(open(DEFAULT_SCENARIO))
    scenario["gpio_sysfs"] = {"base": 0}
    path = tmp_path / "pi4.json"
    path.write_text(json.dumps(scenario))
    assert run_on_simulated_pi("""
        import os, threading
        os.environ["GPIOZERO_PIN_FACTORY"] = "native"
        from gpiozero import LED, Button
        import orvelsim
        sim = orvelsim.Simulator()
        led = LED(17)
        led.on()
        print(sim.level(17), sim.is_output(17))
        led.off()
        print(sim.level(17))
        sim.set_input(16, 1)  # released: a press is one change whenever it is seen
        button = Button(16)
        print(button.is_pressed)
        pressed = threading.Event()
        button.when_pressed = pressed.set
        sim.set_input(16, 0)
        print(button.is_pressed, pressed.wait(30))
    """, path) == ["1", "True", "0", "False", "True", "True"]
