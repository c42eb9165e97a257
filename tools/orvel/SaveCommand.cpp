// orvel save ADDR: makes a board store its settings (its own and the common records), so
// that they outlast a power cycle.
#include "BoardAccess.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "Output.hpp"

#include <memory>

namespace orvel
{
namespace
{
// Attaches the save subcommand and, when it runs, opens the addressed board, has it save its
// settings and reports the result as JSON or a line of text. attachSave shares one Options object
// between the parser, which fills it, and the returned function, which passes it to save().
struct Options
{
    BoardTarget target;
    bool json = false;
};

int save(Console& console, const Options& options)
{
    OpenBoard board = openBoard(options.target);
    // Comes before any output, so a save that throws leaves no success message behind.
    board.access->save();
    if (options.json)
    {
        printJson(console.out(), {{"board", boardJson(options.target, board.access->typeName())},
                                  {"saved", true}});
    }
    else
    {
        console.say(board.access->typeName() + " " + describeTarget(options.target) +
                    ": settings saved");
    }
    return kExitOk;
}

CommandRun attachSave(CLI::App& app, Console& console)
{
    // The returned lambda's copy of the pointer keeps the options alive until the command runs.
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    addJsonFlag(app, options->json);
    addHelpText(app,
                R"(Boards with a save action: AIN8-AOUT2, ETH-POWER, CAN-UART-ISO. The others keep
their settings only until power-off.

Examples:
  orvel save 0x20
)");
    return [&console, options] {
        return reportingFailures(
            console, [&] { return save(console, *options); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// Gives the constant external linkage, which const alone would deny it.
extern const Command kSaveCommand;
const Command kSaveCommand{"save", "Make a board store its settings", attachSave};
} // namespace orvel
