// orvel read ADDR: the board's inputs in engineering units, once, or every --watch
// seconds for --count readings (until interrupted when --watch has no --count), as a
// table, JSON documents or comma-separated values. A board slower than the interval
// asked for is read at the pace it keeps, and the person is told so once.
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
// The longest --watch accepted, itself included. The error text and the option's help in
// attachRead spell the same number out, so all three have to change together.
constexpr double kLongestWatchSeconds = 86400;

// Filled in by the parser's callbacks while the arguments are read, and only looked at by Read
// afterwards.
struct Options
{
    BoardTarget target;
    IoOptions io;
    // 0 means that --watch was not given; the option's callback refuses 0, so the two cannot be
    // confused.
    double watchSeconds = 0;
    std::optional<uint64_t> count;
    bool json = false;
    bool csv = false;
};

// Measured on the steady clock, so setting the system time during a long --watch neither stretches
// nor shortens an interval.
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
        // timespec takes whole seconds and a remainder below one second: 1.25 s left gives tv_sec
        // 1 and tv_nsec 250000000.
        pause.tv_sec = static_cast<time_t>(left);
        pause.tv_nsec = static_cast<long>((left - static_cast<double>(pause.tv_sec)) * 1e9);
        nanosleep(&pause, nullptr);
    }
}

// `seconds` rounded up to the next millisecond.
double wholeMilliseconds(double seconds)
{
    // 1.2004 s is 1200.4 ms and becomes 1.201. The 1e-6 ms taken off first keeps a product that
    // floating point leaves a hair above a whole number from being pushed up a full millisecond.
    return std::ceil(seconds * 1000 - 1e-6) / 1000;
}

// "0.2", "1.201", "3": seconds to the millisecond, without trailing zeros.
std::string secondsText(double seconds)
{
    std::string text = fixedText(seconds, 3);
    // The search stops at the decimal point at the latest, so "0.200" becomes "0.2" and "10.000"
    // becomes "10.", keeping the zero of the ten; the point left at the end is removed next.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
    {
        text.pop_back();
    }
    return text;
}

// Joins the settings as "name text" pairs with commas between them. No settings give an empty
// string, by which printText knows to leave out the colon.
std::string contextText(const std::vector<Setting>& context)
{
    std::string text;
    for (const Setting& setting : context)
    {
        text += (text.empty() ? "" : ", ") + setting.name + " " + setting.text;
    }
    return text;
}

// One reading as it was taken: when (on the wall clock, and since the first), and what.
struct Sample
{
    // Counts from 1; the CSV header and the table's title line are printed with number 1 only.
    uint64_t number;
    std::string time;
    double elapsed;
    Reading reading;
};

// Carries out one orvel read: run() opens the board, keeps the pace and passes each sample to
// print(), which picks the form of output. It holds references only, so the console, the options
// and the option set must outlive it; the closure in attachRead sees to the last two.
class Read
{
  public:
    Read(Console& console, const Options& options, const IoOptionSet& ioOptions)
        : mConsole(console), mOptions(options), mIoOptions(ioOptions)
    {
    }

    // Returns kExitOk or not at all: failures are left to reportingFailures, which wraps this call
    // in attachRead.
    int run()
    {
        // Checked before openBoard, so this mistake is reported without turning to the board.
        if (mOptions.csv && mOptions.json)
        {
            failUsage("--csv and --json: one form of output at a time");
        }
        OpenBoard board = openBoard(mOptions.target, mOptions.io);
        // Refers to what the OpenBoard holds, so `board` has to stay in scope for the whole loop.
        BoardAccess& access = *board.access;
        // Which options apply is known only from the opened board, so this cannot be checked while
        // parsing; it comes before startReading so that a refused command goes no further.
        mIoOptions.refuseOthers(access.readOptions(), access);
        access.startReading(mOptions.io);
        // Taken after startReading, so the time spent preparing the board counts neither towards
        // the interval nor in time_s.
        const auto start = std::chrono::steady_clock::now();
        // 0 stands for no limit: --count decides when given, --watch alone runs on, and a plain
        // read takes one reading.
        const uint64_t count = mOptions.count.value_or(mOptions.watchSeconds > 0 ? 0 : 1);
        double interval = mOptions.watchSeconds;
        // When the next reading is to begin, in seconds after `start`; 0 makes the first one
        // immediate.
        double due = 0;
        for (uint64_t number = 1; count == 0 || number <= count; ++number)
        {
            sleepUntil(start, due);
            const double begun = secondsSince(start);
            // Initialisers in braces are evaluated from left to right, so the wall clock is read
            // before readInputs() runs and the sample carries the time at which its reading began.
            const Sample sample{number, localTimeText(std::chrono::system_clock::now()), begun,
                                access.readInputs()};
            print(access, sample, count != 1);
            // Includes the printing, since that has to fit in the interval too.
            const double took = secondsSince(start) - begun;
            // Compared with the interval in force, not with --watch: at --watch 0.5 a reading of
            // 0.7 s widens it to 0.7, and a later one of 0.6 s leaves it there. Without --watch it
            // stays 0 and the readings follow one another directly.
            if (mOptions.watchSeconds > 0 && took > interval)
            {
                interval = keptInterval(took);
            }
            // Counting on from `due` keeps lateness from adding up: due 1.0 and interval 0.5 give
            // 1.5 even if this reading ended at 1.2. Where that moment has already passed, the
            // present is taken, so a delay is not followed by a burst of readings.
            due = std::max(due + interval, secondsSince(start));
        }
        return kExitOk;
    }

  private:
    // The interval that a reading taking `took` seconds allows; said once.
    double keptInterval(double took)
    {
        // Rounded up so that the interval is not shorter than the reading, and so that the three
        // decimals of secondsText show exactly the value kept: 0.7312 gives 0.732.
        const double kept = wholeMilliseconds(took);
        // Only the message is held back after the first time; the interval returned still follows
        // a slower reading.
        if (!mSlowSaid)
        {
            mConsole.warn(describeTarget(mOptions.target) + ": a reading takes " +
                          secondsText(kept) + " s, longer than the " +
                          secondsText(mOptions.watchSeconds) + " s of --watch: reading every " +
                          secondsText(kept) + " s");
            mSlowSaid = true;
        }
        return kept;
    }

    // `several` matters to the table alone, as JSON and CSV carry the time with each reading
    // anyway.
    void print(const BoardAccess& access, const Sample& sample, bool several)
    {
        if (mOptions.json)
        {
            printJson(mConsole.out(), json(access, sample));
        }
        else if (mOptions.csv)
        {
            printCsv(sample);
        }
        else
        {
            printText(access, sample, several);
        }
    }

    // Builds a complete document for one reading, so --watch gives a succession of documents, not
    // one array.
    Json json(const BoardAccess& access, const Sample& sample) const
    {
        Json settings = Json::object();
        for (const Setting& setting : sample.reading.context)
        {
            settings[setting.name] = setting.value;
        }
        Json inputs = Json::array();
        for (const Quantity& input : sample.reading.inputs)
        {
            // Counts and levels are whole numbers.
            const Json value =
                input.decimals == 0 ? Json(static_cast<int64_t>(input.value)) : Json(input.value);
            // "code" is present for each input, null where there is none, so a consumer finds the
            // same keys throughout.
            inputs.push_back({{"name", input.name},
                              {"value", value},
                              {"unit", input.unit},
                              {"code", input.code ? Json(*input.code) : nullptr}});
        }
        return {{"board", boardJson(mOptions.target, access.typeName())},
                {"sample", sample.number},
                {"time", sample.time},
                {"time_s", sample.elapsed},
                {"settings", settings},
                {"inputs", inputs}};
    }

    // A header line of the inputs' names and units, then one line per reading.
    void printCsv(const Sample& sample)
    {
        std::ostream& out = mConsole.out();
        // The header comes from the first reading alone, so the columns hold only while later
        // readings give the same inputs in the same order.
        if (sample.number == 1)
        {
            out << "time";
            for (const Quantity& input : sample.reading.inputs)
            {
                out << ',' << input.name << (input.unit.empty() ? "" : " (" + input.unit + ")");
            }
            out << '\n';
        }
        out << sample.time;
        for (const Quantity& input : sample.reading.inputs)
        {
            out << ',' << fixedText(input.value, input.decimals);
        }
        // Flushed row by row, so that a program at the other end of a pipe gets a reading when it
        // is taken and not when a buffer fills.
        out << '\n' << std::flush;
    }

    void printText(const BoardAccess& access, const Sample& sample, bool several) const
    {
        std::ostream& out = mConsole.out();
        const Reading& reading = sample.reading;
        if (sample.number == 1)
        {
            const std::string context = contextText(reading.context);
            out << access.typeName() << " " << describeTarget(mOptions.target)
                << (context.empty() ? "" : ": " + context) << '\n';
        }
        if (several)
        {
            out << "reading " << sample.number << " at " << sample.time << '\n';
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
            // Cells have to be pushed in the order of the headings, unit before code, under the
            // same flags that added them.
            if (units)
            {
                row.push_back(input.unit);
            }
            if (codes)
            {
                // The empty cell keeps the row as long as the headings when only other inputs have
                // a code.
                row.push_back(input.code ? std::to_string(*input.code) : "");
            }
            table.add(row);
        }
        table.print(out, "  ");
    }

    Console& mConsole;
    const Options& mOptions;
    const IoOptionSet& mIoOptions;
    bool mSlowSaid = false;
};

// The options live in shared pointers because the parser's callbacks and the returned closure use
// them after this function has returned.
CommandRun attachRead(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    app.add_option_function<std::string>(
           "-w,--watch",
           [options](const std::string& text) {
               const double seconds = realArgument("--watch", text);
               // Written as the negation of what is accepted so that NaN, which fails every such
               // comparison, is refused as well.
               if (!(seconds > 0 && seconds <= kLongestWatchSeconds))
               {
                   throw CLI::ValidationError("--watch", text + " is not a time above 0 and up "
                                                                "to 86400 seconds");
               }
               options->watchSeconds = seconds;
           },
           "Read again every SECONDS, a time above 0 and up to 86400 seconds (until "
           "interrupted, or --count readings)")
        ->option_text("SECONDS");
    // The lower limit of 1 leaves 0 free for run() to mean no limit.
    addWhole(app, "-n,--count", options->count, 1, UINT32_MAX,
             "Take N readings, a number from " + rangeText(1, UINT32_MAX));
    auto ioOptions = std::make_shared<IoOptionSet>(
        app, options->io, kOptionSpi | kOptionRange | kOptionOversampling | kOptionSensor);
    addJsonFlag(app, options->json);
    app.add_flag("--csv", options->csv,
                 "Print comma-separated values: a header line, then one line per reading");
    addHelpText(app,
                R"(Each input reads in the unit of what the board is set up for: volts on
AIN8-AOUT2, in its input range (its factory calibration entries read the ±5 V range, and
a reading through them is scaled to ±10 V when the board is set to it); on PROBE4/8,
°C for an input whose converter pin selects an RTD (the board keeps no more of an
input's sensor) and for one that --sensor names an RTD or a thermocouple (compensated
with the board's cold junction), mV for the others; mA on LOOP-IN8/16; LOGIC16-24V
inputs read 0 or 1; ETH-POWER gives its voltages, current, temperature, signals and
power-cycle counts. --range and --oversampling change the board's settings before it is
read.

Several readings (--watch, --count) carry their time on the wall clock: local time in
ISO 8601 with its offset from UTC (2024-06-30T14:05:01.250+02:00). A board that takes
longer for a reading than --watch asks is read as often as it can be: orvel says once,
on standard error, which interval it keeps.

The boards' SPI chips are by default where the default stack has them: AIN8-AOUT2
ADC,DAC on bus 0 chip selects 0,1; PROBE8 1.0,1; LOOP-IN16 1.2,3; LOOP-OUT16 1.4,5;
LOGIC16-24V 0.2 (PROBE4, LOOP-IN8 and LOOP-OUT8: the first of their type's). Give
--spi-bus and --cs where your stack has them elsewhere.

Examples:
  orvel read 0x20
  orvel read 0x20 --range 10 --oversampling 2
  orvel read 0x21 --sensor 0-3=K --sensor 4=rtd
  orvel read 1:0x24 --watch 0.5 --count 10 --json
  orvel read 0x22 --watch 2 --count 3 --csv
)");
    // Runs after parsing, so the prefix for failure messages names the address actually given. The
    // console is captured by reference and must outlive the closure.
    return [&console, options, ioOptions] {
        return reportingFailures(
            console, [&] { return Read(console, *options, *ioOptions).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// A const at namespace scope is visible only in its own source file by default; declaring it
// extern first lets other files refer to it.
extern const Command kReadCommand;
const Command kReadCommand{"read", "Read a board's inputs in engineering units", attachRead};
} // namespace orvel
