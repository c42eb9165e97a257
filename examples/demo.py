"""The demo of ``./run demo``: the examples at work on the default simulated stack.

Each section runs one example exactly as it runs on a Pi with the boards, then shows, from
the simulator's side, what the boards now hold (the outputs they drive, the frames they
saw). Run it on the simulated Pi only (``./run demo``, or
``./run sim -- python3 examples/demo.py``): it needs the preloaded simulator.
"""

import os
import runpy
import sys

import orvelsim

EXAMPLES = os.path.dirname(os.path.abspath(__file__))


def run_example(name):
    """Runs examples/<name> as its own __main__; a non-zero exit ends the demo."""
    path = os.path.join(EXAMPLES, name)
    saved_argv = sys.argv
    sys.argv = [path]
    try:
        runpy.run_path(path, run_name="__main__")
    except SystemExit as exit:
        if exit.code:
            raise
    finally:
        sys.argv = saved_argv


def ain8_aout2(sim):
    board = sim.board(1, 0x20)
    print()
    print("The simulated board holds output A at %.4f V (code %d) and output B at %.4f V "
          "(code %d)." % (board.get("output.a.volts"), board.get("output.a.code"),
                          board.get("output.b.volts"), board.get("output.b.code")))


def can_serial(sim):
    frames = sim.can_frames("can0") + sim.can_frames("can2")
    print()
    print("The simulated buses carried %d frames from the Pi; ttySC0's far end echoed %d "
          "bytes." % (len(frames), len(sim.serial(0).take(4096, timeout=0))))


def probe8(sim):
    board = sim.board(1, 0x21)
    described = []
    for number in range(8):
        sensor = board.get("input.%d.sensor" % number)
        if sensor == 1:
            described.append("%d: type %s at %.1f degC" % (
                number, "BEJKNRST"[int(board.get("input.%d.type" % number)) - 1],
                board.get("input.%d.celsius" % number)))
        elif sensor == 2:
            described.append("%d: RTD at %.1f degC" % (number,
                                                     board.get("input.%d.celsius" % number)))
        else:
            described.append("%d: %.3f mV" % (number, board.get("input.%d.millivolts" % number)))
    print()
    print("The simulated board is at %.1f degC (its cold junction); its inputs carry"
          % board.get("cold_junction.celsius"))
    print("  " + ", ".join(described[:4]) + ",")
    print("  " + ", ".join(described[4:]) + ".")


def loop_in16(sim):
    board = sim.board(1, 0x22)
    currents = ["%.3f" % board.get("input.%d.milliamps" % number) for number in range(16)]
    print()
    print("The simulated loops carry, in mA,")
    print("  " + ", ".join(currents[:8]) + ",")
    print("  " + ", ".join(currents[8:]) + ".")


def loop_out16(sim):
    board = sim.board(1, 0x23)
    print()
    print("The simulated board drives these loop currents, from these DAC codes:")
    for converter, first in (("Lo", 0), ("Hi", 8)):
        outputs = range(first, first + 8)
        print("  %s converter, outputs %2d-%2d: %s mA" % (converter, first, first + 7, " ".join(
            "%6.3f" % board.get("output.%d.ma" % output) for output in outputs)))
        print("  %28s %s" % ("codes", " ".join(
            "%6d" % board.get("output.%d.code" % output) for output in outputs)))


def logic16_24v(sim):
    board = sim.board(1, 0x24)
    print()
    print("The simulated board drives outputs 0x%04X. Switching input 0 on at the board "
          "side:" % int(board.get("outputs")))
    board.set("input.0.volts", 24.0)
    print("its IRQ line (GPIO 25) goes %s, with the interrupt on change the example armed."
          % ("low" if sim.level(25) == 0 else "high"))


def eth_power(sim):
    board = sim.board(1, 0x25)
    print()
    print("The simulated board runs its CPU fan (%s) and measures V1 at %.1f V and the 5 V "
          "rail at %.2f A." % ("on" if board.get("fan.cpu") else "off", board.get("v1.volts"),
                               board.get("5i.amps")))


def chip_enables(board):
    return "CE0 %s, CE1 %s" % (board.get_bytes("ce0").hex(" "), board.get_bytes("ce1").hex(" "))


def twin_can(sim):
    print()
    print("The simulated board holds %s; the Pi has sent %d frames on can0 and can1 so far."
          % (chip_enables(sim.board(1, 0x26)),
             len(sim.can_frames("can0")) + len(sim.can_frames("can1"))))


def can_uart(sim):
    board = sim.board(1, 0x27)
    print()
    print("The simulated board holds %s and duplex flag %d; the Pi has sent %d frames on "
          "can2 so far."
          % (chip_enables(board), board.get("full_half_duplex"), len(sim.can_frames("can2"))))


# (heading, example, what the simulator shows afterwards)
SECTIONS = [
    ("examples/ain8_aout2.py on the AIN8-AOUT2 board at 0x20:", "ain8_aout2.py", ain8_aout2),
    ("examples/can_serial.py on the TWIN-CAN-ISO (can0, can1) and CAN-UART-ISO (can2, "
     "ttySC0) boards:", "can_serial.py", can_serial),
    ("examples/probe8.py on the PROBE8 board at 0x21:", "probe8.py", probe8),
    ("examples/loop_in16.py on the LOOP-IN16 board at 0x22:", "loop_in16.py", loop_in16),
    ("examples/loop_out16.py on the LOOP-OUT16 board at 0x23:", "loop_out16.py", loop_out16),
    ("examples/logic16_24v.py on the LOGIC16-24V board at 0x24:", "logic16_24v.py", logic16_24v),
    ("examples/eth_power.py on the ETH-POWER board at 0x25:", "eth_power.py", eth_power),
    ("examples/twin_can.py on the TWIN-CAN-ISO board at 0x26:", "twin_can.py", twin_can),
    ("examples/can_uart.py on the CAN-UART-ISO board at 0x27:", "can_uart.py", can_uart),
]


def main():
    sim = orvelsim.Simulator()
    for number, (heading, example, show) in enumerate(SECTIONS):
        if number:
            print()
        print(heading)
        run_example(example)
        show(sim)
    return 0


if __name__ == "__main__":
    sys.exit(main())
