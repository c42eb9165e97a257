/*
 * Reads and writes the configuration records common to the boards, and formats them as text and
 * JSON. The read and write functions go straight to the board by bus and address, without a
 * BoardAccess, and pass each result code to checkResult with a phrase naming the record. The
 * formatting functions work only on records already read, so they cause no bus traffic.
 */
#include "CommonRecords.hpp"

#include "Failure.hpp"
#include "Text.hpp"

#include "OrvelBoardConfig.h"

namespace orvel
{
namespace
{
// Bits of the interrupt record's output control byte.
constexpr uint8_t kIrq0ActiveHigh = 0x01;
constexpr uint8_t kIrq1ActiveHigh = 0x02;
constexpr uint8_t kIrq0OpenDrain = 0x04;
constexpr uint8_t kIrq1OpenDrain = 0x08;

std::string ceName(unsigned chipEnable)
{
    return "CE" + std::to_string(chipEnable);
}

// The flags arrive as masked bits converted to bool, so a non-zero mask result of whatever size
// means set.
std::string irqOutputText(const char* name, uint16_t used, bool activeHigh, bool openDrain)
{
    return std::string(name) + " " + hexText(used) + (activeHigh ? " active high" : " active low") +
           (openDrain ? ", open drain" : ", push-pull");
}
} // namespace

// Chip enable 0 selects the CE0 record and every other number the CE1 record, so callers have to
// keep to 0 and 1.
OrvelBcCeSettings_t readCe(const BoardTarget& target, unsigned chipEnable)
{
    OrvelBcCeSettings_t record{};
    const auto read = chipEnable == 0 ? OrvelBoardConfigGetCe0 : OrvelBoardConfigGetCe1;
    checkResult(read(target.bus, target.address, &record),
                "reading the " + ceName(chipEnable) + " record");
    return record;
}

// The record is handed over whole; to change one field, start from what readCe returned and keep
// the rest.
void writeCe(const BoardTarget& target, unsigned chipEnable, const OrvelBcCeSettings_t& record)
{
    const auto write = chipEnable == 0 ? OrvelBoardConfigSetCe0 : OrvelBoardConfigSetCe1;
    checkResult(write(target.bus, target.address, &record),
                "writing the " + ceName(chipEnable) + " record");
}

OrvelBcIrqSettings_t readIrqs(const BoardTarget& target)
{
    OrvelBcIrqSettings_t record{};
    checkResult(OrvelBoardConfigGetIrqs(target.bus, target.address, &record),
                "reading the interrupt record");
    return record;
}

// Both interrupt lines share this record, so changing one of them means starting from readIrqs to
// preserve the other's settings.
void writeIrqs(const BoardTarget& target, const OrvelBcIrqSettings_t& record)
{
    checkResult(OrvelBoardConfigSetIrqs(target.bus, target.address, &record),
                "writing the interrupt record");
}

OrvelBcSpecificSettings_t readSpecific(const BoardTarget& target)
{
    OrvelBcSpecificSettings_t record{};
    checkResult(OrvelBoardConfigGetBoardSpecific(target.bus, target.address, &record),
                "reading the board-specific record");
    return record;
}

std::string ceText(const OrvelBcCeSettings_t& record)
{
    std::string text = "used " + hexText(record.ceDecodeUsed, 2) + ", polarity " +
                       hexText(record.ceDecodePol, 2) + ", ids";
    for (uint8_t id : record.ceDecodeAdrId)
    {
        text += " " + hexText(id, 2);
    }
    return text;
}

Json ceJson(const OrvelBcCeSettings_t& record)
{
    // The ids are copied into unsigned integers so that they appear as an array of plain numbers.
    return {{"used", record.ceDecodeUsed},
            {"polarity", record.ceDecodePol},
            {"ids", std::vector<unsigned>(std::begin(record.ceDecodeAdrId),
                                          std::end(record.ceDecodeAdrId))}};
}

std::string irqText(const OrvelBcIrqSettings_t& record)
{
    const uint8_t out = record.irqOutControl;
    // An output control byte of 0x09 reads as IRQ0 active high, push-pull and IRQ1 active low,
    // open drain. The raw control bytes follow, so bits without a name here still show.
    return irqOutputText("IRQ0", record.irq0Used, out & kIrq0ActiveHigh, out & kIrq0OpenDrain) +
           "; " +
           irqOutputText("IRQ1", record.irq1Used, out & kIrq1ActiveHigh, out & kIrq1OpenDrain) +
           "; in-control " + hexText(record.irqInControl, 2) + ", out-control " + hexText(out, 2);
}

Json irqJson(const OrvelBcIrqSettings_t& record)
{
    const uint8_t out = record.irqOutControl;
    // Comparing with 0 makes these fields true or false; the bare mask result would put 8 in
    // irq1_open_drain.
    return {{"irq0_used", record.irq0Used},
            {"irq1_used", record.irq1Used},
            {"in_control", record.irqInControl},
            {"out_control", out},
            {"irq0_active_high", (out & kIrq0ActiveHigh) != 0},
            {"irq1_active_high", (out & kIrq1ActiveHigh) != 0},
            {"irq0_open_drain", (out & kIrq0OpenDrain) != 0},
            {"irq1_open_drain", (out & kIrq1OpenDrain) != 0}};
}

std::string specificText(const OrvelBcSpecificSettings_t& record)
{
    std::string text;
    for (uint8_t byte : record.boardSpecific)
    {
        // The separator depends on the text so far, which leaves no space before the first byte.
        text += (text.empty() ? "" : " ") + hexText(byte, 2);
    }
    return text;
}

// Identifies the board in a command's JSON output; the calibration command puts it under "board".
Json boardJson(const BoardTarget& target, const std::string& typeName)
{
    return {{"adapter", target.bus}, {"address", target.address}, {"type", typeName}};
}
} // namespace orvel
