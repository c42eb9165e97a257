#include "WireLog.hpp"

#include "OrvelSim.h"

#include <cstdio>
#include <linux/can.h>
#include <linux/i2c-dev.h>

namespace orvelbench
{
namespace
{
// An I2C byte is nine SCL periods (eight bits and the acknowledge); a start, a repeated
// start and a stop take about one each. An SMBus block read addresses the register and
// reads after a repeated start; a block write sends the register and the data.
double i2cClocks(const OrvelSimLogEntry& entry)
{
    if (entry.request != I2C_SMBUS)
    {
        return 0; // a plain read or write: none in these jobs
    }
    return entry.readFlg != 0 ? 9.0 * (3 + static_cast<double>(entry.inLen)) + 3
                              : 9.0 * (2 + static_cast<double>(entry.outLen)) + 2;
}

// A classic data frame: start, identifier (11 or 29 bits with SRR and IDE), RTR, control,
// data, CRC with its delimiter, acknowledge slot and delimiter, end of frame and the
// intermission.
double canFrameBits(const uint8_t* frame, size_t length)
{
    if (length < sizeof(can_frame))
    {
        return 0;
    }
    const canid_t id = static_cast<canid_t>(frame[0] | frame[1] << 8 | frame[2] << 16 |
                                            static_cast<uint32_t>(frame[3]) << 24);
    const double header = (id & CAN_EFF_FLAG) != 0 ? 39 : 19;
    return header + 8.0 * frame[4] + 16 + 2 + 7 + 3;
}

uint32_t fnv1a(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
    {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

std::string hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i)
    {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}
} // namespace

WireRecord readWireLog()
{
    WireRecord record;
    record.logged = OrvelSimLogCount();
    for (size_t index = 0; index < record.logged; ++index)
    {
        OrvelSimLogEntry entry{};
        if (OrvelSimLogGet(index, &entry) != 0)
        {
            break;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%d %s %lx %llx %d %d %d %u %u %u %u ", entry.op,
                      entry.device, entry.request, static_cast<unsigned long long>(entry.argument),
                      entry.address, entry.reg, entry.readFlg, entry.speedHz, entry.delayUsecs,
                      entry.bitsPerWord, entry.mode);
        // A descriptor's number depends on what else is open: an open counts by its outcome.
        const long result = entry.op == ORVELSIM_OP_OPEN && entry.result >= 0 ? 0 : entry.result;
        record.calls += line + hex(entry.out, entry.outLen) + " " + std::to_string(entry.inLen) +
                        " " + std::to_string(result) + "\n";
        if (entry.op != ORVELSIM_OP_TRANSFER)
        {
            continue;
        }
        const std::string device = entry.device;
        if (device.rfind("/dev/i2c-", 0) == 0)
        {
            record.i2cClocks += i2cClocks(entry);
        }
        else if (device.rfind("/dev/spidev", 0) == 0 && entry.speedHz != 0)
        {
            record.spiSeconds += 8.0 * static_cast<double>(entry.outLen) / entry.speedHz;
        }
        else if (device.rfind("can", 0) == 0)
        {
            record.canBits += entry.readFlg != 0 ? canFrameBits(entry.in, entry.inLen)
                                                 : canFrameBits(entry.out, entry.outLen);
        }
    }
    record.callsHash = fnv1a(record.calls);
    return record;
}
} // namespace orvelbench
