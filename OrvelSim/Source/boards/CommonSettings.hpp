// The settings every board keeps in RAM: its I2C base address (action 7, 2 bytes
// little-endian) and the records of the chip-enable decode of CE0 and CE1 (actions 18
// and 19, 6 bytes each), the interrupt routing (20, 6 bytes) and the board-specific
// settings (21, 8 bytes).
#pragma once

#include "../Common.hpp"
#include "../Json.hpp"

#include <string>

namespace orvelsim
{
struct CommonSettings
{
    uint16_t baseAddress = 0;
    Bytes ce0 = Bytes(6, 0);
    Bytes ce1 = Bytes(6, 0);
    Bytes irqs = Bytes(6, 0);
    Bytes specific = Bytes(8, 0);

    // From a board's scenario entry: "base_address" (the board's own address when
    // absent) and "settings": {"ce0", "ce1", "irqs", "specific"} as byte lists.
    static CommonSettings parse(const Json& description, int address);

    // The record that an action (18 to 21) or a control name ("ce0", "ce1", "irqs",
    // "specific") stands for; nullptr for any other.
    Bytes* record(uint8_t action);
    Bytes* record(const std::string& name);
};
} // namespace orvelsim
