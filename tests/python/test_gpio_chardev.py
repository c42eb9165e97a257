"""The GPIO character device of the simulated Pi 4 and Pi 5, through programs nobody here
wrote: Debian's gpiod tools (libgpiod 1.6, uAPI v1), each started as its own process as
``./run sim -- ...`` starts it, and python3-libgpiod in this process, beside orvelsim."""

import json
import os
import shutil
import subprocess

import pytest

import orvelsim

SCENARIOS = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "OrvelSim",
                         "scenarios")

# The scenario file of each Pi, and the chips that gpiodetect lists on it.
PIS = {
    "pi4": ("default.json", ["gpiochip0 [pinctrl-bcm2711] (58 lines)",
                             "gpiochip1 [raspberrypi-exp-gpio] (8 lines)"]),
    "pi5": ("pi5.json", ["gpiochip0 [pinctrl-rp1] (54 lines)",
                         "gpiochip10 [gpio-brcmstb@107d508500] (32 lines)",
                         "gpiochip11 [gpio-brcmstb@107d508520] (4 lines)",
                         "gpiochip12 [gpio-brcmstb@107d517c00] (17 lines)",
                         "gpiochip13 [gpio-brcmstb@107d517c20] (6 lines)"]),
}
SOC_LABELS = {"pi4": "pinctrl-bcm2711", "pi5": "pinctrl-rp1"}


@pytest.fixture(params=sorted(PIS))
def pi(request):
    return request.param


@pytest.fixture
def scenario(pi, tmp_path):
    """Writes the Pi's scenario with `extra` top-level members added: its path."""
    def make(**extra):
        with open(os.path.join(SCENARIOS, PIS[pi][0])) as file:
            description = json.load(file)
        description.update(extra)
        path = tmp_path / "scenario.json"
        path.write_text(json.dumps(description))
        return str(path)
    return make


def gpio_tool(scenario_path, name, *arguments, check=True):
    """Runs one of Debian's gpiod tools on the simulated Pi: (exit status, output)."""
    path = shutil.which(name)
    assert path, f"{name} is missing: Debian's gpiod package (./run installs it)"
    environment = dict(os.environ, ORVELSIM_SCENARIO=os.path.abspath(scenario_path))
    finished = subprocess.run([path, *arguments], env=environment, capture_output=True,
                              text=True, timeout=60)
    if check:
        assert finished.returncode == 0, finished.stderr
    return finished.returncode, finished.stdout + finished.stderr


def test_gpiodetect_and_gpioinfo_list_the_chips_and_lines(pi, scenario):
    path = scenario()
    assert gpio_tool(path, "gpiodetect")[1].splitlines() == PIS[pi][1]
    lines = gpio_tool(path, "gpioinfo", SOC_LABELS[pi])[1].splitlines()
    assert lines[0].split()[:3] == ["gpiochip0", "-", "58" if pi == "pi4" else "54"]
    assert lines[1 + 17].split() == ["line", "17:", '"GPIO17"', "unused", "input",
                                     "active-high"]
    assert lines[1 + 28].split()[2] == "unnamed"
    assert gpio_tool(path, "gpiofind", "GPIO27")[1].split() == ["gpiochip0", "27"]


def test_gpioget_reads_the_inputs_the_simulator_drives(scenario):
    path = scenario(gpio_inputs={"17": 1, "6": 1})
    assert gpio_tool(path, "gpioget", "gpiochip0", "17", "16", "6")[1].split() == \
        ["1", "0", "1"]
    assert gpio_tool(path, "gpioget", "--active-low", "gpiochip0", "17")[1].split() == ["0"]


def test_gpioset_requests_outputs_and_gets_the_kernels_refusals(pi, scenario):
    path = scenario()
    assert gpio_tool(path, "gpioset", "gpiochip0", "22=1", "23=0")[0] == 0
    status, output = gpio_tool(path, "gpioset", "gpiochip0", "60=1", check=False)
    assert status != 0 and "Invalid argument" in output


def test_gpiomon_sees_the_edges_of_a_driven_signal(scenario):
    path = scenario(gpio_signals=[{"pin": 17, "period_us": 20000}])
    events = gpio_tool(path, "gpiomon", "--num-events=4", "gpiochip0", "17")[1].splitlines()
    assert [line.split()[1:5] for line in events] == [
        ["RISING", "EDGE", "offset:", "17"], ["FALLING", "EDGE", "offset:", "17"],
        ["RISING", "EDGE", "offset:", "17"], ["FALLING", "EDGE", "offset:", "17"]]
    rising = gpio_tool(path, "gpiomon", "--rising-edge", "--num-events=2", "gpiochip0",
                       "17")[1].splitlines()
    assert [line.split()[1] for line in rising] == ["RISING", "RISING"]


@pytest.fixture
def chip(pi):
    """The SoC's pin controller through python3-libgpiod, found by its label as a program
    finds it, on the Pi's simulation in this process."""
    gpiod = pytest.importorskip("gpiod")  # Debian's python3-libgpiod (./run installs it)
    simulator = orvelsim.Simulator()
    simulator.start(os.path.join(SCENARIOS, PIS[pi][0]))
    soc = gpiod.Chip(SOC_LABELS[pi], gpiod.Chip.OPEN_BY_LABEL)
    yield gpiod, simulator, soc
    soc.close()
    simulator.stop()


def test_python_libgpiod_drives_an_output_the_simulator_sees(chip):
    gpiod, sim, soc = chip
    assert soc.name() == "gpiochip0"
    line = soc.get_line(22)
    line.request(consumer="python", type=gpiod.LINE_REQ_DIR_OUT, default_vals=[1])
    assert (sim.level(22), sim.is_output(22), sim.consumer(22)) == (1, True, "python")
    assert line.consumer() == "python" and line.is_used()
    line.set_value(0)
    assert sim.level(22) == 0
    line.release()
    assert (sim.is_output(22), sim.consumer(22)) == (False, None)


def test_python_libgpiod_reads_inputs_and_their_edges(chip):
    gpiod, sim, soc = chip
    sim.set_input(17, 1)
    line = soc.get_line(17)
    line.request(consumer="python", type=gpiod.LINE_REQ_EV_BOTH_EDGES)
    assert line.get_value() == 1
    assert not line.event_wait(sec=0)
    sim.pulse(17, 0, 0)
    assert line.event_wait(sec=1)
    assert [event.type for event in line.event_read_multiple()] == [
        gpiod.LineEvent.FALLING_EDGE, gpiod.LineEvent.RISING_EDGE]
    line.release()
