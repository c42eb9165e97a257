#include "IoOptionsCli.hpp"

#include "Failure.hpp"
#include "Numbers.hpp"

#include "OrvelSpi.h"

#include <CLI/CLI.hpp>

namespace orvel
{
IoOptionSet::IoOptionSet(CLI::App& app, IoOptions& options, unsigned which)
{
    if ((which & kOptionSpi) != 0)
    {
        mOptions.emplace_back(addWhole(app, "--spi-bus", options.spiBus, 0, 1,
                                       "SPI bus of the board's chips (default: the board "
                                       "type's, see below)"),
                              kOptionSpi);
        mOptions.emplace_back(
            app.add_option_function<std::string>(
                   "--cs",
                   [&options](const std::string& text) {
                       options.chipSelects = wholeList("--cs", text, 0, ORVEL_SPI_CHAN_MAX - 1);
                   },
                   "Chip select of each of the board's SPI chips, comma-separated: "
                   "/dev/spidevBUS.CS")
                ->type_name("CS[,CS]"),
            kOptionSpi);
    }
    if ((which & kOptionRange) != 0)
    {
        mOptions.emplace_back(
            app.add_option_function<std::string>(
                   "--range",
                   [&options](const std::string& text) {
                       const uint64_t volts = wholeArgument("--range", text, 5, 10);
                       if (volts != 5 && volts != 10)
                       {
                           throw CLI::ValidationError("--range", text + " is not 5 or 10");
                       }
                       options.rangeVolts = static_cast<unsigned>(volts);
                   },
                   "AIN8-AOUT2: set the range to 5 or 10 V first")
                ->type_name("VOLTS"),
            kOptionRange);
    }
    if ((which & kOptionOversampling) != 0)
    {
        mOptions.emplace_back(addWhole(app, "--oversampling", options.oversampling, 0, 6,
                                       "AIN8-AOUT2: set the ADC's oversampling (0 to 6) first"),
                              kOptionOversampling);
    }
    if ((which & kOptionSensor) != 0)
    {
        mOptions.emplace_back(app.add_option("--sensor", options.sensors,
                                             "PROBE4/8: the sensor on inputs, INPUTS=SENSOR "
                                             "(0-3=K, 4=rtd, 5=raw); repeatable")
                                  ->type_name("INPUTS=SENSOR"),
                              kOptionSensor);
    }
    if ((which & kOptionCode) != 0)
    {
        mOptions.emplace_back(
            app.add_flag("--code", options.code,
                         "VALUE is a DAC code (0 to 65535), not a value in engineering units"),
            kOptionCode);
    }
}

void IoOptionSet::refuseOthers(unsigned accepted, const BoardAccess& access) const
{
    for (const auto& [option, bit] : mOptions)
    {
        if (option->count() != 0 && (accepted & bit) == 0)
        {
            failUsage(option->get_name() + " does not apply to " + access.article());
        }
    }
}
} // namespace orvel
