"""Faults armed through orvelsim: writes that stop short, refused terminal requests and socket
options, and CAN frames bent on their way in, as OrvelPy and programs nobody here wrote meet
them in the same process."""

import errno
import os
import socket
import termios

import can
import pytest
import serial

import OrvelPy
import orvelsim

CE0 = 18


@pytest.mark.parametrize("kinds", [{}, {"short": 2, "errno": "EIO"}, {"nack": True, "drop": True}])
def test_a_fault_is_of_exactly_one_kind(sim, kinds):
    with pytest.raises(ValueError) as raised:
        sim.fault(device="/dev/i2c-1", **kinds)
    assert str(raised.value) == ("give exactly one of errno, nack, count, drop, short, partial, "
                                 "length or error_frame")


@pytest.mark.parametrize("fault, reason", [
    (dict(length=256), "a CAN length byte is 0 to 255"),
    (dict(error_frame=0x4, data=bytes(9)), "an error frame carries at most 8 data bytes"),
    (dict(short=1, data=b"\x01"), "only an error-frame fault carries data bytes"),
    (dict(errno="EIO", op=orvelsim.OP_IOCTL, level=socket.SOL_SOCKET),
     "a level names socket options: it needs op ORVELSIM_OP_SOCKOPT"),
])
def test_a_value_that_does_not_fit_its_kind_is_refused(sim, fault, reason):
    with pytest.raises(orvelsim.SimulatorError) as raised:
        sim.fault(**fault)
    assert raised.value.errno == errno.EINVAL and raised.value.strerror == reason


@pytest.mark.parametrize("kind, result", [("short", 121), ("partial", 5)])
def test_a_register_write_cut_short(sim, kind, result):
    i2c = OrvelPy.PyOrvelI2cInterface()
    assert i2c.Open(1, 0x20) == 0
    sim.clear_log()
    sim.fault(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER, **{kind: 3})
    assert i2c.WriteReg(CE0, bytes([1, 2, 3, 4, 5, 6])) == (result, 0)
    (transfer,) = sim.log(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER)
    assert (transfer.reg, transfer.out) == (CE0, b"\x01\x02")
    assert sim.board(1, 0x20).get_bytes("ce0") == bytes(6)
    assert i2c.WriteReg(CE0, bytes([1, 2, 3, 4, 5, 6])) == (0, 0)


def test_an_spi_frame_cut_short(sim):
    spi = OrvelPy.PyOrvelSpiInterface(0)
    assert spi.Open(channel=0, speedHz=1000000, mode=0) == 0
    sim.fault(device="/dev/spidev0.0", op=orvelsim.OP_TRANSFER, short=2)
    assert spi.WriteRead([0x9F, 0, 0, 0])[0] == errno.ETIMEDOUT
    (transfer,) = sim.log(device="/dev/spidev0.0", op=orvelsim.OP_TRANSFER)
    assert (transfer.out, transfer.result) == (b"\x9f\x00", -errno.ETIMEDOUT)


def test_termios_and_pyserial_meet_a_refused_terminal_request(sim):
    fd = os.open("/dev/ttySC0", os.O_RDWR | os.O_NOCTTY)
    try:
        settings = termios.tcgetattr(fd)
        for request, call in ((termios.TCGETS, lambda: termios.tcgetattr(fd)),
                              (termios.TCSETSW,
                               lambda: termios.tcsetattr(fd, termios.TCSADRAIN, settings)),
                              (termios.TCFLSH, lambda: termios.tcflush(fd, termios.TCIFLUSH))):
            sim.fault(device="/dev/ttySC0", op=orvelsim.OP_IOCTL, request=request, errno="EIO")
            with pytest.raises(termios.error) as raised:
                call()
            assert raised.value.args[0] == errno.EIO
            call()  # the fault is used up
    finally:
        os.close(fd)
    sim.fault(device="/dev/ttySC0", op=orvelsim.OP_IOCTL, request=termios.TCSETS,
              errno="EINVAL")
    with pytest.raises(termios.error) as raised:  # pyserial passes it on, port closed
        serial.Serial("/dev/ttySC0", 115200)
    assert raised.value.args[0] == errno.EINVAL
    assert len(sim.log(device="/dev/ttySC0", op=orvelsim.OP_OPEN)) == \
        len(sim.log(device="/dev/ttySC0", op=orvelsim.OP_CLOSE))


def test_the_serial_interface_reports_refused_requests(sim):
    uart = OrvelPy.PyOrvelSerialInterface()
    sim.fault(device="/dev/ttySC0", op=orvelsim.OP_IOCTL, request=termios.TCGETS, errno="EIO")
    assert uart.Open(0) == errno.EIO
    assert uart.Open(0) == 0
    sim.fault(device="/dev/ttySC0", op=orvelsim.OP_IOCTL, request=termios.FIONREAD,
              errno="EIO")
    assert uart.IsAvailable()[0] == errno.EIO
    sim.fault(device="/dev/ttySC0", op=orvelsim.OP_IOCTL, request=termios.TCFLSH,
              errno="EPERM")
    assert uart.Flush() == errno.EPERM
    assert uart.Flush() == 0


def test_can_frames_with_a_long_length_byte_or_lost_to_an_error(sim):
    receiver = OrvelPy.PyOrvelCanInterface()
    assert receiver.Open(1) == 0
    with can.Bus(channel="can1", interface="socketcan") as bus:  # takes every error class
        frame = orvelsim.can_frame(0x42, bytes(range(1, 9)))
        sim.fault(device="can1", op=orvelsim.OP_RECEIVE, length=12)
        sim.can_inject("can1", frame)
        assert receiver.Read(1000) == (errno.EIO, 0, 0, 0, 0, 0)  # no classic frame
        message = bus.recv(1.0)
        assert not message.is_error_frame and bytes(message.data) == bytes(range(1, 9))

        sim.fault(device="can1", op=orvelsim.OP_RECEIVE, error_frame=0x04,  # CAN_ERR_CRTL
                  data=b"\x00\x01")  # CAN_ERR_CRTL_RX_OVERFLOW
        sim.can_inject("can1", frame)
        assert receiver.Read(100)[0] == errno.EAGAIN  # no error filter: the frame is lost
        message = bus.recv(1.0)
        assert message.is_error_frame
        assert (message.arbitration_id, bytes(message.data)) == (0x04, bytes([0, 1, 0, 0, 0, 0,
                                                                              0, 0]))


def test_a_refused_receive_timeout(sim):
    receiver = OrvelPy.PyOrvelCanInterface()
    assert receiver.Open(0) == 0
    sim.fault(device="can0", op=orvelsim.OP_SOCKOPT, request=socket.SO_RCVTIMEO,
              level=socket.SOL_SOCKET, errno="ENOMEM")
    assert receiver.Read(100) == (errno.ENOMEM, 0, 0, 0, 0, 0)
    (option,) = sim.log(device="can0", op=orvelsim.OP_SOCKOPT)
    assert (option.request, option.argument, option.result) == (
        socket.SO_RCVTIMEO, socket.SOL_SOCKET, -errno.ENOMEM)
