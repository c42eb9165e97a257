"""The simulated sysfs GPIO interface as a Python program on a Pi uses it: plain files,
directory listings and select.poll() on a value file."""

import errno
import os
import select

import pytest

SYSFS = "/sys/class/gpio"


def soc_line(pin):
    """The kernel's number of the SoC's `pin`, from the pin controller's gpiochip entry."""
    for name in os.listdir(SYSFS):
        if name.startswith("gpiochip"):
            with open(os.path.join(SYSFS, name, "label")) as label:
                if label.read().startswith("pinctrl-bcm"):
                    with open(os.path.join(SYSFS, name, "base")) as base:
                        return int(base.read()) + pin
    raise LookupError("no SoC pin controller under " + SYSFS)


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def test_a_value_file_wakes_poll_on_each_rising_edge(sim):
    line = soc_line(17)
    assert line == 529, "the default stack numbers the SoC's lines from 512"
    write(SYSFS + "/export", "%d\n" % line)
    write("%s/gpio%d/edge" % (SYSFS, line), "rising\n")
    assert sim.exported(17) == "rising"
    fd = os.open("%s/gpio%d/value" % (SYSFS, line), os.O_RDONLY)
    poller = select.poll()
    poller.register(fd, select.POLLPRI | select.POLLERR)
    os.read(fd, 8)  # takes the notification a fresh value file has
    assert poller.poll(0) == []

    sim.pulse(17, 1, 1000)
    assert poller.poll(1000) == [(fd, select.POLLPRI | select.POLLERR)]
    os.lseek(fd, 0, os.SEEK_SET)
    assert os.read(fd, 8) == b"0\n"  # the pulse has ended
    assert poller.poll(20) == []  # its falling edge does not wake a "rising" file
    os.close(fd)

    write(SYSFS + "/unexport", str(line))
    assert sim.exported(17) is None


def test_export_and_unexport_refuse_as_the_kernel_does(sim):
    with pytest.raises(OSError) as refused:
        write(SYSFS + "/export", "17")  # below the SoC controller's base of 512
    assert refused.value.errno == errno.EINVAL
    write(SYSFS + "/export", "530")
    with pytest.raises(OSError) as refused:
        write(SYSFS + "/export", "530")
    assert refused.value.errno == errno.EBUSY
    assert "gpio530" in os.listdir(SYSFS)
    write(SYSFS + "/unexport", "530")
    with pytest.raises(FileNotFoundError):
        open(SYSFS + "/gpio530/value")
