// How numbers read in orvel's text output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orvel
{
// "0x0104" for (0x104, 4); at least `digits` hex digits after 0x.
std::string hexText(uint64_t value, int digits = 4);
// "0 to 5" for (0, 5); "0x0000 to 0xffff" for (0, 0xffff, 4): hex with `hexDigits`.
std::string rangeText(uint64_t min, uint64_t max, int hexDigits = 0);
// "-4.5000" for (-4.5, 4).
std::string fixedText(double value, int decimals);
// ISO 8601 local time to the millisecond, with the offset from UTC:
// "2024-06-30T14:05:01.250+02:00".
std::string localTimeText(std::chrono::system_clock::time_point time);
// The shortest text that reads back as the same single-precision value: "0.000152587891".
std::string floatText(float value);
} // namespace orvel
