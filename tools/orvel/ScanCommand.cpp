// orvel scan: every board on the Pi's I2C adapters 0 to 5 (or one of them), as a table:
// where it answers, what it is, its firmware and base address, and its slave
// microcontroller if it carries one.
#include "Board.hpp"
#include "Command.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Output.hpp"
#include "Text.hpp"

#include "OrvelI2c.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace orvel
{
namespace
{
struct Options
{
    // Empty means every adapter. adapterPresent() also goes by it to decide whether a missing node
    // is a failure.
    std::optional<unsigned> bus;
    bool json = false;
};

struct Found
{
    BoardTarget target;
    BoardIdentity identity;
    // Empty both for a board without a slave and for one whose slave was not read; slaveText tells
    // them apart by the board type.
    std::optional<OrvelBcInfoSettings_t> slave;
};

// Collects first and prints afterwards: run() goes through the adapters, scanAdapter() adds what
// answers to mFound, and one of the two print methods shows the list. A failure is reported where
// it occurs and kept in mStatus, and the scan goes on.
class Scan
{
  public:
    Scan(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    int run()
    {
        // With --bus both ends are the same adapter and the loop runs once.
        const unsigned first = mOptions.bus.value_or(0);
        const unsigned last = mOptions.bus.value_or(ORVEL_I2C_CHAN_MAX - 1);
        for (unsigned bus = first; bus <= last; ++bus)
        {
            if (adapterPresent(bus))
            {
                scanAdapter(bus);
            }
        }
        // Printed after failures too, so the boards that could be read are still listed while the
        // exit status tells of the rest.
        mOptions.json ? printJsonForm() : printTable();
        return mStatus;
    }

  private:
    // An adapter node that is missing holds no boards; one that cannot be opened is a
    // failure (unless the whole range is scanned, only the adapter asked for is missing).
    bool adapterPresent(unsigned bus)
    {
        const std::string node = "/dev/i2c-" + std::to_string(bus);
        // Opened only to learn whether it can be; identifyBoard is given the bus number, not this
        // descriptor.
        const int fd = open(node.c_str(), O_RDWR);
        if (fd >= 0)
        {
            close(fd);
            return true;
        }
        // ENOENT is passed over in a full scan but reported when --bus named the adapter; another
        // error, such as EACCES, is reported either way.
        if (errno != ENOENT || mOptions.bus)
        {
            mStatus = mConsole.fail(kExitBoard, node + ": " + resultText(errno));
        }
        return false;
    }

    void scanAdapter(unsigned bus)
    {
        for (uint16_t address = kFirstBoardAddress; address <= kLastBoardAddress; ++address)
        {
            const BoardTarget target{bus, address};
            Found found{target, {}, std::nullopt};
            const int result = identifyBoard(target, found.identity);
            // An address where nothing answers is no failure and leaves mStatus alone. This has to
            // come before the next test, which reports whatever result is not 0.
            if (noAnswer(result))
            {
                continue;
            }
            if (result != 0)
            {
                mStatus = mConsole.fail(kExitBoard, describeTarget(target) +
                                                        ": reading its information record "
                                                        "failed: result " +
                                                        resultText(result));
                continue;
            }
            // A board in its bootloader is not asked for its slave, so the table shows "not read"
            // for it.
            if ((found.identity.info.boardType & OVBC_TYP_WITH_SLAVE) != 0 &&
                !found.identity.bootloader)
            {
                readSlave(found);
            }
            // Stores a copy, so it has to follow readSlave(). A board whose slave failed to answer
            // properly is listed all the same.
            mFound.push_back(found);
        }
    }

    // Reads into a local record and sets found.slave only on success, so a failed read leaves it
    // empty.
    void readSlave(Found& found)
    {
        OrvelBcInfoSettings_t slave{};
        const int result = identifySlave(found.target, slave);
        if (result != 0)
        {
            mStatus = mConsole.fail(kExitBoard, describeTarget(found.target) +
                                                    ": reading its slave's information record "
                                                    "failed: result " +
                                                    resultText(result));
            return;
        }
        found.slave = slave;
    }

    void printTable() const
    {
        // Only the table form says this in words; JSON gives an empty "boards" array.
        if (mFound.empty())
        {
            mConsole.out() << "no boards found\n" << std::flush;
            return;
        }
        Table table({">adapter", "address", "type", ">rev", "serial", "firmware", "base", "slave"});
        for (const Found& found : mFound)
        {
            const OrvelBcInfoSettings_t& info = found.identity.info;
            // The cells match the headings above one to one, so a new column needs both.
            table.add({std::to_string(found.target.bus), hexText(found.target.address, 2),
                       boardTypeName(static_cast<uint8_t>(typeCode(info.boardType))),
                       std::to_string(info.boardRevision), recordText(info.serialNumber),
                       firmwareText(info, found.identity.bootloader),
                       found.identity.bootloader ? "-" : hexText(info.i2cBaseAddress),
                       slaveText(found)});
        }
        table.print(mConsole.out());
    }

    static std::string slaveText(const Found& found)
    {
        if ((found.identity.info.boardType & OVBC_TYP_WITH_SLAVE) == 0)
        {
            return "-";
        }
        if (!found.slave)
        {
            return "not read";
        }
        const OrvelBcInfoSettings_t& slave = *found.slave;
        return boardTypeName(slave.boardType) + " rev " + std::to_string(slave.boardRevision) +
               ", " + recordText(slave.serialNumber) + ", firmware " + firmwareText(slave);
    }

    void printJsonForm() const
    {
        Json boards = Json::array();
        for (const Found& found : mFound)
        {
            // The pointer leads into mFound, which does not change during the loop; nullptr stands
            // for a slave that is absent or was not read.
            boards.push_back(
                identityJson(found.target, found.identity, found.slave ? &*found.slave : nullptr));
        }
        printJson(mConsole.out(), {{"boards", boards}});
    }

    Console& mConsole;
    const Options& mOptions;
    std::vector<Found> mFound;
    // Changed only by a reported failure and not set back, so one bad address among good ones
    // still shows in the exit status.
    int mStatus = kExitOk;
};

// The returned closure shares ownership of the options, which the parser fills in after this
// function has returned.
CommandRun attachScan(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addWhole(app, "-b,--bus", options->bus, 0, ORVEL_I2C_CHAN_MAX - 1,
             "Scan only adapter N, /dev/i2c-N: a number from " +
                 rangeText(0, ORVEL_I2C_CHAN_MAX - 1) + " (default: every adapter)");
    addJsonFlag(app, options->json);
    addHelpText(app,
                R"(Every address from 0x03 to 0x77 is asked for its information record; what answers
with one is listed. A board in its bootloader shows no firmware and no base address.

Examples:
  orvel scan
  orvel scan --bus 1 --json
)");
    return [&console, options] {
        return Scan(console, *options).run();
    };
}
} // namespace

// Declared extern first because a const at namespace scope would otherwise be private to this
// source file.
extern const Command kScanCommand;
const Command kScanCommand{"scan", "List the boards on the I2C adapters", attachScan};
} // namespace orvel
