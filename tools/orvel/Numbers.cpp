/*
 * Turns the words of a command line into numbers, strictly, in layers. parseWhole and parseReal
 * answer a bad text with an empty optional; wholeArgument, realArgument, singleArgument and
 * wholeList turn that, or a value out of range, into a CLI::ValidationError that names the
 * argument. The functions that add options register callbacks which call these, so the error is
 * thrown while CLI11 parses and ends the parse. A target is written after its text has passed the
 * checks.
 */
#include "Numbers.hpp"

#include "Text.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orvel
{
namespace
{
// "--count" of "-c,--count", "ADDR" of a positional.
std::string displayName(const std::string& name)
{
    // The last name wins, so a declaration with a short and a long name has to put the long one
    // last for messages to show it.
    const size_t comma = name.rfind(',');
    return comma == std::string::npos ? name : name.substr(comma + 1);
}

bool isHexText(const std::string& text)
{
    // A bare "0x" is too short to count as hexadecimal; parseWhole then takes it for decimal and
    // refuses it for its x.
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

std::optional<uint64_t> parseWhole(const std::string& text)
{
    const bool hex = isHexText(text);
    const std::string digits = hex ? text.substr(2) : text;
    // strtoull would itself accept blanks, a sign ("-1" wraps to a huge number) and a second 0x,
    // so the characters are checked first. With the base given outright, "010" is ten, not eight.
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
    {
        return std::nullopt;
    }
    // strtoull sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // refuse a good number. Its return value alone cannot tell: the largest 64-bit number is also
    // what an overflow returns.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE)
    {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseReal(const std::string& text)
{
    // strtod also takes blanks, hexadecimal floats, "inf" and "nan": none of them is a
    // value a person gives here.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
    {
        return std::nullopt;
    }
    // The character check still lets through texts such as "1e" or "1-2". strtod stops inside
    // them, so `end` falls short of the text's end and they are refused; "1e999" fails on ERANGE.
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value))
    {
        return std::nullopt;
    }
    return value;
}

uint64_t wholeArgument(const std::string& argument, const std::string& text, uint64_t min,
                       uint64_t max)
{
    const std::optional<uint64_t> value = parseWhole(text);
    if (!value)
    {
        throw CLI::ValidationError(displayName(argument),
                                   "'" + text +
                                       "' is not a whole number (decimal, or hex with 0x)");
    }
    // Both bounds are allowed. The message gives the range in the notation the person typed:
    // against 0 to 15, "0x20" is answered in hexadecimal and "32" in decimal.
    if (*value < min || *value > max)
    {
        const std::string range = isHexText(text)
                                      ? hexText(min, 1) + " to " + hexText(max, 1)
                                      : std::to_string(min) + " to " + std::to_string(max);
        throw CLI::ValidationError(displayName(argument),
                                   text + " is out of range (" + range + ")");
    }
    return *value;
}

double realArgument(const std::string& argument, const std::string& text)
{
    const std::optional<double> value = parseReal(text);
    if (!value)
    {
        throw CLI::ValidationError(displayName(argument), "'" + text + "' is not a number");
    }
    return *value;
}

// Returns the double unrounded; narrowing it is left to the caller. A value such as 1e39 is a good
// double, so realArgument passes it and the check here refuses it.
double singleArgument(const std::string& argument, const std::string& text)
{
    const double value = realArgument(argument, text);
    // Beyond FLT_MAX the narrowing is undefined (an infinity on this machine).
    if (std::fabs(value) > static_cast<double>(FLT_MAX))
    {
        throw CLI::ValidationError(displayName(argument),
                                   text + " lies beyond single precision (at most " +
                                       floatText(FLT_MAX) + " either way)");
    }
    return value;
}

std::vector<unsigned> wholeList(const std::string& argument, const std::string& text, uint64_t min,
                                uint64_t max, size_t count)
{
    std::vector<unsigned> values;
    size_t from = 0;
    while (true)
    {
        // After the last comma `comma` is npos, and the length npos - from makes substr take the
        // rest. "1,2" is read from 0, then from 2. An empty item, as in "1,,2" or "1,", reaches
        // wholeArgument as empty text and is refused. The cast needs `max` to fit an unsigned.
        const size_t comma = text.find(',', from);
        values.push_back(static_cast<unsigned>(
            wholeArgument(argument, text.substr(from, comma - from), min, max)));
        if (comma == std::string::npos)
        {
            break;
        }
        from = comma + 1;
    }
    // Checked after the items, so a bad number is reported ahead of a wrong count.
    if (count != 0 && values.size() != count)
    {
        throw CLI::ValidationError(displayName(argument), "'" + text + "' is not " +
                                                              std::to_string(count) +
                                                              " comma-separated numbers");
    }
    return values;
}

CLI::Option* addWholeOption(CLI::App& app, const std::string& name,
                            std::function<void(uint64_t)> assign, uint64_t min, uint64_t max,
                            const std::string& description)
{
    // Taken as a string so that CLI11 does no conversion of its own and wholeArgument sees the
    // text as typed. The callback runs during the parse, after this function has returned, hence
    // the captures by value.
    CLI::Option* option = app.add_option_function<std::string>(
        name,
        [assign = std::move(assign), name, min, max](const std::string& text) {
            assign(wholeArgument(name, text, min, max));
        },
        description);
    return option->option_text("N");
}

CLI::Option* addReal(CLI::App& app, const std::string& name, double& target,
                     const std::string& description)
{
    // `target` is held by reference and has to outlive the parse; it keeps its value when the
    // option is not given.
    CLI::Option* option = app.add_option_function<std::string>(
        name, [&target, name](const std::string& text) { target = realArgument(name, text); },
        description);
    return option->option_text("NUMBER");
}

CLI::Option* addSingle(CLI::App& app, const std::string& name, double& target,
                       const std::string& description)
{
    CLI::Option* option = app.add_option_function<std::string>(
        name, [&target, name](const std::string& text) { target = singleArgument(name, text); },
        description);
    return option->option_text("NUMBER");
}
} // namespace orvel
