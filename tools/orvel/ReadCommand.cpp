// orvel read ADDR: the board's inputs in engineering units, once, or every --watch
// seconds for --count readings (until interrupted when --watch has no --count).
#include "BoardAccess.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "IoOptionsCli.hpp"
#include "Numbers.hpp"
#include "Output.hpp"
#include "Text.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>

namespace orvel
{
namespace
{
constexpr double kLongestWatchSeconds = 86400;

struct Options
{
    BoardTarget target;
    IoOptions io;
    double watchSeconds = 0;
    std::optional<uint64_t> count;
    bool json = false;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sleeps until `seconds` after `start`.
void sleepUntil(std::chrono::steady_clock::time_point start, double seconds)
{
    const double left = seconds - secondsSince(start);
    if (left > 0)
    {
        timespec pause{};
        pause.tv_sec = static_cast<time_t>(left);
        pause.tv_nsec = static_cast<long>((left - static_cast<double>(pause.tv_sec)) * 1e9);
        nanosleep(&pause, nullptr);
    }
}

std::string contextText(const std::vector<Setting>& context)
{
    std::string text;
    for (const Setting& setting : context)
    {
        text += (text.empty() ? "" : ", ") + setting.name + " " + setting.text;
    }
    return text;
}

class Read
{
  public:
    Read(Console& console, const Options& options, const IoOptionSet& ioOptions)
        : mConsole(console), mOptions(options), mIoOptions(ioOptions)
    {
    }

    int run()
    {
        OpenBoard board = openBoard(mOptions.target, mOptions.io);
        BoardAccess& access = *board.access;
        mIoOptions.refuseOthers(access.readOptions(), access);
        access.startReading(mOptions.io);
        const auto start = std::chrono::steady_clock::now();
        const uint64_t count = mOptions.count.value_or(mOptions.watchSeconds > 0 ? 0 : 1);
        for (uint64_t sample = 1; count == 0 || sample <= count; ++sample)
        {
            if (sample > 1)
            {
                sleepUntil(start, static_cast<double>(sample - 1) * mOptions.watchSeconds);
            }
            const double time = secondsSince(start);
            const Reading reading = access.readInputs();
            if (mOptions.json)
            {
                printJson(mConsole.out(), json(access, sample, time, reading));
            }
            else
            {
                printText(access, sample, time, reading, count != 1);
            }
        }
        return kExitOk;
    }

  private:
    Json json(const BoardAccess& access, uint64_t sample, double time, const Reading& reading) const
    {
        Json settings = Json::object();
        for (const Setting& setting : reading.context)
        {
            settings[setting.name] = setting.value;
        }
        Json inputs = Json::array();
        for (const Quantity& input : reading.inputs)
        {
            // Counts and levels are whole numbers.
            const Json value =
                input.decimals == 0 ? Json(static_cast<int64_t>(input.value)) : Json(input.value);
            inputs.push_back({{"name", input.name},
                              {"value", value},
                              {"unit", input.unit},
                              {"code", input.code ? Json(*input.code) : nullptr}});
        }
        return {{"board", boardJson(mOptions.target, access.typeName())},
                {"sample", sample},
                {"time_s", time},
                {"settings", settings},
                {"inputs", inputs}};
    }

    void printText(const BoardAccess& access, uint64_t sample, double time, const Reading& reading,
                   bool several) const
    {
        std::ostream& out = mConsole.out();
        if (sample == 1)
        {
            const std::string context = contextText(reading.context);
            out << access.typeName() << " " << describeTarget(mOptions.target)
                << (context.empty() ? "" : ": " + context) << '\n';
        }
        if (several)
        {
            out << "reading " << sample << " at " << fixedText(time, 3) << " s\n";
        }
        // The unit and code columns only where some input has one.
        const auto any = [&](auto has) {
            return std::any_of(reading.inputs.begin(), reading.inputs.end(), has);
        };
        const bool units = any([](const Quantity& input) { return !input.unit.empty(); });
        const bool codes = any([](const Quantity& input) { return input.code.has_value(); });
        std::vector<std::string> headings{"input", ">value"};
        if (units)
        {
            headings.push_back("unit");
        }
        if (codes)
        {
            headings.push_back(">code");
        }
        Table table(headings);
        for (const Quantity& input : reading.inputs)
        {
            std::vector<std::string> row{input.name, fixedText(input.value, input.decimals)};
            if (units)
            {
                row.push_back(input.unit);
            }
            if (codes)
            {
                row.push_back(input.code ? std::to_string(*input.code) : "");
            }
            table.add(row);
        }
        table.print(out, "  ");
    }

    Console& mConsole;
    const Options& mOptions;
    const IoOptionSet& mIoOptions;
};

CommandRun attachRead(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    app.add_option_function<std::string>(
           "-w,--watch",
           [options](const std::string& text) {
               const double seconds = realArgument("--watch", text);
               if (!(seconds > 0 && seconds <= kLongestWatchSeconds))
               {
                   throw CLI::ValidationError("--watch", text + " is not a time above 0 and up "
                                                                "to 86400 seconds");
               }
               options->watchSeconds = seconds;
           },
           "Read again every SECONDS (until interrupted, or --count readings)")
        ->type_name("SECONDS");
    addWhole(app, "-n,--count", options->count, 1, UINT32_MAX, "Take N readings");
    auto ioOptions = std::make_shared<IoOptionSet>(
        app, options->io, kOptionSpi | kOptionRange | kOptionOversampling | kOptionSensor);
    addJsonFlag(app, options->json);
    addHelpText(app,
                R"(Values are in the units of the board's calibration entries: volts on AIN8-AOUT2
(its factory entries read the ±5 V range); on PROBE4/8, °C for the inputs that --sensor
names a thermocouple (compensated with the board's cold junction) or an RTD, mV for the
others; mA on LOOP-IN8/16; LOGIC16-24V inputs read 0 or 1; ETH-POWER gives its
voltages, current, temperature, signals and power-cycle counts. --range and
--oversampling change the board's settings before it is read.

The boards' SPI chips are by default where the default stack has them: AIN8-AOUT2
ADC,DAC on bus 0 chip selects 0,1; PROBE8 1.0,1; LOOP-IN16 1.2,3; LOOP-OUT16 1.4,5;
LOGIC16-24V 0.2 (PROBE4, LOOP-IN8 and LOOP-OUT8: the first of their type's). Give
--spi-bus and --cs where your stack has them elsewhere.

Examples:
  orvel read 0x20
  orvel read 0x20 --range 10 --oversampling 2
  orvel read 0x21 --sensor 0-3=K --sensor 4=rtd
  orvel read 1:0x24 --watch 0.5 --count 10 --json
)");
    return [&console, options, ioOptions] {
        return reportingFailures(
            console, [&] { return Read(console, *options, *ioOptions).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

extern const Command kReadCommand;
const Command kReadCommand{"read", "Read a board's inputs in engineering units", attachRead};
} // namespace orvel
