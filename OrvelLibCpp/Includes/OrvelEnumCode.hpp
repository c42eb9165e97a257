/**
 * @file OrvelEnumCode.hpp
 * The integer code held by an enumeration-typed object that the library filled in.
 *
 * The library's records keep what /proc/cpuinfo or a board reported in enumeration-typed
 * fields: a model code of 255, a maker code of 15, a pin byte of 255. In C those are plain
 * integers, but a C++ enumeration only holds the values of its enumerators' bit range,
 * and loading such an object as the enumeration is undefined. The object layer therefore
 * reads these fields through their bytes, as the enumeration's underlying integer type.
 */
#ifndef ORVEL_ENUM_CODE_HPP
#define ORVEL_ENUM_CODE_HPP

#include <cstring>
#include <type_traits>

/** The integer code held by an enumeration-typed object that the library filled in, read
 * through its bytes.
 * @tparam Enum the enumeration
 * @param object the object
 * @return its code, as the enumeration's underlying type */
template <typename Enum> std::underlying_type_t<Enum> orvelEnumCode(const Enum& object)
{
    static_assert(std::is_enum_v<Enum>, "an enumeration-typed object");
    std::underlying_type_t<Enum> code;
    std::memcpy(&code, &object, sizeof code);
    return code;
}

/** The other way: the enumeration value of an integer code that a caller passed as a plain
 * number (a byte from Python, say). A code from `count`, the enumeration's count of
 * values, up becomes `count` itself, which every operation taking the enumeration
 * refuses, so that no value beyond the enumeration's is ever formed.
 * @tparam Enum the enumeration
 * @param code the code
 * @param count the enumeration's count of values
 * @return the value, or count */
template <typename Enum> Enum orvelEnumOf(unsigned int code, Enum count)
{
    static_assert(std::is_enum_v<Enum>, "an enumeration");
    return code < static_cast<unsigned int>(count) ? static_cast<Enum>(code) : count;
}

#endif /* ORVEL_ENUM_CODE_HPP */
