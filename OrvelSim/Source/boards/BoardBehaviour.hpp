// What one board type adds to the management microcontroller that every board carries:
// its own actions (codes from 32), its settings and their EEPROM copy, its chips and the
// model quantities a test can set or read.
#pragma once

#include "../Common.hpp"

#include <optional>
#include <string>
#include <utility>

namespace orvelsim
{
class BoardBehaviour
{
  public:
    virtual ~BoardBehaviour() = default;

    // A read of `count` bytes from a board-specific action; none for a NACK.
    virtual std::optional<Bytes> readAction(uint8_t /*action*/, size_t /*count*/)
    {
        return std::nullopt;
    }
    // A write of `data` to a board-specific action; false for a NACK.
    virtual bool writeAction(uint8_t /*action*/, const Bytes& /*data*/) { return false; }

    // Copies the type's settings into its simulated EEPROM.
    virtual void save() {}
    // Power off and on: settings back from EEPROM, conversions and outputs reset.
    virtual void powerCycle() {}

    // The (zero, span) a board of this type leaves the factory with for entry `number`.
    virtual std::optional<std::pair<float, float>> factoryCalibration(int /*number*/) const
    {
        return std::nullopt;
    }

    // Named model quantities and records beyond the common ones.
    virtual std::optional<double> getValue(const std::string& /*name*/) { return std::nullopt; }
    virtual bool setValue(const std::string& /*name*/, double /*value*/) { return false; }
    virtual std::optional<Bytes> getBytes(const std::string& /*name*/) { return std::nullopt; }
    virtual bool setBytes(const std::string& /*name*/, const Bytes& /*bytes*/) { return false; }
};
} // namespace orvelsim
