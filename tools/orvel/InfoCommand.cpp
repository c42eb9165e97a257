// orvel info ADDR: all that a board holds about itself: its identity (and its slave's),
// the chip-enable and interrupt records, the board-specific record, the settings of its
// own type decoded, and its calibration table; and first which Pi it sits on.
#include "BoardAccess.hpp"
#include "CalibrationTable.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "Output.hpp"
#include "Text.hpp"

#include "OrvelPiInfo.hpp"

#include <memory>
#include <optional>

namespace orvel
{
namespace
{
struct Options
{
    BoardTarget target;
    bool json = false;
};

// Bit 23 of a revision code: its fields are decoded (an old-style code is a first Pi's).
constexpr int kNewStyleRevision = 0x800000;

// The Pi as /proc/cpuinfo names it; its memory only where its code says it.
struct PiIdentity
{
    bool read = false; // a revision code was found
    std::string model;
    int revisionCode = 0;
    std::optional<int> megabytes;
};

// Never fails the command: a Pi that cannot be identified is recorded in `read`, and the board is
// still reported.
PiIdentity readPi()
{
    const OrvelPiInfo info;
    PiIdentity pi;
    pi.read = info.GetConstructResult() == 0;
    pi.model = info.GetModelStr();
    pi.revisionCode = info.GetCpuInfoRevision();
    // Revision code 0xa02082 has bit 23 set, so its memory size is taken; 0x000e has not, and the
    // memory stays unknown.
    if ((pi.revisionCode & kNewStyleRevision) != 0 && info.GetMemSize() > 0)
    {
        pi.megabytes = info.GetMemSize();
    }
    return pi;
}

std::string piText(const PiIdentity& pi)
{
    if (!pi.read)
    {
        return "not identified (no revision code in /proc/cpuinfo)";
    }
    // substr(2) cuts off the leading "0x", which the JSON form keeps.
    std::string text = pi.model + ", revision code " +
                       hexText(static_cast<uint64_t>(pi.revisionCode), 6).substr(2);
    return pi.megabytes ? text + ", " + std::to_string(*pi.megabytes) + " MB" : text;
}

// A Pi without a revision code becomes an empty Json value, not an object of blanks. Otherwise the
// keys stay the same, and unknown memory still has its "memory_mb".
Json piJson(const PiIdentity& pi)
{
    if (!pi.read)
    {
        return Json();
    }
    return {{"model", pi.model},
            {"revision_code", hexText(static_cast<uint64_t>(pi.revisionCode), 6)},
            {"memory_mb", pi.megabytes ? Json(*pi.megabytes) : Json()}};
}

// Gathers everything into its members first and prints afterwards, so a read that fails part way
// leaves an error message and no half report. It keeps references to the console and the options,
// which must outlive it. An object is meant for one run.
class Info
{
  public:
    Info(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    int run()
    {
        const BoardTarget& target = mOptions.target;
        mPi = readPi();
        mIdentity = identifyOrFail(target);
        // A slave is asked for only when the board's type byte says there is one and the
        // application is running, since the bootloader would not answer for it.
        if ((mIdentity.info.boardType & OVBC_TYP_WITH_SLAVE) != 0 && !mIdentity.bootloader)
        {
            // Makes the record for identifySlave to fill. If that fails, checkResult throws and
            // the half-filled record is never printed.
            mSlave.emplace();
            checkResult(identifySlave(target, *mSlave), "reading its slave's information record");
        }
        // In the bootloader these members keep their empty defaults and mAccess stays null. Both
        // printing methods therefore test the same flag before they use them.
        if (!mIdentity.bootloader)
        {
            mCe0 = readCe(target, 0);
            mCe1 = readCe(target, 1);
            mIrqs = readIrqs(target);
            mSpecific = readSpecific(target);
            mAccess = makeBoardAccess(target, mIdentity, {});
            // Must come before settings() and calibration(): an access that did not open ends the
            // command here, with the library's result code in the message.
            checkResult(mAccess->constructResult(), "opening the " + mAccess->typeName());
            mSettings = mAccess->settings();
            // A null calibration means there is no table to read. The list then stays empty, and
            // the text form leaves its heading out.
            if (mAccess->calibration() != nullptr)
            {
                mCalibrations = readCalibrations(*mAccess);
            }
        }
        mOptions.json ? printJsonForm() : printText();
        return kExitOk;
    }

  private:
    void printText() const
    {
        const OrvelBcInfoSettings_t& info = mIdentity.info;
        std::ostream& out = mConsole.out();
        out << "Pi: " << piText(mPi) << '\n' << describeTarget(mOptions.target) << '\n';
        // These five fields come from the information record, so they can be shown in either mode;
        // the rest is added once the bootloader case is out of the way.
        Fields identity = {{"type", boardTypeName(info.boardType) + " (type byte " +
                                        hexText(info.boardType, 2) + ")"},
                           {"revision", std::to_string(info.boardRevision)},
                           {"serial", recordText(info.serialNumber)},
                           {"firmware", firmwareText(info, mIdentity.bootloader)},
                           {"mode", hexText(info.boardMode, 2)}};
        // This branch has to return: the code below uses mAccess, which is null here, and would
        // print records that were never read as zeros.
        if (mIdentity.bootloader)
        {
            printFields(out, identity);
            out << "The board runs its bootloader: it answers nothing else until it has an "
                   "application ('orvel program').\n"
                << std::flush;
            return;
        }
        identity.push_back({"base address", hexText(info.i2cBaseAddress)});
        if (mSlave)
        {
            identity.push_back({"slave", boardTypeName(mSlave->boardType) + " rev " +
                                             std::to_string(mSlave->boardRevision) + ", serial " +
                                             recordText(mSlave->serialNumber) + ", firmware " +
                                             firmwareText(*mSlave)});
        }
        identity.push_back({"CE0", ceText(mCe0)});
        identity.push_back({"CE1", ceText(mCe1)});
        identity.push_back({"interrupts", irqText(mIrqs)});
        identity.push_back({"board-specific", specificText(mSpecific)});
        printFields(out, identity);
        // Settings come only from an opened access, so mAccess is valid here.
        if (!mSettings.empty())
        {
            out << mAccess->typeName() << " settings\n";
            Fields settings;
            for (const Setting& setting : mSettings)
            {
                settings.push_back({setting.name, setting.text});
            }
            printFields(out, settings);
        }
        if (!mCalibrations.empty())
        {
            out << "calibration\n";
            printCalibrations(out, mCalibrations, "  ");
        }
        out << std::flush;
    }

    void printJsonForm() const
    {
        // Turns the optional slave into a pointer, null when there is none.
        Json json = identityJson(mOptions.target, mIdentity, mSlave ? &*mSlave : nullptr);
        json["pi"] = piJson(mPi);
        // For a board in its bootloader these keys are absent, not null, so a reader of the JSON
        // has to allow for that.
        if (!mIdentity.bootloader)
        {
            json["ce0"] = ceJson(mCe0);
            json["ce1"] = ceJson(mCe1);
            json["irq"] = irqJson(mIrqs);
            // Copied as unsigned values so that the record comes out as an array of numbers.
            json["board_specific"] = std::vector<unsigned>(std::begin(mSpecific.boardSpecific),
                                                           std::end(mSpecific.boardSpecific));
            // Starts as an object, so a board without settings gives {} and not null. The names
            // are the keys, so a name that came twice would keep its last value.
            Json settings = Json::object();
            for (const Setting& setting : mSettings)
            {
                settings[setting.name] = setting.value;
            }
            json["settings"] = settings;
            json["calibration"] = calibrationJson(mCalibrations);
        }
        printJson(mConsole.out(), json);
    }

    Console& mConsole;
    // A reference to the options that attachInfo's closure keeps alive; run() is called within
    // that closure.
    const Options& mOptions;
    PiIdentity mPi;
    BoardIdentity mIdentity;
    std::optional<OrvelBcInfoSettings_t> mSlave;
    OrvelBcCeSettings_t mCe0{};
    OrvelBcCeSettings_t mCe1{};
    OrvelBcIrqSettings_t mIrqs{};
    OrvelBcSpecificSettings_t mSpecific{};
    // Null until run() has opened the board, and for good when the board is in its bootloader.
    std::unique_ptr<BoardAccess> mAccess;
    std::vector<Setting> mSettings;
    std::vector<CalibrationEntry> mCalibrations;
};

// Only sets up the options. They are filled in at parsing, later than this call, which is why the
// returned closure shares ownership of them.
CommandRun attachInfo(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    addJsonFlag(app, options->json);
    addHelpText(app, R"(Names the Pi (its model, revision code and memory, from /proc/cpuinfo), then
reads the board's information record (and its slave's), its CE0, CE1 and interrupt
records, its board-specific record, the settings of its own type and its calibration
table. Nothing is written.

Examples:
  orvel info 0x20
  orvel info 1:0x25 --json
)");
    return [&console, options] {
        // The subject is worked out when the command runs, not when it is attached, so it names
        // the board that was parsed.
        return reportingFailures(
            console, [&] { return Info(console, *options).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// Gives the constant external linkage, which a const at namespace scope would not have by itself.
extern const Command kInfoCommand;
const Command kInfoCommand{"info",
                           "Show what a board holds: identity, records, settings, "
                           "calibration",
                           attachInfo};
} // namespace orvel
