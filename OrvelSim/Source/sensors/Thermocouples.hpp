// Thermocouples as the simulated boards' sensors: the EMF of the eight letter types by the
// ITS-90 reference functions (NIST Monograph 175; the same polynomials as IEC 60584-1).
// A thermocouple produces the difference of the reference function at its measuring
// junction and at its cold junction (where its wires meet the board's copper).
#pragma once

#include <optional>
#include <string>

namespace orvelsim::thermocouple
{
// In the order of their usual type codes 1 to 8.
enum class Type
{
    B,
    E,
    J,
    K,
    N,
    R,
    S,
    T
};
constexpr int kTypes = 8;

// The type of a letter ("K"); none for anything else.
std::optional<Type> typeNamed(const std::string& letter);

// Whether the reference function of the type covers the temperature.
bool inRange(Type type, double celsius);

// EMF in mV of a thermocouple whose measuring junction is at `celsius` and whose reference
// junction is at 0 degC; NaN outside the type's range.
double referenceMillivolts(Type type, double celsius);
} // namespace orvelsim::thermocouple
