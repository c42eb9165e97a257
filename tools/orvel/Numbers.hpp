// The numbers of orvel's command lines, parsed strictly: a whole number is decimal digits,
// or hexadecimal digits after 0x, and nothing else (no sign, no blanks, no octal); a real
// number is a finite decimal number in the usual notation; one that the boards take as a
// single-precision float (a calibration constant, an output value) lies within its range
// (at most 3.4028235e38 either way). A value that does not parse,
// or lies outside its range, is a usage error that names its argument ("--count: ...",
// "ADDR: ...") and stops the parse of the command line.
#pragma once

#include "CliForward.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvel
{
std::optional<uint64_t> parseWhole(const std::string& text);
std::optional<double> parseReal(const std::string& text);

// The whole number `text` in [min, max]; throws CLI::ValidationError naming `argument`.
uint64_t wholeArgument(const std::string& argument, const std::string& text, uint64_t min,
                       uint64_t max);
// The real number `text`; throws CLI::ValidationError naming `argument`.
double realArgument(const std::string& argument, const std::string& text);
// The real number `text` within single precision's range, so that it narrows to a float;
// throws CLI::ValidationError naming `argument`.
double singleArgument(const std::string& argument, const std::string& text);
// Comma-separated whole numbers in [min, max], `count` of them (0: one or more).
std::vector<unsigned> wholeList(const std::string& argument, const std::string& text, uint64_t min,
                                uint64_t max, size_t count = 0);

namespace detail
{
template <typename T> void assignWhole(T& target, uint64_t value)
{
    target = static_cast<T>(value);
}

template <typename T> void assignWhole(std::optional<T>& target, uint64_t value)
{
    target = static_cast<T>(value);
}
} // namespace detail

// Adds option (or positional) `name` whose value is a whole number in [min, max], handed
// to `assign` when given.
CLI::Option* addWholeOption(CLI::App& app, const std::string& name,
                            std::function<void(uint64_t)> assign, uint64_t min, uint64_t max,
                            const std::string& description);

// Adds option (or positional) `name` whose value is a whole number in [min, max]; it is
// stored in `target` (a number, or an optional one) when given. The help shows the value
// as N (option_text changes that); `description` says the range in words.
template <typename Target>
CLI::Option* addWhole(CLI::App& app, const std::string& name, Target& target, uint64_t min,
                      uint64_t max, const std::string& description)
{
    return addWholeOption(
        app, name, [&target](uint64_t value) { detail::assignWhole(target, value); }, min, max,
        description);
}

// Adds option (or positional) `name` whose value is a real number, shown as NUMBER.
CLI::Option* addReal(CLI::App& app, const std::string& name, double& target,
                     const std::string& description);
// Adds option (or positional) `name` whose value is a real number within single
// precision's range.
CLI::Option* addSingle(CLI::App& app, const std::string& name, double& target,
                       const std::string& description);
} // namespace orvel
