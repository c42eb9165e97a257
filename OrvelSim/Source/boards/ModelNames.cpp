/*
 * Takes dotted control names apart: a shared prefix match yields the entry part and the field, and
 * the two lookups turn the entry part into a zero-based index or refuse the name.
 */
#include "ModelNames.hpp"

namespace orvelsim
{
namespace
{
// The entry part of "<prefix>.<entry>.<field>", and the field after it.
std::optional<std::pair<std::string, std::string>> split(const std::string& name,
                                                         const std::string& prefix)
{
    const size_t start = prefix.size() + 1;
    if (name.compare(0, start, prefix + ".") != 0)
    {
        return std::nullopt;
    }
    // An empty entry, as in "input..volts", is refused, so the callers below get at least one
    // character.
    const size_t dot = name.find('.', start);
    if (dot == std::string::npos || dot == start)
    {
        return std::nullopt;
    }
    return std::pair{name.substr(start, dot - start), name.substr(dot + 1)};
}
} // namespace

std::optional<EntryName> numberedName(const std::string& name, const std::string& prefix, int count)
{
    auto parts = split(name, prefix);
    if (!parts)
    {
        return std::nullopt;
    }
    int entry = 0;
    for (char digit : parts->first)
    {
        if (digit < '0' || digit > '9')
        {
            return std::nullopt;
        }
        entry = entry * 10 + (digit - '0');
        // Checking after each digit also keeps a long number from overflowing: with a count of 4,
        // "12" passes at 1 and is refused at 12.
        if (entry >= count)
        {
            return std::nullopt;
        }
    }
    return EntryName{entry, parts->second};
}

std::optional<EntryName> letteredName(const std::string& name, const std::string& prefix, int count)
{
    auto parts = split(name, prefix);
    if (!parts || parts->first.size() != 1 || parts->first[0] < 'a' ||
        parts->first[0] >= 'a' + count)
    {
        return std::nullopt;
    }
    return EntryName{parts->first[0] - 'a', parts->second};
}
} // namespace orvelsim
