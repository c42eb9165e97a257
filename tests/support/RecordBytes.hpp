// Byte-level views that tests of the library take of values and records: the bit
// pattern of a float, little-endian words, the 13-byte calibration record, and whole
// records filled with a pattern or checked for zero.
#pragma once

#include "SimTest.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orveltest
{
inline uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline Bytes Le32(uint32_t value)
{
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The 13-byte calibration record: number, whole set-bits mask, zero, span, little-endian.
inline Bytes CalibrationRecord(uint8_t number, uint32_t mask, uint32_t zeroBits, uint32_t spanBits)
{
    Bytes bytes{number};
    for (uint32_t word : {mask, zeroBits, spanBits})
    {
        const Bytes part = Le32(word);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Fills a record with a pattern, so that a test sees which bytes an operation wrote.
template <typename T> void Scribble(T& record, uint8_t pattern = 0xA5)
{
    std::memset(static_cast<void*>(&record), pattern, sizeof record);
}

template <typename T> bool AllZero(const T& record)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](uint8_t b) { return b == 0; });
}
} // namespace orveltest
