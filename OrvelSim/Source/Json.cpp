/*
 * Turns the fields of a parsed scenario into checked C++ values. The readers that take a key look
 * it up, return a default when it is absent and throw SimError when the value has the wrong form,
 * so a key that is present but null is an error, not a default. Integers, errno values and byte
 * lists all end in the two-argument jsonInteger(), which gives them the same number syntax.
 */
#include "Json.hpp"

#include "Common.hpp"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace orvelsim
{
namespace
{
const std::map<std::string, int>& errnoNames()
{
    // Built on the first call and shared afterwards; a name that is not listed here is refused by
    // jsonErrno().
    static const std::map<std::string, int> names = {
        {"EPERM", EPERM},      {"ENOENT", ENOENT},         {"EIO", EIO},
        {"ENXIO", ENXIO},      {"EBADF", EBADF},           {"EAGAIN", EAGAIN},
        {"ENOMEM", ENOMEM},    {"EACCES", EACCES},         {"EFAULT", EFAULT},
        {"EBUSY", EBUSY},      {"ENODEV", ENODEV},         {"EINVAL", EINVAL},
        {"ENOTTY", ENOTTY},    {"ETIMEDOUT", ETIMEDOUT},   {"EREMOTEIO", EREMOTEIO},
        {"ENOSYS", ENOSYS},    {"EOPNOTSUPP", EOPNOTSUPP}, {"ETIME", ETIME},
        {"EMSGSIZE", EMSGSIZE}};
    return names;
}
} // namespace

long jsonInteger(const Json& value, const std::string& what)
{
    if (value.is_number_integer())
    {
        return value.get<long>();
    }
    if (value.is_string())
    {
        // Base 0 lets the prefix choose: "0x20" is 32 and "010" is octal 8. errno is cleared first
        // because strtol() sets it on overflow but does not reset it. The end check refuses
        // "12ab", and the empty check is needed because "" also stops at its terminator.
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        errno = 0;
        long number = std::strtol(text.c_str(), &end, 0);
        if (!text.empty() && end != nullptr && *end == '\0' && errno == 0)
        {
            return number;
        }
    }
    throw SimError(what + ": expected an integer, got " + value.dump());
}

long jsonInteger(const Json& object, const char* key, long fallback)
{
    auto it = object.find(key);
    return it == object.end() ? fallback : jsonInteger(*it, key);
}

double jsonNumber(const Json& object, const char* key, double fallback)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        return fallback;
    }
    // Integers count as numbers here, so 5 gives 5.0, but a quoted "0.5" is refused, unlike quoted
    // integers.
    if (!it->is_number())
    {
        throw SimError(std::string(key) + ": expected a number, got " + it->dump());
    }
    return it->get<double>();
}

std::string jsonString(const Json& object, const char* key, const std::string& fallback)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        return fallback;
    }
    if (!it->is_string())
    {
        throw SimError(std::string(key) + ": expected a string, got " + it->dump());
    }
    return it->get<std::string>();
}

bool jsonBool(const Json& object, const char* key, bool fallback)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        return fallback;
    }
    if (!it->is_boolean())
    {
        throw SimError(std::string(key) + ": expected true or false, got " + it->dump());
    }
    return it->get<bool>();
}

int jsonErrno(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || (it->is_string() && it->get<std::string>() == "ok"))
    {
        return 0;
    }
    // A string that is no known name falls through to jsonInteger(), so "13" gives 13 while a
    // misspelt name throws.
    if (it->is_string())
    {
        auto named = errnoNames().find(it->get<std::string>());
        if (named != errnoNames().end())
        {
            return named->second;
        }
    }
    return static_cast<int>(jsonInteger(*it, key));
}

std::vector<uint8_t> jsonBytes(const Json& object, const char* key, size_t size,
                               const std::vector<uint8_t>& fallback)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        return fallback;
    }
    // The length must match exactly; `fallback` is returned above without this check.
    if (!it->is_array() || it->size() != size)
    {
        throw SimError(std::string(key) + ": expected a list of " + std::to_string(size) +
                       " bytes, got " + it->dump());
    }
    std::vector<uint8_t> bytes;
    for (const Json& item : *it)
    {
        // Checked while still a long, because the cast would turn 256 into 0. Items may be strings
        // as well: "0xff" gives 255.
        long value = jsonInteger(item, key);
        if (value < 0 || value > 255)
        {
            throw SimError(std::string(key) + ": " + std::to_string(value) + " is not a byte");
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

Json parseJson(const std::string& text)
{
    try
    {
        return Json::parse(text);
    }
    catch (const Json::parse_error& error)
    {
        // Rethrown as SimError, so that bad syntax and bad fields reach callers as one exception
        // type.
        throw SimError(std::string("scenario is not valid JSON: ") + error.what());
    }
}
} // namespace orvelsim
