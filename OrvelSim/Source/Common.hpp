// Small vocabulary shared by every part of the simulator.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvelsim
{
using Bytes = std::vector<uint8_t>;

// A scenario or control-API request that cannot be carried out; the text tells why.
class SimError : public std::runtime_error
{
  public:
    explicit SimError(const std::string& what) : std::runtime_error(what) {}
};

// Little-endian field access, the byte order of every board record.
inline void putLe16(Bytes& bytes, size_t at, uint16_t value)
{
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

inline void putLe32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
    {
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint16_t getLe16(const Bytes& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

inline uint32_t getLe32(const Bytes& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        value |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
    }
    return value;
}
} // namespace orvelsim
