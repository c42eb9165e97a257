// The non-volatile calibration store of a management microcontroller: 16 entries of
// (zero, span) as IEEE-754 single-precision bits, and the set-bit mask that tells which
// entries were calibrated. One entry is selected at a time.
//
//   22 select an entry, 1 byte (0 to 15), write
//   23 the set-bit mask, 4 bytes little-endian, read
//   24 the selected entry: number, mask, zero, span (1 + 4 + 4 + 4 bytes little-endian),
//      read; a write replaces entry `number` and the whole mask
// Writes with another length, or a number beyond 15, are received and then dropped.
#pragma once

#include "../Json.hpp"
#include "ActionHandler.hpp"
#include "BoardModel.hpp"

#include <array>
#include <optional>
#include <string>

namespace orvelsim
{
class CalibrationStore : public ActionHandler
{
  public:
    static constexpr int kEntries = 16;

    // Fills the store as a board leaves the factory: the board type's own values, the
    // identity (zero 0, span 1) where it has none; then the entries of the scenario's
    // "calibrations": [{"number", "zero", "span", "set"}].
    void load(const Json& description, const BoardModel& model);

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;
    // The selection starts again from entry 0.
    void powerCycle() { mSelected = 0; }

    // The control names "calibration.<n>.zero", ".span", ".set", "calibration.mask" and
    // "calibration.selected" (read only).
    std::optional<double> value(const std::string& name) const;
    bool setValue(const std::string& name, double value);

  private:
    struct Entry
    {
        uint32_t zeroBits = 0;
        uint32_t spanBits = 0x3F800000; // 1.0f
    };

    std::array<Entry, kEntries> mEntries{};
    uint32_t mMask = 0;
    uint8_t mSelected = 0;
};
} // namespace orvelsim
