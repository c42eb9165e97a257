// orvel write ADDR OUTPUT VALUE: sets one output of a board (or a LOGIC16-24V's outputs
// all at once); every other output keeps what it holds.
#include "BoardAccess.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "IoOptionsCli.hpp"
#include "Output.hpp"

#include <CLI/CLI.hpp>

#include <memory>

namespace orvel
{
namespace
{
// Filled during parsing through references that CLI11 holds, and read when the command runs.
// OUTPUT and VALUE stay text here, because what they may be depends on the board type, known once
// the board is open.
struct Options
{
    BoardTarget target;
    std::string output;
    std::string value;
    IoOptions io;
    bool json = false;
};

// "output 7", and "outputs" for the word of all of a board's outputs.
std::string outputLabel(const std::string& name)
{
    return name == "outputs" ? name : "output " + name;
}

// Opens the board, refuses options that do not fit it, then sets the output and reports what the
// access returned. Failures leave as exceptions for the caller's reportingFailures() to handle.
int write(Console& console, const Options& options, const IoOptionSet& ioOptions)
{
    OpenBoard board = openBoard(options.target, options.io);
    BoardAccess& access = *board.access;
    // Which options fit depends on the board type, so this needs the open board, and it must come
    // before the write so that a refused command leaves the output alone.
    ioOptions.refuseOthers(access.writeOptions(), access);
    // The report below uses the name and value returned here, not the words typed, which may be
    // another name for the same output.
    const Setting written = access.write(options.output, options.value, options.io);
    if (options.json)
    {
        printJson(console.out(), {{"board", boardJson(options.target, access.typeName())},
                                  {"output", written.name},
                                  {"value", written.value}});
    }
    else
    {
        console.say(access.typeName() + " " + describeTarget(options.target) + ": " +
                    outputLabel(written.name) + " " + written.text);
    }
    return kExitOk;
}

// Registers the arguments and returns the function that does the write. Nothing touches a board
// here: the address and values are filled in by the parser later.
CommandRun attachWrite(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    app.add_option("OUTPUT", options->output,
                   "The output, by its name or number on the board type (see below)")
        ->required();
    app.add_option("VALUE", options->value,
                   "What the output is set to: a number, or a level or a choice (see below)")
        ->required();
    // Offers the SPI, range and code options, bound to options->io. It is shared because write()
    // needs the set again for refuseOthers().
    auto ioOptions =
        std::make_shared<IoOptionSet>(app, options->io, kOptionSpi | kOptionRange | kOptionCode);
    addJsonFlag(app, options->json);
    addHelpText(app, R"(Outputs and values, by board type (the outputs that 'orvel read' shows have
the names it shows):
  AIN8-AOUT2     a or b        volts on the outputs' range (through the output's
                 (or 0 or 1)   calibration entry; a factory entry, made for the 5 V range,
                               is scaled to the 10 V range), or a DAC code with --code;
                               --range 5|10 sets the outputs' range first
  LOOP-OUT8/16   0 to 7 / 15   milliamps (through the output's calibration entry), or a
                               DAC code with --code
  LOGIC16-24V    0 to 15       on or off (1 or 0)
                 outputs       the 16 outputs as one word, bit n for output n
  ETH-POWER      v2            on, off (1 or 0), or auto (on while V1 is above V2)
                 cpu-fan       on or off (1 or 0)
A value whose DAC code falls outside 0 to 65535 is refused. The converters' chip selects
default to the default stack's (see 'orvel read --help'); --spi-bus and --cs move them.
The names of orvel's first releases still work: all for outputs, fan for cpu-fan.

Examples:
  orvel write 0x20 a 2.5
  orvel write 0x20 0 2.5
  orvel write 0x20 b 13107 --code
  orvel write 0x23 7 12.0
  orvel write 0x24 3 on
  orvel write 0x24 outputs 0x00ff
  orvel write 0x25 v2 auto
  orvel write 0x25 cpu-fan on --json
)");
    // Captures both pointers by value, which keeps the parsed options and the option set alive
    // until the run; the console is held by reference and must outlive it.
    return [&console, options, ioOptions] {
        return reportingFailures(
            console, [&] { return write(console, *options, *ioOptions); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// Gives the constant external linkage, which a const at namespace scope lacks by default.
extern const Command kWriteCommand;
const Command kWriteCommand{"write", "Set an output of a board", attachWrite};
} // namespace orvel
