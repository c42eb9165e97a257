/*
 * Adds the board-access options that a bit mask picks to a command, and refuses those that do not
 * fit the board. The constructor registers them so that parsing writes into the caller's
 * IoOptions, and remembers each with its bit. Once the board is known, refuseOthers compares the
 * options given with the bits that the board accepts. The IoOptions must outlive parsing, and the
 * CLI::App, which owns the options, must outlive this set.
 */
#include "IoOptionsCli.hpp"

#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelSpi.h"

#include <CLI/CLI.hpp>

namespace orvel
{
IoOptionSet::IoOptionSet(CLI::App& app, IoOptions& options, unsigned which)
{
    if ((which & kOptionSpi) != 0)
    {
        // --spi-bus and --cs carry the same bit, so a board accepts or refuses them together.
        mOptions.emplace_back(addWhole(app, "--spi-bus", options.spiBus, 0, 1,
                                       "SPI bus of the board's chips, 0 or 1 (default: the "
                                       "board type's, see below)"),
                              kOptionSpi);
        mOptions.emplace_back(
            app.add_option_function<std::string>(
                   "--cs",
                   [&options](const std::string& text) {
                       // Runs during parsing, after the constructor has returned; the captured
                       // reference is to the caller's object, not to anything local.
                       options.chipSelects = wholeList("--cs", text, 0, ORVEL_SPI_CHAN_MAX - 1);
                   },
                   "Chip select of each of the board's SPI chips, /dev/spidevBUS.CS: "
                   "numbers from " +
                       rangeText(0, ORVEL_SPI_CHAN_MAX - 1) + ", comma-separated")
                ->option_text("CS[,CS]"),
            kOptionSpi);
    }
    if ((which & kOptionRange) != 0)
    {
        mOptions.emplace_back(
            app.add_option_function<std::string>(
                   "--range",
                   [&options](const std::string& text) {
                       const uint64_t volts = wholeArgument("--range", text, 5, 10);
                       // The limits of wholeArgument still let 6 to 9 through, so a value such as
                       // 7 is turned away here. Throwing CLI11's own error makes it a parsing
                       // error like the others.
                       if (volts != 5 && volts != 10)
                       {
                           throw CLI::ValidationError("--range", text + " is not 5 or 10");
                       }
                       options.rangeVolts = static_cast<unsigned>(volts);
                   },
                   "AIN8-AOUT2: set the range first, 5 or 10 (volts)")
                ->option_text("VOLTS"),
            kOptionRange);
    }
    if ((which & kOptionOversampling) != 0)
    {
        mOptions.emplace_back(addWhole(app, "--oversampling", options.oversampling, 0, 6,
                                       "AIN8-AOUT2: set the ADC's oversampling first, a "
                                       "number from 0 to 6"),
                              kOptionOversampling);
    }
    if ((which & kOptionSensor) != 0)
    {
        mOptions.emplace_back(
            app.add_option("--sensor", options.sensors,
                           "PROBE4/8: the sensor on inputs, in place of the board's RTD "
                           "selection: INPUTS an input, a range or a comma list of them, "
                           "SENSOR raw, rtd or a thermocouple type (B, E, J, K, N, R, S, T): "
                           "0-3=K, 4=rtd, 5,7=raw; repeatable")
                ->option_text("INPUTS=SENSOR"),
            kOptionSensor);
    }
    if ((which & kOptionCode) != 0)
    {
        mOptions.emplace_back(
            app.add_flag("--code", options.code,
                         "VALUE is a DAC code, a number from 0 to 65535, not a value in "
                         "engineering units"),
            kOptionCode);
    }
}

// Can be called only after parsing, when the counts are set, and with a board whose type is known.
// It stops at the first misfit, in the order of registration.
void IoOptionSet::refuseOthers(unsigned accepted, const BoardAccess& access) const
{
    for (const auto& [option, bit] : mOptions)
    {
        // The count is 0 for an option that was not typed, so a default is never refused. With
        // `accepted` holding kOptionSpi alone, a given --range has no bit in common with it and
        // ends in a usage error, status 2.
        if (option->count() != 0 && (accepted & bit) == 0)
        {
            failUsage(option->get_name() + " does not apply to " + access.article());
        }
    }
}
} // namespace orvel
