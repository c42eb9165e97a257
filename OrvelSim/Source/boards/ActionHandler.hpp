// A group of a management microcontroller's actions (its register numbers on the board's
// I2C address): the bootloader's, the ones common to every board, or a board type's own.
#pragma once

#include "../Common.hpp"

#include <optional>

namespace orvelsim
{
class ActionHandler
{
  public:
    virtual ~ActionHandler() = default;

    // The record that a read of `count` bytes from `action` returns; the board sends it
    // fitted to `count` (beyond the record the bus floats). None: not acknowledged.
    virtual std::optional<Bytes> readAction(uint8_t /*action*/, size_t /*count*/)
    {
        return std::nullopt;
    }
    // A write of `data` to `action`; false: not acknowledged.
    virtual bool writeAction(uint8_t /*action*/, const Bytes& /*data*/) { return false; }
};
} // namespace orvelsim
