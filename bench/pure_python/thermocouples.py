"""Thermocouple and RTD conversions in pure Python, as a reader of the PROBE8 board would
write them: each polynomial by Horner's rule, c[0] + x * (c[1] + x * (...)), in the
interval that holds x (the first one's lower limit inclusive, the others' exclusive), so
that the degrees are those of the C library to the last bit."""

import math

from thermocouple_tables import FORWARD, INVERSE, K_EXPONENTIAL

# Callendar-Van Dusen for t >= 0 degC of a 100 ohm platinum sensor, solved for t.
RTD_A = 0.0039083
RTD_V_CONSTANT = 1.758480889e-5  # A^2 - 4B
RTD_V_SLOPE = -2.31e-8  # 4B / R0
RTD_TWO_B = -1.155e-6


def _evaluate(intervals, x):
    for index, (lower, upper, coefficients) in enumerate(intervals):
        above = x >= lower if index == 0 else x > lower
        if above and x <= upper:
            total = 0.0
            for coefficient in reversed(coefficients):
                total = total * x + coefficient
            return total
    return math.nan


def emf_mv(letter, degc):
    """The EMF of a thermocouple at degc against a junction at 0 degC."""
    millivolts = _evaluate(FORWARD[letter], degc)
    if letter == "K" and degc > 0.0:
        a0, a1, a2 = K_EXPONENTIAL
        millivolts += a0 * math.exp(a1 * (degc - a2) * (degc - a2))
    return millivolts


def thermocouple_degc(letter, millivolts, cold_junction_degc):
    """The temperature of a thermocouple reading millivolts against its cold junction."""
    return _evaluate(INVERSE[letter], millivolts + emf_mv(letter, cold_junction_degc))


def rtd_degc(ohms):
    if ohms < 0.0:
        return math.nan
    v = RTD_V_CONSTANT + ohms * RTD_V_SLOPE
    if not v >= 0.0:
        return math.nan
    return (math.sqrt(v) - RTD_A) / RTD_TWO_B + 0.0
