// Names of model quantities and records in the control API (OrvelSimBoardGetValue and
// friends): words joined by dots, with an entry number or letter in the middle for a
// quantity of one of several entries ("calibration.3.zero", "input.2.volts",
// "output.a.code").
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace orvelsim
{
struct EntryName
{
    int entry;
    std::string field; // what follows the entry's dot; may itself hold dots
};

// "<prefix>.<n>.<field>" with n a decimal number below `count`.
std::optional<EntryName> numberedName(const std::string& name, const std::string& prefix,
                                      int count);
// "<prefix>.<letter>.<field>" with the letters a, b, ... for entries 0 to count - 1.
std::optional<EntryName> letteredName(const std::string& name, const std::string& prefix,
                                      int count);

// A control value set into an unsigned integer field of a model: truncated toward zero
// and wrapped to the field's width, as the field's bytes would take it; 0 for a value
// no integer holds.
template <typename Field> Field fieldValue(double value)
{
    static_assert(std::is_unsigned_v<Field>, "fields are unsigned integers");
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || std::fabs(value) >= kLimit)
    {
        return 0;
    }
    return static_cast<Field>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
} // namespace orvelsim
