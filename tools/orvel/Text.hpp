// How numbers read in orvel's text output.
#pragma once

#include <cstdint>
#include <string>

namespace orvel
{
// "0x0104" for (0x104, 4); at least `digits` hex digits after 0x.
std::string hexText(uint64_t value, int digits = 4);
// "-4.5000" for (-4.5, 4).
std::string fixedText(double value, int decimals);
// The shortest text that reads back as the same single-precision value: "0.000152587891".
std::string floatText(float value);
} // namespace orvel
