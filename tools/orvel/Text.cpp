/*
 * Turns numbers and times into text, formatting in fixed local buffers and returning strings. The
 * functions share no state; rangeText() builds on hexText().
 */
#include "Text.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvel
{
std::string hexText(uint64_t value, int digits)
{
    char text[24];
    // The width pads but does not cut: 0x12345 with 4 digits gives "0x12345".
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

std::string localTimeText(std::chrono::system_clock::time_point time)
{
    const auto sinceEpoch = time.time_since_epoch();
    // Rounds down, not towards zero, so the milliseconds stay within 0 to 999 before 1970 too:
    // -0.25 s becomes -1 s and 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const time_t whole = static_cast<time_t>(seconds.count());
    tm local{};
    localtime_r(&whole, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    // The sign is printed apart from the size: -330 minutes gives "-05:30".
    const long offsetMinutes = local.tm_gmtoff / 60;
    char rest[32];
    std::snprintf(rest, sizeof rest, ".%03d%c%02d:%02d", static_cast<int>(milliseconds),
                  offsetMinutes < 0 ? '-' : '+', static_cast<int>(std::labs(offsetMinutes) / 60),
                  static_cast<int>(std::labs(offsetMinutes) % 60));
    return std::string(date) + rest;
}

// Tries 6 to 9 digits and stops at the first text that reads back equal. Nine suffice for any
// finite float; a NaN equals nothing and ends there too.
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
