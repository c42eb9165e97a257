// Who a management microcontroller is: the fields of its 32-byte information record
// (action 16 for the board's; a slave microcontroller's reaches the Pi through action 17).
// Written only by the factory, so non-volatile; the control API may replace it.
//
//   0 mode, 1 type (bit 7: a slave microcontroller is fitted), 2 revision,
//   3..18 serial (16 characters, zero-padded), 19..20 firmware version (little-endian),
//   21..31 build date (11 characters, "Jan 05 2024")
#pragma once

#include "../Common.hpp"
#include "../Json.hpp"

#include <optional>
#include <string>

namespace orvelsim
{
struct Identity
{
    static constexpr size_t kRecordSize = 32;

    uint8_t mode = 0;
    uint8_t type = 0;
    uint8_t revision = 1;
    std::string serial;
    uint16_t firmware = 0x0100;
    std::string date;

    // From a scenario entry: "type" (a board table name or a type byte), "with_slave",
    // "mode", "revision", "firmware", "serial", "date". Throws SimError naming `where`.
    static Identity parse(const Json& description, const char* where);

    int typeCode() const { return type & 0x7F; }
    Bytes record() const;
    // Takes every field from a 32-byte record.
    void apply(const Bytes& record);

    // The control names "type", "mode", "revision" and "firmware".
    std::optional<double> value(const std::string& name) const;
    bool setValue(const std::string& name, double value);
};
} // namespace orvelsim
