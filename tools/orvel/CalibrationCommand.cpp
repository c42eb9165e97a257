// orvel calibration ADDR show | set N ZERO SPAN | default N | default-all: a board's
// calibration entries, shown, set to a user calibration, or reset to the board type's
// defaults. What the board holds afterwards is read back and shown.
#include "BoardAccess.hpp"
#include "CalibrationTable.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Output.hpp"
#include "Text.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace orvel
{
namespace
{
struct Options
{
    BoardTarget target;
    std::string number;
    double zero = 0; // within single precision, which the board keeps them in
    double span = 0;
    bool json = false;
    CLI::App* set = nullptr;
    CLI::App* resetOne = nullptr;
    CLI::App* resetAll = nullptr;
};

// Carries out one parsed command. It keeps references only, so the console and the options must
// outlive it.
class Calibration
{
  public:
    Calibration(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    int run()
    {
        OpenBoard board = openBoard(mOptions.target);
        BoardAccess& access = *board.access;
        // Checked before the pointer is dereferenced: boards without entries return null here.
        if (access.calibration() == nullptr)
        {
            failUsage(access.article() + " keeps no calibration entries");
        }
        OrvelBoardCalib& calibration = *access.calibration();
        std::vector<CalibrationEntry> entries;
        if (mOptions.set->parsed() || mOptions.resetOne->parsed())
        {
            // Entries count from 0, so a board with 10 entries accepts 0 to 9. The check comes
            // before the board is changed.
            const auto number = static_cast<unsigned>(
                wholeArgument("N", mOptions.number, 0, access.calibrationEntries() - 1));
            const std::string what = "calibration entry " + std::to_string(number);
            if (mOptions.set->parsed())
            {
                // ZERO and SPAN are parsed as doubles and narrowed to the single precision that
                // the interface takes, so the entry read back below can differ slightly from the
                // digits typed.
                checkResult(calibration.SetCalibration(static_cast<uint8_t>(number),
                                                       static_cast<float>(mOptions.zero),
                                                       static_cast<float>(mOptions.span)),
                            "setting " + what);
                mConsole.say("set " + what);
            }
            else
            {
                checkResult(calibration.DefaultCalibration(static_cast<uint8_t>(number)),
                            "resetting " + what);
                mConsole.say("reset " + what + " to its default");
            }
            // Only the entry that was changed is read back and shown.
            entries.push_back(readCalibration(access, number));
        }
        else
        {
            if (mOptions.resetAll->parsed())
            {
                checkResult(calibration.DefaultCalibrations(), "resetting the calibration entries");
                mConsole.say("reset every calibration entry to its default");
            }
            // Reached by both show and default-all. The show subcommand needs no pointer in
            // Options because it is the case left when the other three were not parsed.
            entries = readCalibrations(access);
        }
        if (mOptions.json)
        {
            printJson(mConsole.out(), {{"board", boardJson(mOptions.target, access.typeName())},
                                       {"entries", calibrationJson(entries)}});
        }
        else
        {
            printCalibrations(mConsole.out(), entries);
        }
        return kExitOk;
    }

  private:
    Console& mConsole;
    const Options& mOptions;
};

const char* const kEntryDescription =
    "The calibration entry, a number from 0 to the board's last ('orvel calibration --help' "
    "lists them)";

void addConstantArgument(CLI::App& app, const char* name, double& target, const char* description)
{
    addSingle(app, name, target, description)->required();
}

CommandRun attachCalibration(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    addJsonFlag(app, options->json);
    app.require_subcommand(1);
    app.add_subcommand("show", "Show every entry")->fallthrough();
    options->set = app.add_subcommand("set", "Store a user calibration as entry N")->fallthrough();
    options->set->add_option("N", options->number, kEntryDescription)->required();
    addConstantArgument(*options->set, "ZERO", options->zero,
                        "Its zero, a number of converter counts");
    addConstantArgument(*options->set, "SPAN", options->span,
                        "Its span, a number: units per count (inputs), counts per unit "
                        "(outputs)");
    options->resetOne =
        app.add_subcommand("default", "Reset entry N to its default")->fallthrough();
    options->resetOne->add_option("N", options->number, kEntryDescription)->required();
    options->resetAll =
        app.add_subcommand("default-all", "Reset every entry to its default")->fallthrough();
    addHelpText(app, R"(An input entry scales as value = (code + zero) × span, an output entry as
code = zero + value × span. The numbers: AIN8-AOUT2 0-7 inputs, 8-9 outputs A and B;
PROBE4/8 and LOOP-IN8/16 one per input; LOOP-OUT8/16 one per output; ETH-POWER 0-5
V1, V2, VP, 5V, 5I, temperature.

Examples:
  orvel calibration 0x20 show
  orvel calibration 0x20 set 3 -12 0.00015259
  orvel calibration 0x20 default 3
  orvel calibration 0x23 default-all --json
)");
    return [&console, options] {
        return reportingFailures(
            console, [&] { return Calibration(console, *options).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// A const object at namespace scope has internal linkage by default; this extern declaration makes
// it visible to other source files.
extern const Command kCalibrationCommand;
const Command kCalibrationCommand{"calibration", "Show, set or reset a board's calibration",
                                  attachCalibration};
} // namespace orvel
