#include "Board.hpp"

#include "OrvelBoardConfig.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace orvel
{
namespace
{
const char* const kTypeNames[] = {"none",         "SLAVE",        "PROTO",      "AIN8-AOUT2",
                                  "CAN-UART-ISO", "LOGIC16-24V",  "ETH-POWER",  "LOOP-IN8",
                                  "LOOP-IN16",    "LOOP-OUT8",    "LOOP-OUT16", "PROBE4",
                                  "PROBE8",       "TWIN-CAN-ISO", "CAN-STATION"};

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string text(const uint8_t* bytes)
{
    return reinterpret_cast<const char*>(bytes);
}
} // namespace

void addBoardOptions(CLI::App& app, BoardTarget& target)
{
    app.add_option("-b,--bus", target.bus, "I2C adapter of the board: /dev/i2c-BUS (default 1)")
        ->check(CLI::Range(0u, 5u));
    app.add_option("-a,--address", target.address, "I2C address of the board, e.g. 0x20")
        ->required()
        ->check(CLI::Range(static_cast<uint16_t>(0x03), static_cast<uint16_t>(0x77)));
}

std::string describeTarget(const BoardTarget& target)
{
    return "board " + hex(target.address, 2) + " on /dev/i2c-" + std::to_string(target.bus);
}

int identifyBoard(const BoardTarget& target, BoardIdentity& identity)
{
    identity = BoardIdentity{};
    const int result = OrvelBoardConfigGetInfo(target.bus, target.address, &identity.info);
    identity.bootloader =
        identity.info.boardFoundFlg == 1 && (identity.info.boardMode & kModeBootloader) != 0;
    return identity.bootloader ? 0 : result;
}

int identifySlave(const BoardTarget& target, OrvelBcInfoSettings_t& info)
{
    int result = OrvelBoardConfigRequestInfoSlave(target.bus, target.address);
    if (result == 0)
    {
        usleep(10000); // the board fetches the record from its slave
        result = OrvelBoardConfigGetInfoSlave(target.bus, target.address, &info);
    }
    return result;
}

std::string boardTypeName(uint8_t typeByte)
{
    const unsigned code = typeByte & ~static_cast<unsigned>(OVBC_TYP_WITH_SLAVE);
    std::string name =
        code < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[code] : "type " + hex(code, 2);
    return (typeByte & OVBC_TYP_WITH_SLAVE) != 0 ? name + " with a slave" : name;
}

std::string firmwareText(const OrvelBcInfoSettings_t& info, bool bootloader)
{
    if (bootloader)
    {
        return "none (the board runs its bootloader)";
    }
    const std::string date = text(info.swDate);
    return hex(info.swVersion, 4) + (date.empty() ? "" : " (" + date + ")");
}

std::string describeIdentity(const BoardIdentity& identity)
{
    const OrvelBcInfoSettings_t& info = identity.info;
    return boardTypeName(info.boardType) + " rev " + std::to_string(info.boardRevision) +
           ", serial " + text(info.serialNumber) + ", firmware " +
           firmwareText(info, identity.bootloader);
}

std::string resultText(int result)
{
    return std::to_string(result) + " (" + std::strerror(result) + ")";
}

int retrying(const RetryPolicy& policy, const std::function<int()>& step)
{
    int result = step();
    for (int attempt = 1; attempt < policy.attempts && (result == EREMOTEIO || result == EBUSY);
         ++attempt)
    {
        usleep(policy.pauseMs * 1000u);
        result = step();
    }
    return result;
}
} // namespace orvel
