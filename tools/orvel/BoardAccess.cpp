/*
 * Picks the access object for a board from its type code and supplies the behaviour that board
 * classes share or fall back on. openBoard identifies the board, makeBoardAccess looks its type up
 * in a table and calls the factory, and the object's construction result is checked before the
 * caller gets it. The base class refuses reading, writing and saving with a usage error, so a
 * derived class overrides just what its board has. For outputs, outputValue turns the typed text
 * into a Quantity, through dacCode when it is in engineering units, and written reports it.
 */
#include "BoardAccess.hpp"

#include "BoardKindList.hpp"
#include "Command.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelAnalogueIo.h"

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace orvel
{
using AccessFactory = std::unique_ptr<BoardAccess> (*)(const BoardTarget&, uint8_t typeByte,
                                                       const IoOptions&);

// The kind list is expanded twice, here into factory declarations and below into table rows, so
// the two cannot drift apart. These declarations stay outside the unnamed namespace so that they
// refer to the factories defined in other source files.
#define ORVEL_DECLARE_KIND(CODE, FACTORY)                                                          \
    std::unique_ptr<BoardAccess> FACTORY(const BoardTarget&, uint8_t, const IoOptions&);
ORVEL_BOARD_KINDS(ORVEL_DECLARE_KIND)
#undef ORVEL_DECLARE_KIND

namespace
{
// The type code is stored without the slave flag, and makeBoardAccess strips the flag before
// comparing.
struct BoardKind
{
    unsigned typeCode;
    AccessFactory make;
};

#define ORVEL_LIST_KIND(CODE, FACTORY) {CODE, FACTORY},
const BoardKind kBoardKinds[] = {ORVEL_BOARD_KINDS(ORVEL_LIST_KIND)};
#undef ORVEL_LIST_KIND

// 1000 polls with 1000 µs between them wait about a second, plus the time the calls themselves
// take.
constexpr int kReadyPolls = 1000;
constexpr unsigned kReadyPollUs = 1000;
} // namespace

// The slave flag is stripped before naming, so messages say "PROBE8" and not "PROBE8 with a
// slave".
BoardAccess::BoardAccess(const BoardTarget& target, uint8_t typeByte)
    : mTarget(target), mTypeName(boardTypeName(static_cast<uint8_t>(typeCode(typeByte))))
{
}

CalibrationUse BoardAccess::calibrationUse(unsigned number) const
{
    return {"entry " + std::to_string(number), false};
}

void BoardAccess::startReading(const IoOptions& /*options*/)
{
    failUsage(article() + " has no inputs");
}

Reading BoardAccess::readInputs()
{
    // Nothing is returned after this call: the refusals here rely on failUsage not coming back.
    failUsage(article() + " has no inputs");
}

Setting BoardAccess::write(const std::string& /*output*/, const std::string& /*value*/,
                           const IoOptions& /*options*/)
{
    failUsage(article() + " has no outputs that orvel drives");
}

void BoardAccess::save()
{
    failUsage(article() + " has no save action: it keeps its settings only until power-off");
}

std::string BoardAccess::article() const
{
    // Goes by the first letter alone, which suits the present names: ETH-POWER takes "an",
    // LOOP-IN8 takes "a". The empty check guards the index.
    const bool vowel =
        !mTypeName.empty() && std::string("AEIOU").find(mTypeName[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + mTypeName;
}

SpiPlace spiPlace(const IoOptions& options, const SpiPlace& defaults, const std::string& roles)
{
    // Bus and chip selects are overridden independently: with defaults of bus 0 and selects 0 and
    // 1, giving only bus 1 yields bus 1 with selects 0 and 1.
    SpiPlace place{options.spiBus.value_or(defaults.bus), defaults.chipSelects};
    if (options.chipSelects)
    {
        // Board classes index the selects by position, so a list of another length must not get
        // through.
        if (options.chipSelects->size() != defaults.chipSelects.size())
        {
            failUsage("--cs: the board takes the chip select" +
                      std::string(defaults.chipSelects.size() == 1 ? "" : "s") + " of its " +
                      roles);
        }
        place.chipSelects = *options.chipSelects;
    }
    return place;
}

void BoardAccess::waitUntilReady(const std::function<int(uint8_t*)>& isReady,
                                 const std::string& what)
{
    for (int poll = 0; poll < kReadyPolls; ++poll)
    {
        uint8_t ready = 0;
        // A failing poll ends the wait at once; only a successful call that leaves ready at
        // something other than 1 is tried again.
        checkResult(isReady(&ready), what);
        if (ready == 1)
        {
            return;
        }
        usleep(kReadyPollUs);
    }
    checkResult(ETIME, what);
}

uint32_t BoardAccess::dacCode(unsigned entry, double value, const std::string& unit,
                              double spanScale)
{
    OrvelAnlCalib_t constants{0, 0.0f, 0.0f};
    // Dereferences calibration() directly, so only a board class that returns an object there may
    // call this.
    checkResult(calibration()->GetCalibration(static_cast<uint8_t>(entry), &constants.zero,
                                              &constants.span),
                "reading calibration entry " + std::to_string(entry));
    // Scales the local copy, not the board's entry. A span of 13107 codes per volt with a scale of
    // 0.5 becomes 6553.5, so with a zero of 0 it takes 10 V instead of 5 V to reach code 65535.
    constants.span = static_cast<float>(constants.span * spanScale);
    uint16_t code = 0;
    if (OrvelAnlIoEngToDac16(value, &constants, &code) == 0)
    {
        return code;
    }
    const std::string given = "VALUE: " + fixedText(value, 4) + " " + unit;
    const std::string through = " through calibration entry " + std::to_string(entry);
    // Checked before the wanted code is worked out, since a NaN or infinite constant leaves no
    // meaningful number to show.
    if (!std::isfinite(constants.zero) || !std::isfinite(constants.span))
    {
        failUsage(given + " gives no DAC code" + through + ", whose zero or span is not a number");
    }
    // The code the entry asks for, in the signed range to show a negative one as it is.
    const auto wanted =
        static_cast<int32_t>(OrvelAnlIoEngToRaw32(static_cast<float>(value), 1, &constants));
    failUsage(given + " gives DAC code " + std::to_string(wanted) + through +
              ", outside the converter's 0 to " + std::to_string(OVANL_DAC_CODE_MAX));
}

Quantity BoardAccess::outputValue(const std::string& output, const std::string& value, bool code,
                                  unsigned entry, const std::string& unit, int decimals,
                                  double spanScale)
{
    // A raw code bypasses calibration, so entry and spanScale play no part. The empty unit marks
    // it as a code for written().
    if (code)
    {
        const auto dac = static_cast<int64_t>(wholeArgument("VALUE", value, 0, OVANL_DAC_CODE_MAX));
        return {output, static_cast<double>(dac), "", 0, dac};
    }
    const double engineering = singleArgument("VALUE", value);
    return {output, engineering, unit, decimals,
            dacCode(entry, engineering, unit, spanScale)};
}

Setting BoardAccess::written(const Quantity& quantity)
{
    // The text forms below dereference the code, so the quantity must carry one; outputValue sets
    // it on both of its paths.
    Json value = {{"code", quantity.code ? Json(*quantity.code) : nullptr}};
    if (quantity.unit.empty())
    {
        return {quantity.name, "code " + std::to_string(*quantity.code), value};
    }
    value["value"] = quantity.value;
    value["unit"] = quantity.unit;
    return {quantity.name,
            fixedText(quantity.value, quantity.decimals) + " " + quantity.unit + " (code " +
                std::to_string(*quantity.code) + ")",
            value};
}

std::unique_ptr<BoardAccess>
makeBoardAccess(const BoardTarget& target, const BoardIdentity& identity, const IoOptions& options)
{
    const uint8_t typeByte = identity.info.boardType;
    for (const BoardKind& kind : kBoardKinds)
    {
        if (kind.typeCode == typeCode(typeByte))
        {
            // The factory gets the whole type byte, slave flag included. A type without a row
            // falls through to the plain BoardAccess, which refuses reads, writes and saves.
            return kind.make(target, typeByte, options);
        }
    }
    return std::make_unique<BoardAccess>(target, typeByte);
}

BoardIdentity identifyApplication(const BoardTarget& target)
{
    const BoardIdentity identity = identifyOrFail(target);
    // identifyOrFail accepts a board in its bootloader, so that case has to be turned away here.
    if (identity.bootloader)
    {
        throw CommandFailure{kExitBoard, "the board runs its bootloader, no application: "
                                         "'orvel program' gives it one"};
    }
    return identity;
}

OpenBoard openBoard(const BoardTarget& target, const IoOptions& options)
{
    // The identity comes first because its type byte selects the access class. The construction
    // result is tested afterwards, and if that throws, the unique_ptr frees the object.
    OpenBoard board{identifyApplication(target), nullptr};
    board.access = makeBoardAccess(target, board.identity, options);
    checkResult(board.access->constructResult(), "opening the " + board.access->typeName());
    return board;
}
} // namespace orvel
