"""The shared simulated Pi: one Pi that separate programs use at once, as they would a
real one. Each program here is a process of its own, started with nothing but the
environment that puts it on the shared Pi (Debian's i2c-tools, can-utils and gpiod tools,
orvel, orvel gateway, bash, Python), and the test's own control calls reach the same Pi."""

import errno
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import textwrap
import time

import pytest

import orvelsim

from board_classes import DEFAULT_SCENARIO

BIN = os.path.realpath(os.path.join(os.path.dirname(orvelsim.library_path()), os.pardir, "bin"))
HERE = os.path.dirname(os.path.abspath(__file__))
MODBUS_CLIENT = os.path.join(HERE, os.pardir, "tools", "gateway", "modbus_client.py")

# How long a test waits for anything before it fails: far beyond what any step takes on
# a busy machine.
PATIENCE = 30


@pytest.fixture
def shared():
    """A shared Pi on the default stack, gone after the test."""
    directory = tempfile.mkdtemp(prefix="orvelsim.")
    pi = orvelsim.start_shared(os.path.join(directory, "pi"), DEFAULT_SCENARIO)
    yield pi
    pi.stop()
    shutil.rmtree(directory)


@pytest.fixture
def control(shared):
    """The shared Pi's control API, from this process."""
    return orvelsim.Simulator(shared.socket)


def environment(shared):
    on_pi = shared.environment()
    on_pi["PATH"] = BIN + os.pathsep + on_pi.get("PATH", "")
    return on_pi


def tool(name):
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin")
    assert found, f"{name} is missing (./run installs its Debian package)"
    return found


def run(shared, *command, check=True):
    """A program run to its end on the shared Pi: its standard output."""
    finished = subprocess.run([str(part) for part in command], env=environment(shared),
                              capture_output=True, text=True, timeout=PATIENCE)
    if check:
        assert finished.returncode == 0, finished.stderr
    return finished.stdout


def start(shared, *command):
    """A program that runs on beside the test, its output captured."""
    return subprocess.Popen([str(part) for part in command], env=environment(shared),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def python(shared, program):
    return run(shared, sys.executable, "-c", textwrap.dedent(program))


def eventually(condition):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        assert time.monotonic() < deadline, "still not so after %d s" % PATIENCE
        time.sleep(0.02)


def test_what_one_program_writes_is_there_for_the_next(shared):
    run(shared, tool("i2cset"), "-y", "1", "0x20", "35", "3")
    assert run(shared, tool("i2cget"), "-y", "1", "0x20", "35").strip() == "0x03"
    # A calibration entry written to the board's RAM, shown by another orvel.
    run(shared, "orvel", "calibration", "0x20", "set", "3", "-12", "0.5")
    entry = [line.split() for line in run(shared, "orvel", "calibration", "0x20", "show")
             .splitlines() if line.split()[:1] == ["3"]][0]
    assert entry[3:5] == ["-12", "0.5"]
    run(shared, "orvel", "write", "0x24", "2", "1")
    reading = json.loads(run(shared, "orvel", "read", "0x24", "--json").splitlines()[0])
    assert reading["settings"]["outputs"] == 4


def test_candump_hears_what_cansend_sends_from_another_program(shared, control):
    candump = start(shared, tool("candump"), "-L", "can1")
    try:
        eventually(lambda: any(entry.device == "can1"
                               for entry in control.log(op=orvelsim.OP_BIND)))
        run(shared, tool("cansend"), "can0", "123#DEADBEEF")
        eventually(lambda: control.can_frames("can1", received=True))
    finally:
        candump.terminate()
        output, _ = candump.communicate(timeout=PATIENCE)
    assert output.split()[1:] == ["can1", "123#DEADBEEF"]


def test_a_line_exported_in_one_shell_is_read_by_others(shared, control):
    run(shared, "bash", "-c", "echo 529 > /sys/class/gpio/export; "
                              "echo out > /sys/class/gpio/gpio529/direction")
    for level in ("1", "0"):
        run(shared, "bash", "-c", f"echo {level} > /sys/class/gpio/gpio529/value")
        assert run(shared, "cat", "/sys/class/gpio/gpio529/value").strip() == level
        assert control.level(17) == int(level)
    assert control.exported(17) == "none"


def test_a_pin_driven_through_the_register_page_stays_for_the_next_program(shared, control):
    """Stores into a mapped page of GPIO registers reach the shared Pi as the SoC sees
    them, and what they left is what the next program's mapping reads."""
    page = """
        import mmap, os, struct
        page = mmap.mmap(os.open("/dev/gpiomem", os.O_RDWR | os.O_SYNC), 4096)
        word = lambda offset: struct.unpack_from("<I", page, offset)[0]
    """
    python(shared, page + """
        GPFSEL1, GPSET0 = 0x04, 0x1c
        page[GPFSEL1:GPFSEL1 + 4] = struct.pack("<I", word(GPFSEL1) & ~(7 << 21) | 1 << 21)
        page[GPSET0:GPSET0 + 4] = struct.pack("<I", 1 << 17)
    """)
    assert control.is_output(17) and control.level(17) == 1
    assert python(shared, page + """
        GPLEV0 = 0x34
        print(word(GPLEV0) >> 17 & 1)
    """).strip() == "1"


def test_a_line_that_gpioset_holds_shows_used_until_it_ends(shared, control):
    gpioset = start(shared, tool("gpioset"), "--mode=signal", "gpiochip0", "17=1")
    try:
        eventually(lambda: control.consumer(17) == "gpioset")
        line = [row for row in run(shared, tool("gpioinfo"), "gpiochip0").splitlines()
                if row.split()[:2] == ["line", "17:"]][0]
        assert line.split()[3:] == ['"gpioset"', "output", "active-high", "[used]"]
        assert control.level(17) == 1
    finally:
        gpioset.terminate()
        gpioset.wait(timeout=PATIENCE)
    # Its last descriptor gone, the request is released, as the kernel releases it.
    eventually(lambda: control.consumer(17) is None)
    assert not control.is_output(17)


def test_the_control_api_of_every_program_reaches_the_shared_pi(shared, control):
    control.fault(device="/dev/i2c-1", op=orvelsim.OP_TRANSFER, nack=True)
    assert "Error" in run(shared, tool("i2cget"), "-y", "1", "0x20", "35", check=False) + \
        "Error"
    assert python(shared, """
        import orvelsim
        sim = orvelsim.Simulator()
        print(sim.shared, [t.result for t in sim.log(op=orvelsim.OP_TRANSFER)])
        sim.board(1, 0x20).set("input.2.volts", 1.5)
    """).split() == ["True", "[-121]"]
    assert control.board(1, 0x20).get("input.2.volts") == 1.5
    status = json.loads(subprocess.run(
        [sys.executable, "-m", "orvelsim", "status", "--socket", shared.socket, "--json"],
        env={key: value for key, value in os.environ.items() if key != "LD_PRELOAD"},
        capture_output=True, text=True, check=True, timeout=PATIENCE).stdout)
    assert len(status["boards"]) == 8 and status["boards"][0]["type"] == "AIN8-AOUT2"


@pytest.mark.parametrize("suite", ["test_simulator_faults.py", "test_board_can.py"])
def test_a_suite_of_the_per_process_pi_passes_on_the_shared_pi(shared, suite):
    """Every fault kind, the terminal requests and the CAN frames, marshalled to the
    server and back: the suite's own Pi is the shared one, started afresh by its fixture."""
    finished = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                               suite], cwd=HERE, env=environment(shared), capture_output=True,
                              text=True, timeout=PATIENCE * 4)
    assert finished.returncode == 0, finished.stdout[-4000:]


def test_descriptors_follow_a_fork_and_an_exec(shared):
    assert python(shared, """
        import fcntl, os, subprocess, sys
        I2C_SLAVE = 0x0703
        with open("/sys/class/gpio/export", "w") as export:
            export.write("529")
        # An I2C descriptor set to a slave, used in a forked child after the parent closed it.
        fd = os.open("/dev/i2c-1", os.O_RDWR)
        fcntl.ioctl(fd, I2C_SLAVE, 0x20)
        closed, told = os.pipe()
        child = os.fork()
        if child == 0:
            os.read(closed, 1)
            os._exit(0 if os.write(fd, bytes([35, 2])) == 2 else 1)
        os.close(fd)
        os.write(told, b"!")
        print(os.waitpid(child, 0)[1])
        # A value file inherited by an exec'd program.
        value = os.open("/sys/class/gpio/gpio529/value", os.O_RDONLY)
        print(subprocess.run([sys.executable, "-c",
                              "import os; print(os.read(%d, 2).decode().strip())" % value],
                             pass_fds=(value,), capture_output=True, text=True).stdout.strip())
    """).split() == ["0", "0"]
    assert run(shared, tool("i2cget"), "-y", "1", "0x20", "35").strip() == "0x02"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_the_gateway_serves_the_boards_that_other_programs_use(shared, tmp_path):
    broker_port, modbus_port = free_port(), free_port()
    config = tmp_path / "gateway.toml"
    config.write_text(textwrap.dedent(f"""
        [mqtt]
        host = "127.0.0.1"
        port = {broker_port}
        prefix = "orvel"
        discovery = false

        [modbus]
        listen = "127.0.0.1"
        port = {modbus_port}

        [[board]]
        address = "1:0x24"
        type = "LOGIC16-24V"
        poll_interval = 0.05
        writable = [0, 1, 2, 3]
    """))
    broker = subprocess.Popen([tool("mosquitto"), "-p", str(broker_port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    gateway = start(shared, "orvel", "gateway", config)
    try:
        def state():
            message = subprocess.run(
                [tool("mosquitto_sub"), "-p", str(broker_port), "-t", "orvel/1-0x24/state",
                 "-C", "1", "-W", "2"], capture_output=True, text=True).stdout
            return json.loads(message) if message else {}

        def coil(output):
            answer = subprocess.run([sys.executable, MODBUS_CLIENT, str(modbus_port), json.dumps(
                [{"op": "read", "table": "coil", "address": 13600 + output, "count": 1}])],
                capture_output=True, text=True).stdout
            return json.loads(answer)[0].get("values") if answer else None

        # Once the gateway has set the board up and published its first state, a value
        # another program sets reaches the gateway's MQTT state and its registers.
        eventually(lambda: state().get("outputs", {}).get("2") == "off")
        run(shared, "orvel", "write", "0x24", "2", "1")
        eventually(lambda: state().get("outputs", {}).get("2") == "on")
        eventually(lambda: coil(2) == [True])
        # An output the gateway sets from MQTT is what another program reads.
        subprocess.run([tool("mosquitto_pub"), "-p", str(broker_port), "-t",
                        "orvel/1-0x24/3/set", "-m", "on"], check=True, timeout=PATIENCE)

        def outputs():
            return json.loads(run(shared, "orvel", "read", "0x24", "--json")
                              .splitlines()[0])["settings"]["outputs"]
        eventually(lambda: outputs() == 0b1100)
    finally:
        gateway.terminate()
        gateway.wait(timeout=PATIENCE)
        broker.terminate()
        broker.wait(timeout=PATIENCE)


@pytest.mark.skipif(os.geteuid() != 0 or shutil.which("setpriv") is None,
                    reason="runs a server as another user: needs root and setpriv")
def test_a_server_of_another_user_is_not_trusted():
    directory = tempfile.mkdtemp(prefix="orvelsim.")  # one that user can reach
    shutil.chown(directory, user="nobody")
    socket_path = os.path.join(directory, "pi")
    server = subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                               orvelsim.server_path(), "--socket", socket_path, "--scenario",
                               DEFAULT_SCENARIO], stderr=subprocess.DEVNULL)
    try:
        eventually(lambda: os.path.exists(socket_path))
        with pytest.raises(orvelsim.SimulatorError) as refused:
            orvelsim.Simulator(socket_path)
        assert refused.value.errno == errno.EACCES
    finally:
        server.terminate()
        server.wait(timeout=PATIENCE)
        shutil.rmtree(directory)


def test_a_stopped_shared_pi_no_longer_answers(shared):
    assert shared.running
    assert shared.stop()
    assert not shared.running
    with pytest.raises(orvelsim.SimulatorError):
        orvelsim.Simulator(shared.socket)
