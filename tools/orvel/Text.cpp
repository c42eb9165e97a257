#include "Text.hpp"

#include <cstdio>

namespace orvel
{
std::string hexText(uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string rangeText(uint64_t min, uint64_t max, int hexDigits)
{
    if (hexDigits > 0)
    {
        return hexText(min, hexDigits) + " to " + hexText(max, hexDigits);
    }
    return std::to_string(min) + " to " + std::to_string(max);
}

std::string fixedText(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string floatText(float value)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        float back = 0;
        if (std::sscanf(text, "%f", &back) == 1 && back == value)
        {
            break;
        }
    }
    return text;
}
} // namespace orvel
