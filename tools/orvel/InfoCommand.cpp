// orvel info ADDR: all that a board holds about itself: its identity (and its slave's),
// the chip-enable and interrupt records, the board-specific record, the settings of its
// own type decoded, and its calibration table.
#include "BoardAccess.hpp"
#include "CalibrationTable.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "Output.hpp"
#include "Text.hpp"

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

// One run of the command: run() collects everything into the members, then one of the two printers
// shows it. The printers only read, and use the bootloader flag to tell which members were filled.
class Info
{
  public:
    Info(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    // Nothing is printed until all reads have succeeded, so a failure partway leaves the error
    // message alone and no partial listing.
    int run()
    {
        const BoardTarget& target = mOptions.target;
        mIdentity = identifyOrFail(target);
        // The slave is asked for only when the type byte has the slave bit set and the board runs
        // its application.
        if ((mIdentity.info.boardType & OVBC_TYP_WITH_SLAVE) != 0 && !mIdentity.bootloader)
        {
            // Created first so that identifySlave() has a record to fill. If that fails, the
            // exception ends the run before the record can be shown.
            mSlave.emplace();
            checkResult(identifySlave(target, *mSlave), "reading its slave's information record");
        }
        // In bootloader mode the records below stay zero and mAccess stays null, so code that
        // shows them has to test the same flag.
        if (!mIdentity.bootloader)
        {
            mCe0 = readCe(target, 0);
            mCe1 = readCe(target, 1);
            mIrqs = readIrqs(target);
            mSpecific = readSpecific(target);
            mAccess = makeBoardAccess(target, mIdentity, {});
            // Checked before settings() is called, so that a board object that failed to open is
            // reported as such and not as a failed read.
            checkResult(mAccess->constructResult(), "opening the " + mAccess->typeName());
            mSettings = mAccess->settings();
            // A type without calibration gives null here. The list then stays empty: the text form
            // leaves the heading out, while the JSON form still writes its key.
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
        out << describeTarget(mOptions.target) << '\n';
        Fields identity = {{"type", boardTypeName(info.boardType) + " (type byte " +
                                        hexText(info.boardType, 2) + ")"},
                           {"revision", std::to_string(info.boardRevision)},
                           {"serial", recordText(info.serialNumber)},
                           {"firmware", firmwareText(info, mIdentity.bootloader)},
                           {"mode", hexText(info.boardMode, 2)}};
        // Returns before anything that needs the application's records or mAccess, which is null
        // in this mode.
        if (mIdentity.bootloader)
        {
            printFields(out, identity);
            out << "The board runs its bootloader: it answers nothing else until it has an "
                   "application ('orvel program').\n"
                << std::flush;
            return;
        }
        identity.push_back({"base address", hexText(info.i2cBaseAddress)});
        // True only when run() read a slave's record, so other boards get no such row.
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
        // The heading asks mAccess for the type name, which is one reason why the object is kept
        // after the reads.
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
        // A null pointer tells identityJson() that there is no slave.
        Json json = identityJson(mOptions.target, mIdentity, mSlave ? &*mSlave : nullptr);
        if (!mIdentity.bootloader)
        {
            json["ce0"] = ceJson(mCe0);
            json["ce1"] = ceJson(mCe1);
            json["irq"] = irqJson(mIrqs);
            // Written as a list of numbers, one for each element of the record, where the text
            // form uses specificText().
            json["board_specific"] = std::vector<unsigned>(std::begin(mSpecific.boardSpecific),
                                                           std::end(mSpecific.boardSpecific));
            // Starts as an object, so a board without settings gives {} and not null.
            Json settings = Json::object();
            for (const Setting& setting : mSettings)
            {
                // Keyed by name: if two settings shared one, the later would replace the earlier
                // here, while the text form would list both.
                settings[setting.name] = setting.value;
            }
            json["settings"] = settings;
            json["calibration"] = calibrationJson(mCalibrations);
        }
        printJson(mConsole.out(), json);
    }

    Console& mConsole;
    // A reference, not a copy; the options must outlive this object. The lambda in attachInfo()
    // holds them for the length of the run.
    const Options& mOptions;
    BoardIdentity mIdentity;
    // Empty unless the board has a slave that was read; both printers go by that, not by the type
    // byte.
    std::optional<OrvelBcInfoSettings_t> mSlave;
    OrvelBcCeSettings_t mCe0{};
    OrvelBcCeSettings_t mCe1{};
    OrvelBcIrqSettings_t mIrqs{};
    OrvelBcSpecificSettings_t mSpecific{};
    std::unique_ptr<BoardAccess> mAccess;
    std::vector<Setting> mSettings;
    std::vector<CalibrationEntry> mCalibrations;
};

CommandRun attachInfo(CLI::App& app, Console& console)
{
    // Shared, because the options are needed after this function returns: the lambda's copy of the
    // pointer keeps them alive until the command runs. The console is held by reference and must
    // live as long.
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    addJsonFlag(app, options->json);
    addHelpText(app, R"(Reads the board's information record (and its slave's), its CE0, CE1 and
interrupt records, its board-specific record, the settings of its own type and its
calibration table. Nothing is written.

Examples:
  orvel info 0x20
  orvel info 1:0x25 --json
)");
    return [&console, options] {
        return reportingFailures(
            console, [&] { return Info(console, *options).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// A const object at namespace scope is private to its source file by default; this declaration
// gives it external linkage so that other files can refer to it.
extern const Command kInfoCommand;
const Command kInfoCommand{"info",
                           "Show what a board holds: identity, records, settings, "
                           "calibration",
                           attachInfo};
} // namespace orvel
