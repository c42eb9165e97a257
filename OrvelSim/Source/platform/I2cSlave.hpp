// A device on an I2C adapter as the adapter's transfers see it: registers addressed by the
// first byte of a write. A read or write that is not acknowledged gives none / false.
#pragma once

#include "../Common.hpp"

#include <optional>

namespace orvelsim
{
class I2cSlave
{
  public:
    virtual ~I2cSlave() = default;

    // `count` bytes read from register `reg`; the register becomes the current one.
    virtual std::optional<Bytes> read(uint8_t reg, size_t count) = 0;
    // `data` written to register `reg`; the register becomes the current one.
    virtual bool write(uint8_t reg, const Bytes& data) = 0;
    // A plain read continues from the current register.
    virtual std::optional<Bytes> readCurrent(size_t count) = 0;
    // A write of the register number alone, directly followed by a read (a repeated
    // start): it only makes `reg` the current register.
    virtual void select(uint8_t reg) = 0;
};
} // namespace orvelsim
