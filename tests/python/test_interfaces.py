"""The six Pi and bus interface classes: their Python face (docstrings, calling forms,
messages), their buffers, and the bytes and frames they move on the simulated Pi."""

import os
import time

import pytest

import OrvelPy
import orvelsim

from conftest import DEFAULT_SCENARIO

INTERFACES = [
    ("PyOrvelPiInfo", "Orvel Pi information object.", ()),
    ("PyOrvelPiGpio", "Orvel Pi GPIO object.", ()),
    ("PyOrvelI2cInterface", "Orvel I2C interface object.", ()),
    ("PyOrvelSpiInterface", "Orvel SPI interface object.", (0,)),
    ("PyOrvelCanInterface", "Orvel CAN bus interface object.", ()),
    ("PyOrvelSerialInterface", "Orvel Serial UART interface object.", ()),
]

DOCSTRINGS = {
    "PyOrvelPiInfo": {
        "GetConstructResult": "Get the constructor result.",
        "GetCpuInfoRevision": "Get the CPU revision.",
        "GetLibraryDate": "Get the Orvel support libraries date.",
        "GetLibraryVersion": "Get the Orvel support libraries version.",
        "GetManufacture": "Get the Pi manufacture.",
        "GetMemSize": "Get the memory size in MBytes.",
        "GetModel": "Get the Pi model.",
        "GetModelString": "Get the Pi model string.",
        "GetProcessor": "Get the Pi processor.",
        "GetRevision": "Get the Pi revision.",
    },
    "PyOrvelPiGpio": {
        "GetConstructResult": "Get the constructor result.",
        "GetPinsValue": "Get the value of multiple pins.",
        "GetPinValue": "Get the value of a single pin.",
        "SetPinMode": "Configure the mode of a pin.",
        "SetPinsValue": "Set the value of multiple pins.",
        "SetPinValue": "Set the value of a single pin.",
    },
    "PyOrvelI2cInterface": {
        "Close": "Close the I2C Interface channel.",
        "GetConstructResult": "Get the constructor result.",
        "Open": "Open the I2C Interface channel.",
        "ReadReg": "Read 'length' bytes of data from register over the I2C interface.",
        "SetAddress": "Change the device address.",
        "WriteReg": "Write bytes of data to register over the I2C interface.",
    },
    "PyOrvelSpiInterface": {
        "Close": "Close the SPI Interface channel.",
        "GetConstructResult": "Get the constructor result.",
        "WriteRead": "Write/read bytes of data over the SPI interface.",
    },
    "PyOrvelCanInterface": {
        "Close": "Close the CAN socket.",
        "GetConstructResult": "Get the constructor result.",
        "Open": "Open the CAN socket.",
        "Read": "Read a CAN message.",
        "Write": "Write a CAN message.",
    },
    "PyOrvelSerialInterface": {
        "Close": "Close the UART.",
        "Flush": "Flush the UART.",
        "GetConstructResult": "Get the constructor result.",
        "IsAvailable": "Get the number of bytes available in the RX buffer.",
        "Open": "Open the UART.",
        "Read": "Read 'length' bytes of data from the UART.",
        "Write": "Write bytes of data to the UART.",
    },
}


@pytest.fixture
def comms(sim):
    """The default stack with ttySC1 as a port whose far end is the test."""
    import json
    with open(DEFAULT_SCENARIO) as file:
        scenario = json.load(file)
    scenario["serial"].append({"port": 1, "peer": "test"})
    sim.start(scenario)
    return sim


def make(name, arguments=()):
    return getattr(OrvelPy, name)(*arguments)


@pytest.mark.parametrize("name, doc, arguments", INTERFACES)
def test_each_class_has_its_docstring_methods_and_pickling_refusal(sim, name, doc, arguments):
    cls = getattr(OrvelPy, name)
    assert cls.__doc__ == doc
    assert {method: getattr(cls, method).__doc__ for method in DOCSTRINGS[name]} == \
        DOCSTRINGS[name]
    instance = make(name, arguments)
    assert instance.GetConstructResult() == 0
    assert repr(instance).startswith("<OrvelPy.%s object at 0x" % name)
    for refused in (instance.__reduce__, lambda: instance.__setstate__(None)):
        with pytest.raises(TypeError) as raised:
            refused()
        assert str(raised.value) == "no default __reduce__ due to non-trivial __cinit__"


def test_the_classes_without_parameters_ignore_arguments(sim):
    for name, _, arguments in INTERFACES:
        if not arguments:
            assert make(name, (1, 2)).GetConstructResult() == 0
    assert OrvelPy.PyOrvelSpiInterface(spiBus=1).GetConstructResult() == 0
    assert OrvelPy.PyOrvelSpiInterface(2).GetConstructResult() == 22  # buses 0 and 1


@pytest.mark.parametrize("name, call, error, message", [
    ("PyOrvelI2cInterface", lambda o: o.ReadReg(1), TypeError,
     "ReadReg() takes exactly 2 positional arguments (1 given)"),
    ("PyOrvelI2cInterface", lambda o: o.Open(1, 2, 3, 4), TypeError,
     "Open() takes at most 3 positional arguments (4 given)"),
    ("PyOrvelI2cInterface", lambda o: o.Open(1, 2, adress=3), TypeError,
     "Open() got an unexpected keyword argument 'adress'"),
    ("PyOrvelI2cInterface", lambda o: o.WriteReg(0x10, [256]), OverflowError,
     "value too large to convert to unsigned char"),
    ("PyOrvelI2cInterface", lambda o: o.WriteReg(0x10, [-1]), OverflowError,
     "can't convert negative value to unsigned char"),
    ("PyOrvelI2cInterface", lambda o: o.WriteReg(0x10, 5), TypeError,
     "object of type 'int' has no len()"),
    ("PyOrvelI2cInterface", lambda o: o.ReadReg(0x10, -1), ValueError,
     "ReadReg() moves 0 to 255 bytes (-1 given)"),
    ("PyOrvelI2cInterface", lambda o: o.ReadReg(0x10, 256), ValueError,
     "ReadReg() moves 0 to 255 bytes (256 given)"),
    ("PyOrvelI2cInterface", lambda o: o.WriteReg(0x10, bytes(300)), ValueError,
     "WriteReg() moves 0 to 255 bytes (300 given)"),
    ("PyOrvelSpiInterface", lambda o: o.WriteRead(bytes(256)), ValueError,
     "WriteRead() moves 0 to 255 bytes (256 given)"),
    ("PyOrvelSpiInterface", lambda o: o.WriteRead(dataOut=[1]), TypeError,
     "PyOrvelSpiInterface.WriteRead() takes no keyword arguments"),
    ("PyOrvelCanInterface", lambda o: o.Write(100, 0x123, [1, 2], 3, 0), IndexError,
     "list index out of range"),
    ("PyOrvelCanInterface", lambda o: o.Write(100, 0x123, bytes(9), 9, 0), ValueError,
     "a CAN frame carries 0 to 8 data bytes (9 given)"),
    ("PyOrvelCanInterface", lambda o: o.Write(100, 0x123, [], -1, 0), ValueError,
     "a CAN frame carries 0 to 8 data bytes (-1 given)"),
    ("PyOrvelCanInterface", lambda o: o.Read("1"), TypeError, "an integer is required"),
    ("PyOrvelSerialInterface", lambda o: o.Read(-1), ValueError,
     "Read() length must not be negative (-1 given)"),
    ("PyOrvelSerialInterface", lambda o: o.Write([1, 300]), OverflowError,
     "value too large to convert to unsigned char"),
    ("PyOrvelSerialInterface", lambda o: o.Close(1), TypeError,
     "PyOrvelSerialInterface.Close() takes no arguments (1 given)"),
    ("PyOrvelPiGpio", lambda o: o.SetPinValue(17), TypeError,
     "SetPinValue() takes exactly 2 positional arguments (1 given)"),
])
def test_argument_errors_raise_before_anything_moves(comms, name, call, error, message):
    instance = make(name, (0,) if name == "PyOrvelSpiInterface" else ())
    if name == "PyOrvelI2cInterface":
        assert instance.Open(1, 0x20) == 0
    if name == "PyOrvelCanInterface":
        assert instance.Open(0) == 0
    comms.clear_log()
    with pytest.raises(error) as raised:
        call(instance)
    assert str(raised.value) == message
    assert comms.log(op=orvelsim.OP_TRANSFER) == []


PI_IDENTITIES = {  # revision code, model code, megabytes, model text
    "default.json": (0xc03111, 17, 4096, b"Pi 4B"),
    "pi5.json": (0xd04170, 23, 8192, b"Pi 5"),
    "pi4-no-sysfs.json": (0xc03111, 17, 4096, b"Pi 4B"),
}


def test_pi_info_reports_the_simulated_pi(sim, pi):
    info = OrvelPy.PyOrvelPiInfo()
    revision, model, megabytes, text = PI_IDENTITIES[os.path.basename(pi)]
    assert info.GetCpuInfoRevision() == revision
    assert (info.GetModel(), info.GetMemSize(), info.GetModelString()) == (model, megabytes, text)
    assert (info.GetLibraryVersion(), info.GetLibraryDate()) == (b"1.4", b"5 Jan 2024")


def test_gpio_pins_read_and_drive_the_simulated_soc(sim, pi):
    gpio = OrvelPy.PyOrvelPiGpio()
    assert gpio.GetConstructResult() == 0
    assert gpio.SetPinMode(pin=22, mode=1) == 0
    assert gpio.SetPinValue(pin=22, stateFlg=1) == 0
    assert sim.level(22) == 1 and gpio.GetPinValue(22) == 1
    assert gpio.SetPinsValue(clearBits=1 << 22, setBits=0) == 0
    assert sim.level(22) == 0
    assert gpio.SetPinMode(pin=4, mode=0) == 0
    sim.set_input(4, 1)
    assert gpio.GetPinValue(4) == 1 and gpio.GetPinsValue() & (1 << 4)
    assert gpio.SetPinMode(pin=28, mode=1) == 22


def test_pins_value_gives_pin_31_as_the_sign_bit(sim):
    gpio = OrvelPy.PyOrvelPiGpio()
    sim.set_input(31, 1)
    assert gpio.GetPinsValue() < 0  # a Pi 4's level register holds GPIO 31 too


def test_i2c_registers_and_the_buffer_that_grows(sim):
    i2c = OrvelPy.PyOrvelI2cInterface()
    assert i2c.Open(channel=1, address=0x20) == 0
    result, data = i2c.ReadReg(devReg=16, length=32)
    assert (result, data) == (0, list(sim.board(1, 0x20).get_bytes("info")))
    assert type(data) is list and [type(byte) for byte in data] == [int] * 32
    # The adapter moves 32 bytes at most: a longer read is a short transfer.
    assert i2c.ReadReg(16, 40) == (5, 0)
    assert i2c.ReadReg(16, 10)[0] == 0
    assert i2c.WriteReg(0x11, bytes([1, 2])) == (0, 0)
    assert sim.log(op=orvelsim.OP_TRANSFER)[-1].out == b"\x01\x02"
    assert i2c.SetAddress(0x30) == 0
    assert i2c.ReadReg(16, 4) == (121, 0)  # nothing answers there
    assert i2c.Close() == 0
    assert i2c.ReadReg(16, 4) == (22, 0)


@pytest.mark.parametrize("open_beyond", [
    lambda: OrvelPy.PyOrvelI2cInterface().Open(257, 0x20),    # would be /dev/i2c-1
    lambda: OrvelPy.PyOrvelI2cInterface().Open(-255, 0x20),
    lambda: OrvelPy.PyOrvelSpiInterface(0).Open(256, 1000000, 0),  # would be spidev0.0
])
def test_a_channel_beyond_8_bits_opens_nothing(sim, open_beyond):
    assert open_beyond() == 22
    assert sim.log(op=orvelsim.OP_OPEN) == []


def test_spi_write_read_is_full_duplex(sim):
    spi = OrvelPy.PyOrvelSpiInterface(0)
    assert spi.Open(channel=0, speedHz=1000000, mode=0) == 0
    result, received = spi.WriteRead([0x9F, 0, 0, 0])
    assert result == 0 and len(received) == 4
    transfer = sim.log(device="/dev/spidev0.0", op=orvelsim.OP_TRANSFER)[-1]
    assert transfer.out == bytes([0x9F, 0, 0, 0]) and list(transfer.in_) == received
    spi.Close()
    assert spi.WriteRead([1])[0] == 22


def test_can_frames_cross_the_bus_and_the_echo_node_answers(sim):
    can0, can1, can2 = (OrvelPy.PyOrvelCanInterface() for _ in range(3))
    assert (can0.Open(0), can1.Open(1), can2.Open(2)) == (0, 0, 0)
    assert can0.Write(100, 0x123, [1, 2, 3], 3, 0) == 0
    assert sim.can_frames("can0") == [orvelsim.can_frame(0x123, b"\x01\x02\x03")]
    assert can1.Read(1000) == (0, [1, 2, 3], 0x123, 0, 0, 0)
    assert can2.Write(timeoutMs=100, identifier=0x18DAF110, data=b"\x07", length=1,
                      xtdFlg=1, rtrFlg=1) == 0
    assert can2.Read(1000) == (0, [7], 0x18DAF111, 1, 1, 0)
    assert can1.Read(100) == (11, 0, 0, 0, 0, 0)


def test_a_closed_can_interface_gives_result_codes(sim):
    can = OrvelPy.PyOrvelCanInterface()
    assert can.Read(10) == (22, 0, 0, 0, 0, 0)  # the record is not open
    assert can.Write(10, 0x1, [1], 1, 0) == 22
    assert can.Open(7) == 19
    sim.fault(device="can0", op=orvelsim.OP_SEND, errno="ENOBUFS")
    assert can.Open(0) == 0
    assert can.Write(100, 0x1, [1], 1, 0) == 105


def test_serial_bytes_and_the_line_settings(comms):
    uart = OrvelPy.PyOrvelSerialInterface()
    assert uart.Open(1) == 0
    line = comms.serial(1).line()
    assert (line.baud, line.vtime) == (9600, 0)
    assert uart.Read(10) == (0, [])
    assert uart.Write(b"AT\r") == (0, 3)
    # Bytes cross a pseudo-terminal and the simulated line on threads that a busy machine
    # may run late: the waits are far longer than that ever takes, and end as bytes come.
    assert comms.serial(1).take(3, timeout=30) == b"AT\r"
    comms.serial(1).inject(b"OK\r\n")
    deadline = time.monotonic() + 30
    while uart.IsAvailable() != (0, 4) and time.monotonic() < deadline:
        time.sleep(0.005)
    assert uart.IsAvailable() == (0, 4)
    assert uart.Read(10) == (0, list(b"OK\r\n"))
    assert uart.Open(channel=1, baudRate=115200, timeout100mS=2, rs485ModeFlg=1) == 0
    line = comms.serial(1).line()
    assert (line.baud, line.vtime, line.rs485_flags) == (115200, 2, 1)
    assert uart.Close() == 0
    assert uart.Read(1) == (22, 0)
    assert uart.Write(b"x") == (22, 0)
    assert uart.Flush() == 9


def test_serial_read_waits_for_the_timeout(comms):
    uart = OrvelPy.PyOrvelSerialInterface()
    assert uart.Open(1, timeout100mS=2) == 0
    started = time.monotonic()
    assert uart.Read(10) == (0, [])
    assert time.monotonic() - started >= 0.15
