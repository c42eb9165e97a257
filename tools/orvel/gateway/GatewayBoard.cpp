/*
 * Polls one board in a loop, keeps the latest state in a snapshot and carries out writes that come
 * from other threads. mIoLock lets one poll or write at a time use the board; mStateLock guards
 * the snapshot, the identity and the online flag. Where both are held, mIoLock is taken first.
 * Each poll ends in recordReading() or recordFailure(), which update the snapshot and then pass a
 * copy to the listener with neither lock held.
 */
#include "gateway/GatewayBoard.hpp"

#include "Command.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

namespace orvel::gateway
{
namespace
{
using Clock = std::chrono::steady_clock;

// A board that failed is tried again at its poll interval, but not more than once a
// second: each try of a silent board costs its adapter a few unanswered transfers.
constexpr std::chrono::seconds kShortestRetry{1};

// A value as the log shows it: what a client sent may hold anything.
std::string printable(const std::string& text)
{
    // Text of 64 characters is shown whole; a longer one is cut there and gets "...".
    constexpr size_t kLongest = 64;
    std::string shown;
    for (char c : text.substr(0, kLongest))
    {
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return text.size() > kLongest ? shown + "..." : shown;
}

// Text of nothing but white space gives "". For " 2.5\n" the first kept position is 1 and the last
// 3, so 3 characters are taken.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A level or choice as the board's access takes it: its name, from the name in any case
// or from its number ("2" is the third choice).
std::string choiceText(const OutputChannel& channel, const std::string& value)
{
    const std::string lower = lowerCase(value);
    // Numbers are tried before names: "2" gives "auto" for ETH-POWER's v2. A number past the list
    // falls through and is returned as text, leaving the refusal to the board's access.
    const std::optional<uint64_t> number = parseWhole(lower);
    if (number && *number < channel.choices.size())
    {
        return channel.choices[*number];
    }
    if (channel.kind == OutputKind::Level && (lower == "true" || lower == "false"))
    {
        return lower == "true" ? "on" : "off";
    }
    return lower;
}

// What an output holds after a write, as a number: the value of an analogue output, the
// level, or the number of the choice.
std::optional<double> outputNumber(const OutputChannel& channel, const Setting& written)
{
    const Json& value = written.value;
    // An analogue setting carries an object, and without a "value" in it the number is unknown.
    // For a choice the position counts: "auto" on ETH-POWER's v2 gives 2.
    if (channel.kind == OutputKind::Analogue)
    {
        return value.contains("value") ? std::optional<double>(value["value"].get<double>())
                                       : std::nullopt;
    }
    if (value.is_boolean())
    {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_string())
    {
        const auto at =
            std::find(channel.choices.begin(), channel.choices.end(), value.get<std::string>());
        return at == channel.choices.end() ? std::nullopt
                                           : std::optional<double>(at - channel.choices.begin());
    }
    return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

// Returns a pointer into the given list, valid as long as that list is unchanged, or null when no
// setting has the name.
const Setting* settingNamed(const std::vector<Setting>& settings, const std::string& name)
{
    const auto at = std::find_if(settings.begin(), settings.end(),
                                 [&name](const Setting& setting) { return setting.name == name; });
    return at == settings.end() ? nullptr : &*at;
}

// Counts the processor time of the calling thread, not time spent asleep. Both ends of a
// measurement must be taken on the same thread.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace

GatewayBoard::GatewayBoard(size_t index, const BoardConfig& config, GatewayLog& log,
                           BoardListener& listener)
    : mIndex(index), mConfig(config), mLog(log), mListener(listener)
{
    // One slot per channel of the type, so an index from the board catalog fits these lists
    // directly.
    mSnapshot.inputs.resize(config.type->inputs.size());
    mSnapshot.outputs.resize(config.type->outputs.size());
}

// Polls until the stop signal is raised. Turns are planned from the previous planned time and not
// from the end of the poll, so the time a reading takes does not stretch the period.
void GatewayBoard::run(const StopSignal& stop)
{
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(mConfig.pollSeconds));
    auto next = Clock::now();
    while (!stop.raised())
    {
        poll();
        const auto now = Clock::now();
        next += failing() ? std::max<Clock::duration>(interval, kShortestRetry) : interval;
        if (next < now)
        {
            // Behind (a reading took longer than the interval): the missed turns are
            // skipped, keeping to the interval's grid.
            const auto behind = now - next;
            // Whole intervals are added until the turn lies ahead: at 1 s and 2.3 s behind, 2 + 1
            // intervals put it 0.7 s ahead. The interval divides here, so it must be at least one
            // clock tick.
            next += (behind / interval + 1) * interval;
        }
        if (stop.waitFor(next - now))
        {
            break;
        }
    }
}

// One turn: opens the board if needed, reads it and records the result. A CommandFailure from any
// step is recorded as the board's state and does not leave this method.
void GatewayBoard::poll()
{
    // A unique_lock, because it is released before the result is recorded: listeners told of a
    // change then do not hold up a write.
    std::unique_lock<std::mutex> io(mIoLock);
    const double cpuStart = threadCpuSeconds();
    // Called on both the good and the failed path, while this thread still holds mIoLock.
    const auto countCpu = [this, cpuStart] {
        const double spent = threadCpuSeconds() - cpuStart;
        const std::lock_guard<std::mutex> hold(mStateLock);
        mSnapshot.boardCpuSeconds += spent;
    };
    try
    {
        // The reader stays open between polls. It is made on the first one and again after a
        // failure, which resets it; that covers a startReading() that fails after the reader was
        // assigned.
        if (!mReader)
        {
            BoardIdentity identity;
            mReader = openAccess(identity);
            if (!mConfig.inputs.empty())
            {
                mReader->startReading(ioOptions());
            }
            bool first = false;
            {
                const std::lock_guard<std::mutex> hold(mStateLock);
                // True just for the first identification, so "board-found" is logged once, while
                // the listener below hears of each reopening.
                first = !mIdentity;
                mIdentity = identity;
            }
            if (first)
            {
                mLog.event("board-found", mConfig.id() + ": " + describeIdentity(identity),
                           {{"board", mConfig.id()},
                            {"type", mConfig.type->name},
                            {"serial", recordText(identity.info.serialNumber)}});
            }
            // Called with mIoLock held and mStateLock free: a listener may ask for snapshot() or
            // identity() here, but a call to write() on this board would block for good.
            mListener.boardFound(mIndex, identity);
        }
        Reading reading;
        if (mConfig.inputs.empty())
        {
            // Nothing to read: the information record says it is there.
            BoardIdentity identity;
            checkResult(identifyBoard(mConfig.target, identity), "reading its information record");
        }
        else
        {
            reading = mReader->readInputs();
        }
        countCpu();
        io.unlock();
        recordReading(reading);
    }
    catch (const CommandFailure& failure)
    {
        // The board is opened afresh when it answers again: it may have been power-cycled
        // and lost its converters' set-up.
        mReader.reset();
        countCpu();
        io.unlock();
        // A failure without a result code is stored as EIO, because failing() takes 0 for a good
        // reading and the slower retry would not apply.
        recordFailure(failure.result != 0 ? failure.result : EIO, failure.message);
    }
}

// Identifies the board and makes a new access to it, or throws a CommandFailure at the first check
// that fails. The caller must hold mIoLock, as this talks to the board.
std::unique_ptr<BoardAccess> GatewayBoard::openAccess(BoardIdentity& identity) const
{
    const int result = identifyBoard(mConfig.target, identity);
    if (noAnswer(result))
    {
        throw CommandFailure{kExitBoard, "does not answer: result " + resultText(result), result};
    }
    checkResult(result, "reading its information record");
    if (identity.bootloader)
    {
        throw CommandFailure{kExitBoard, "runs its bootloader, no application", ENODEV};
    }
    // Channel names and indices come from the configured type, so another board at this address
    // must not be read or written with them.
    if (typeCode(identity.info.boardType) != mConfig.type->typeCode)
    {
        throw CommandFailure{kExitBoard,
                             "is a " + boardTypeName(identity.info.boardType) + ", not the " +
                                 mConfig.type->name + " that the configuration names",
                             ENODEV};
    }
    std::unique_ptr<BoardAccess> access = makeBoardAccess(mConfig.target, identity, ioOptions());
    checkResult(access->constructResult(), "opening the " + access->typeName());
    return access;
}

// Builds the options for each use from the configuration. Chip selects are handed over only when
// configured; otherwise those of a new IoOptions stand.
IoOptions GatewayBoard::ioOptions() const
{
    IoOptions options;
    options.spiBus = mConfig.spiBus;
    if (!mConfig.chipSelects.empty())
    {
        options.chipSelects = mConfig.chipSelects;
    }
    for (size_t input = 0; input < mConfig.sensors.size(); ++input)
    {
        // Sensors are passed in the command line's form, input number and sensor: "0=K".
        options.sensors.push_back(std::to_string(input) + "=" + mConfig.sensors[input]);
    }
    return options;
}

void GatewayBoard::recordReading(const Reading& reading)
{
    bool back = false;
    {
        const std::lock_guard<std::mutex> hold(mStateLock);
        BoardSnapshot& snapshot = mSnapshot;
        // Must be worked out before the next lines overwrite both values. The first good reading
        // does not count as a return unless a failure was recorded before it.
        back = !mOnline && snapshot.result != kNoResultYet;
        mOnline = true;
        ++snapshot.samples;
        snapshot.result = 0;
        snapshot.error.clear();
        snapshot.time = utcTimeText(std::chrono::system_clock::now());
        snapshot.settings = reading.context;
        for (const Quantity& quantity : reading.inputs)
        {
            const std::optional<unsigned> input = inputIndex(*mConfig.type, quantity.name);
            // Quantities that the type does not list or the configuration does not ask for are
            // skipped.
            if (input && mConfig.reads(*input))
            {
                // Without a converter code the rounded value takes its place: 41.6 gives 42.
                snapshot.inputs[*input] = InputReading{
                    quantity.value, quantity.code ? *quantity.code : std::llround(quantity.value)};
            }
        }
        // The outputs that a reading shows: a LOGIC16-24V's word, an ETH-POWER's CPU fan.
        if (const Setting* word = settingNamed(reading.context, "outputs"))
        {
            // Bit n belongs to output n: 0x0005 sets outputs 0 and 2 to 1 and the others to 0.
            const auto bits = word->value.get<unsigned>();
            for (size_t output = 0; output < snapshot.outputs.size(); ++output)
            {
                snapshot.outputs[output] = (bits >> output) & 1u;
            }
        }
        // The reading calls this output "cpu-fan" and the catalog "fan", so the index is looked up
        // by the catalog's name.
        if (const Setting* fan = settingNamed(reading.context, "cpu-fan"))
        {
            if (const std::optional<unsigned> output = outputIndex(*mConfig.type, "fan"))
            {
                snapshot.outputs[*output] = fan->value.get<bool>() ? 1.0 : 0.0;
            }
        }
    }
    if (back)
    {
        mLog.event("board-back", mConfig.id() + ": answers again",
                   {{"board", mConfig.id()}, {"type", mConfig.type->name}});
    }
    tell();
}

// Keeps the inputs and outputs of the last good reading in the snapshot and changes its result,
// error and time.
void GatewayBoard::recordFailure(int result, const std::string& message)
{
    bool report = false;
    bool first = false;
    {
        const std::lock_guard<std::mutex> hold(mStateLock);
        // Logs a failure when the board was online or the message is a new one, so a board that
        // stays silent does not fill the log at each retry. The listener is told every time.
        report = mOnline || mSnapshot.error != message;
        // Read before the result is overwritten: the first result of all being a failure is logged
        // as missing, later ones as lost.
        first = mSnapshot.result == kNoResultYet;
        mOnline = false;
        mSnapshot.result = result;
        mSnapshot.error = message;
        mSnapshot.time = utcTimeText(std::chrono::system_clock::now());
    }
    if (report)
    {
        mLog.event(first ? "board-missing" : "board-lost", mConfig.id() + ": " + message,
                   {{"board", mConfig.id()}, {"type", mConfig.type->name}, {"result", result}});
    }
    tell();
}

// Must be called without mStateLock, which snapshot() takes. The listener gets a copy, so the next
// poll cannot change it meanwhile.
void GatewayBoard::tell()
{
    mListener.boardChanged(mIndex, snapshot());
}

// Sets one output for a client and reports how it went; a CommandFailure or a CLI11 validation
// error becomes an outcome. The index is not checked here and must be one of the type's outputs. A
// failed write leaves the snapshot as it was.
WriteOutcome GatewayBoard::write(unsigned output, const std::string& value,
                                 const std::string& source)
{
    const OutputChannel& channel = mConfig.type->outputs[output];
    const std::string given = trimmed(value);
    const std::string text =
        channel.kind == OutputKind::Analogue ? given : choiceText(channel, given);
    const Json fields = {{"board", mConfig.id()},
                         {"output", channel.name},
                         {"value", printable(given)},
                         {"source", source}};
    WriteOutcome outcome{WriteStatus::Done, "", 0};
    std::optional<double> now;
    try
    {
        // Waits for a poll in progress to end. The lock is released with this block, before
        // logging and telling the listener.
        const std::lock_guard<std::mutex> io(mIoLock);
        BoardIdentity identity;
        // Uses an access of its own, not the poller's reader, so presence and type are checked
        // again for each write.
        std::unique_ptr<BoardAccess> access = openAccess(identity);
        const Setting written = access->write(channel.name, text, ioOptions());
        outcome.message = written.text;
        now = outputNumber(channel, written);
    }
    catch (const CommandFailure& failure)
    {
        // A usage failure means that the value was at fault, so it counts as refused with result
        // 0. Anything else is the board's failure and carries a non-zero result, EIO if none was
        // given.
        outcome = {failure.status == kExitUsage ? WriteStatus::Refused : WriteStatus::BoardFailed,
                   failure.message,
                   failure.status == kExitUsage ? 0 : (failure.result ? failure.result : EIO)};
    }
    catch (const CLI::ValidationError& error)
    {
        outcome = {WriteStatus::Refused, error.what(), 0};
    }
    const std::string about = mConfig.id() + ": output " + channel.name;
    switch (outcome.status)
    {
    case WriteStatus::Done:
    {
        // The block ends before tell(), which takes this lock again through snapshot().
        const std::lock_guard<std::mutex> hold(mStateLock);
        // Empty when the access returned no usable number, so the output shows as unknown and not
        // with its old value.
        mSnapshot.outputs[output] = now;
    }
        mLog.event("output-set", about + " " + outcome.message + " (" + source + ")", fields);
        tell();
        break;
    case WriteStatus::Refused:
        mLog.event("value-refused",
                   about + " refused '" + printable(given) + "': " + outcome.message + " (" +
                       source + ")",
                   fields);
        break;
    case WriteStatus::BoardFailed:
        mLog.event("write-failed", about + ": " + outcome.message + " (" + source + ")", fields);
        break;
    }
    return outcome;
}

BoardSnapshot GatewayBoard::snapshot() const
{
    const std::lock_guard<std::mutex> hold(mStateLock);
    return mSnapshot;
}

// Chooses the pace in run(): true after a failed poll, until the next good one sets the result to
// 0.
bool GatewayBoard::failing() const
{
    const std::lock_guard<std::mutex> hold(mStateLock);
    return mSnapshot.result > 0;
}

// Empty until the board is first opened. It is kept when the board is lost and replaced when it is
// opened again.
std::optional<BoardIdentity> GatewayBoard::identity() const
{
    const std::lock_guard<std::mutex> hold(mStateLock);
    return mIdentity;
}
} // namespace orvel::gateway
