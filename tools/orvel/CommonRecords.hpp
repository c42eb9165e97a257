// The records that every board holds besides its identity: the chip-enable decoding of
// the Pi's CE0 and CE1, the interrupt routing, the board-specific record and the I2C
// base address; read from the board and shown to people and programs.
#pragma once

#include "Board.hpp"
#include "Output.hpp"

#include "OrvelBoardCommon.h"

#include "Json.hpp"

namespace orvel
{
// Chip enable 0 or 1.
OrvelBcCeSettings_t readCe(const BoardTarget& target, unsigned chipEnable);
void writeCe(const BoardTarget& target, unsigned chipEnable, const OrvelBcCeSettings_t& record);
OrvelBcIrqSettings_t readIrqs(const BoardTarget& target);
void writeIrqs(const BoardTarget& target, const OrvelBcIrqSettings_t& record);
OrvelBcSpecificSettings_t readSpecific(const BoardTarget& target);

// "used 0x03, polarity 0x81, ids 0x01 0x02 0x03 0x04"
std::string ceText(const OrvelBcCeSettings_t& record);
Json ceJson(const OrvelBcCeSettings_t& record);
// "IRQ0 0x0001 active high, push-pull; IRQ1 0x0000 active low, push-pull; ..."
std::string irqText(const OrvelBcIrqSettings_t& record);
Json irqJson(const OrvelBcIrqSettings_t& record);
std::string specificText(const OrvelBcSpecificSettings_t& record);

// The board as the JSON of every command names it.
Json boardJson(const BoardTarget& target, const std::string& typeName);
} // namespace orvel
