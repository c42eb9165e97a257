// Where firmware goes on a board: the application area of the flash of each
// microcontroller that a board type is fitted with. Every master keeps its bootloader
// in its first 4 KiB; the slave microcontroller keeps its own in its first KiB.
#pragma once

#include <cstdint>
#include <optional>

namespace orvel
{
struct ApplicationArea
{
    uint32_t first; // first byte
    uint64_t end;   // one past the last
};

// The master microcontroller's, by board type code; none for a code that is no board.
std::optional<ApplicationArea> masterApplicationArea(unsigned typeCode);
// The slave microcontroller's.
ApplicationArea slaveApplicationArea();
} // namespace orvel
