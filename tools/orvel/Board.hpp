// What the commands share about a board: which one (ADDR), what it says about itself, and how
// results and versions read to a person.
#pragma once

#include "OrvelBoardCommon.h"

#include "CliForward.hpp"
#include "Json.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvel
{
// The 7-bit addresses that a board can answer at (the others are reserved).
constexpr uint16_t kFirstBoardAddress = 0x03;
constexpr uint16_t kLastBoardAddress = 0x77;

struct BoardTarget
{
    unsigned bus = 1;     // I2C adapter /dev/i2c-N
    uint16_t address = 0; // the board's 7-bit address
};

// Adds the required positional ADDR: "1:0x20" (adapter 1, address 0x20), or "0x20" on
// adapter 1; adapters 0 to 5, addresses 0x03 to 0x77, decimal or 0x-hex.
void addBoardAddress(CLI::App& app, BoardTarget& target);
// ADDR as addBoardAddress takes it; throws CLI::ValidationError naming ADDR.
BoardTarget parseBoardAddress(const std::string& text);

// The board named either way: the positional ADDR, or -a/--address with -b/--bus, which
// scripts written for orvel's first releases give.
struct BoardChoice
{
    std::string addr;                // ADDR as given, parsed once the command line is
    std::optional<uint16_t> address; // -a
    std::optional<unsigned> bus;     // -b
};
// Adds the optional positional ADDR and the options -a/--address and -b/--bus.
void addBoardChoice(CLI::App& app, BoardChoice& choice);
// The board that `choice` names. With -a, the positional given (which then stood for the
// one after ADDR) moves to `next`. Throws a usage error when no board is named, or when
// both ways are used.
BoardTarget chosenBoard(const BoardChoice& choice, std::string& next);
// "board 0x20 on /dev/i2c-1"
std::string describeTarget(const BoardTarget& target);

// Bit 7 of the mode byte: the board's microcontroller runs its bootloader, and no
// application.
constexpr uint8_t kModeBootloader = 0x80;

struct BoardIdentity
{
    OrvelBcInfoSettings_t info{};
    bool bootloader = false; // the bootloader answered, not the application
};

// Reads the board's information record: 0, or the library's result. A board in its
// bootloader answers the information record but not the base address; that counts.
int identifyBoard(const BoardTarget& target, BoardIdentity& identity);
// Reads the slave microcontroller's record (asked for first, then given 10 ms).
int identifySlave(const BoardTarget& target, OrvelBcInfoSettings_t& info);
// True for the results of an address where nothing acknowledges.
bool noAnswer(int result);
// The board's identity; throws a board failure when it does not answer.
BoardIdentity identifyOrFail(const BoardTarget& target);

// The type code of a type byte, without the slave flag.
unsigned typeCode(uint8_t typeByte);
// What a board says about itself (and its slave's record, when it has one read) for
// --json output.
Json identityJson(const BoardTarget& target, const BoardIdentity& identity,
                  const OrvelBcInfoSettings_t* slave);
Json slaveJson(const OrvelBcInfoSettings_t& info);

// A zero-terminated text field of a record (serial number, date).
std::string recordText(const uint8_t* bytes);
// "AIN8-AOUT2", "PROBE8 with a slave", "type 0x2f".
std::string boardTypeName(uint8_t typeByte);
// "AIN8-AOUT2 rev 3, serial A8A2-2310-004217, firmware 0x0104 (Oct 12 2023)"
std::string describeIdentity(const BoardIdentity& identity);
// "0x0104 (Oct 12 2023)", or "none" for a board in its bootloader.
std::string firmwareText(const OrvelBcInfoSettings_t& info, bool bootloader = false);
// "121 (EREMOTEIO, Remote I/O error)"
std::string resultText(int result);

// How often a step is tried when the board does not acknowledge (121) or is busy (16):
// both pass when a board at work on its flash is given a moment.
struct RetryPolicy
{
    int attempts = 3;
    unsigned pauseMs = 50;
};
// Runs `step` until it succeeds, fails otherwise, or has been tried `attempts` times;
// its last result.
int retrying(const RetryPolicy& policy, const std::function<int()>& step);
} // namespace orvel
