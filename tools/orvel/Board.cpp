/*
 * Turns what the user typed into a board target, reads that board's information record over I2C,
 * and renders the record as text or JSON. A target comes from parseBoardAddress or chosenBoard and
 * goes to identifyBoard, whose BoardIdentity then feeds describeIdentity and identityJson. Results
 * are errno-style numbers: noAnswer and retrying sort them, resultText spells them out, and
 * identifyOrFail turns them into thrown failures. The functions keep no state between calls.
 */
#include "Board.hpp"

#include "Command.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelI2c.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace orvel
{
namespace
{
// Indexed by type code, so the order is the mapping: code 3 gives AIN8-AOUT2, code 12 gives
// PROBE8. A new name goes at the end, since one inserted earlier would rename the types after it.
const char* const kTypeNames[] = {"none",         "SLAVE",        "PROTO",      "AIN8-AOUT2",
                                  "CAN-UART-ISO", "LOGIC16-24V",  "ETH-POWER",  "LOOP-IN8",
                                  "LOOP-IN16",    "LOOP-OUT8",    "LOOP-OUT16", "PROBE4",
                                  "PROBE8",       "TWIN-CAN-ISO", "CAN-STATION"};

const char* const kAddrDescription =
    "The board: ADAPTER:ADDRESS (1:0x20), or ADDRESS on adapter 1 (0x20); the adapter a "
    "number from 0 to 5, the address from 0x03 to 0x77";
} // namespace

BoardTarget parseBoardAddress(const std::string& text)
{
    BoardTarget target;
    // Splits at the first colon: "1:0x20" gives adapter 1 and address 0x20. Without a colon the
    // whole text is the address and the bus keeps BoardTarget's default of 1.
    const size_t colon = text.find(':');
    if (colon != std::string::npos)
    {
        target.bus = static_cast<unsigned>(
            wholeArgument("ADDR", text.substr(0, colon), 0, ORVEL_I2C_CHAN_MAX - 1));
    }
    target.address = static_cast<uint16_t>(
        wholeArgument("ADDR", colon == std::string::npos ? text : text.substr(colon + 1),
                      kFirstBoardAddress, kLastBoardAddress));
    return target;
}

void addBoardAddress(CLI::App& app, BoardTarget& target)
{
    // The callback holds a reference to target and runs during parsing, so target must outlive the
    // parse. Going through a function lets a bad address fail as a command-line error on ADDR.
    app.add_option_function<std::string>(
           "ADDR", [&target](const std::string& text) { target = parseBoardAddress(text); },
           kAddrDescription)
        ->required();
}

void addBoardChoice(CLI::App& app, BoardChoice& choice)
{
    // Kept as plain text, because with -a this positional may be another argument altogether;
    // chosenBoard decides that once the options are known.
    app.add_option("ADDR", choice.addr, std::string(kAddrDescription) + "; preferred to -a and -b");
    addWhole(app, "-a,--address", choice.address, kFirstBoardAddress, kLastBoardAddress,
             "The board's I2C address, an address from " +
                 rangeText(kFirstBoardAddress, kLastBoardAddress, 2) + " (ADDR is preferred)")
        ->option_text("ADDRESS");
    addWhole(app, "-b,--bus", choice.bus, 0, ORVEL_I2C_CHAN_MAX - 1,
             "With -a: the board's I2C adapter /dev/i2c-N, a number from " +
                 rangeText(0, ORVEL_I2C_CHAN_MAX - 1) + " (default 1)");
}

BoardTarget chosenBoard(const BoardChoice& choice, std::string& next)
{
    // Without -a the board must come from ADDR. A lone -b is refused, not ignored, because ADDR
    // would otherwise silently win over the adapter the user asked for.
    if (!choice.address)
    {
        if (choice.bus)
        {
            failUsage("-b/--bus goes with -a/--address; ADDR names its adapter itself (1:0x20)");
        }
        if (choice.addr.empty())
        {
            failUsage("no board given: ADDR (0x20, or 1:0x20 for adapter 1)");
        }
        return parseBoardAddress(choice.addr);
    }
    // With -a, the parser has still filled ADDR with the first positional. It is handed on to
    // next, which has to be empty; if next is filled too, there is one positional too many and
    // ADDR must have been meant as a board.
    if (!choice.addr.empty())
    {
        if (!next.empty())
        {
            failUsage("the board is given twice: as ADDR and as -a/--address");
        }
        next = choice.addr;
    }
    // A fresh BoardTarget supplies the default adapter, so the default stays defined in one place.
    return {choice.bus.value_or(BoardTarget{}.bus), *choice.address};
}

std::string describeTarget(const BoardTarget& target)
{
    return "board " + hexText(target.address, 2) + " on /dev/i2c-" + std::to_string(target.bus);
}

int identifyBoard(const BoardTarget& target, BoardIdentity& identity)
{
    // Clears the caller's record first, so a failed read cannot leave an earlier board's data in
    // it.
    identity = BoardIdentity{};
    const int result = OrvelBoardConfigGetInfo(target.bus, target.address, &identity.info);
    // The mode byte counts only when the library marks the board as found. Mode 0x80 then means
    // bootloader, and the library's result is replaced by 0. A caller that needs the application
    // must therefore test identity.bootloader as well as the result.
    identity.bootloader =
        identity.info.boardFoundFlg == 1 && (identity.info.boardMode & kModeBootloader) != 0;
    return identity.bootloader ? 0 : result;
}

int identifySlave(const BoardTarget& target, OrvelBcInfoSettings_t& info)
{
    // The request has to come before the read. If it fails, its result is returned at once,
    // without the pause, and info is left as the caller passed it.
    int result = OrvelBoardConfigRequestInfoSlave(target.bus, target.address);
    if (result == 0)
    {
        usleep(10000); // the board fetches the record from its slave
        result = OrvelBoardConfigGetInfoSlave(target.bus, target.address, &info);
    }
    return result;
}

std::string recordText(const uint8_t* bytes)
{
    // Reads up to the first zero byte, so the field must contain its terminator.
    return reinterpret_cast<const char*>(bytes);
}

bool noAnswer(int result)
{
    return result == EREMOTEIO || result == ENXIO;
}

BoardIdentity identifyOrFail(const BoardTarget& target)
{
    BoardIdentity identity;
    const int result = identifyBoard(target, identity);
    // Tested before checkResult so that a silent address gets its own message, apart from other
    // read failures.
    if (noAnswer(result))
    {
        throw CommandFailure{kExitBoard, "does not answer: result " + resultText(result)};
    }
    checkResult(result, "reading its information record");
    return identity;
}

unsigned typeCode(uint8_t typeByte)
{
    return typeByte & ~static_cast<unsigned>(OVBC_TYP_WITH_SLAVE);
}

Json slaveJson(const OrvelBcInfoSettings_t& info)
{
    // Uses the slave's type byte as it is, whereas identityJson strips the slave flag from
    // type_code and reports it separately.
    return {{"type", boardTypeName(info.boardType)}, {"type_code", info.boardType},
            {"revision", info.boardRevision},        {"serial", recordText(info.serialNumber)},
            {"firmware_version", info.swVersion},    {"firmware_date", recordText(info.swDate)}};
}

Json identityJson(const BoardTarget& target, const BoardIdentity& identity,
                  const OrvelBcInfoSettings_t* slave)
{
    // The firmware fields and base address start as null and are filled in only for a running
    // application, so the keys are present in both cases. The slave key is likewise null when no
    // slave record is passed.
    const OrvelBcInfoSettings_t& info = identity.info;
    Json json = {{"adapter", target.bus},
                 {"address", target.address},
                 {"type", boardTypeName(static_cast<uint8_t>(typeCode(info.boardType)))},
                 {"type_code", typeCode(info.boardType)},
                 {"with_slave", (info.boardType & OVBC_TYP_WITH_SLAVE) != 0},
                 {"mode", info.boardMode},
                 {"bootloader", identity.bootloader},
                 {"revision", info.boardRevision},
                 {"serial", recordText(info.serialNumber)},
                 {"firmware_version", nullptr},
                 {"firmware_date", nullptr},
                 {"base_address", nullptr},
                 {"slave", slave != nullptr ? slaveJson(*slave) : Json()}};
    if (!identity.bootloader)
    {
        json["firmware_version"] = info.swVersion;
        json["firmware_date"] = recordText(info.swDate);
        json["base_address"] = info.i2cBaseAddress;
    }
    return json;
}

std::string boardTypeName(uint8_t typeByte)
{
    const unsigned code = typeCode(typeByte);
    // The table has 15 names, codes 0 to 14; a code from 15 up is shown in hex instead of reading
    // past the end.
    std::string name = code < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[code]
                                                                       : "type " + hexText(code, 2);
    return (typeByte & OVBC_TYP_WITH_SLAVE) != 0 ? name + " with a slave" : name;
}

std::string firmwareText(const OrvelBcInfoSettings_t& info, bool bootloader)
{
    if (bootloader)
    {
        return "none (the board runs its bootloader)";
    }
    const std::string date = recordText(info.swDate);
    // An empty date drops the parentheses too, leaving just the version.
    return hexText(info.swVersion, 4) + (date.empty() ? "" : " (" + date + ")");
}

std::string describeIdentity(const BoardIdentity& identity)
{
    const OrvelBcInfoSettings_t& info = identity.info;
    return boardTypeName(info.boardType) + " rev " + std::to_string(info.boardRevision) +
           ", serial " + recordText(info.serialNumber) + ", firmware " +
           firmwareText(info, identity.bootloader);
}

std::string resultText(int result)
{
    // strerrorname_np returns null for a number that is no known errno; the symbolic name is then
    // left out and only strerror's text is shown.
    const char* name = strerrorname_np(result);
    return std::to_string(result) + " (" + (name != nullptr ? std::string(name) + ", " : "") +
           std::strerror(result) + ")";
}

int retrying(const RetryPolicy& policy, const std::function<int()>& step)
{
    // The first try stands outside the loop, so step runs once even when attempts is 0 or less.
    // With the defaults it runs at most 3 times with 2 pauses of 50 ms, adding 100 ms at worst.
    // Results other than EREMOTEIO and EBUSY, ENXIO included, end the loop at once, so step must
    // be harmless to repeat after those two.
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
