/*
 * Serves one granted set of GPIO lines until its release: it reads and drives their values and
 * turns level changes into events for the program. addLine() books and configures a line; edge()
 * then reports a change at once or starts a debounce period, which debounce() ends. report()
 * filters by the armed edges, queues the record and calls sync(), which ties the descriptor's
 * readiness to the queue that read() drains. Flags sit in the controller's line, reached through
 * state(); edges, debounce state and event counters are kept in this object.
 */
#include "GpioLineRequest.hpp"

#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "SimClock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvelsim
{
using namespace gpiocdev;

namespace
{
int64_t nowNs(clockid_t clock)
{
    if (clock == CLOCK_MONOTONIC)
    {
        return simclock::programNowNs(); // the clock the program reads
    }
    struct timespec time = {};
    real::clock_gettime(clock, &time);
    // Widened before multiplying, as seconds since 1970 times a billion do not fit 32 bits.
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Events of both formats are queued as raw bytes, so one queue and one read() serve v1 and v2.
template <typename T> Bytes bytesOf(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return Bytes(bytes, bytes + sizeof value);
}
} // namespace

GpioLineRequest::GpioLineRequest(LineRequestContext& context, Controller& chip, RequestKind kind,
                                 std::string consumer, size_t capacity)
    : DeviceFile("gpiochip" + std::to_string(chip.chip) + ":line"), mContext(context), mChip(chip),
      mKind(kind), mConsumer(std::move(consumer)), mCapacity(capacity)
{
    mContext.live.insert(this);
}

GpioLineRequest::~GpioLineRequest()
{
    // Out of the live set first: the changes to input below can move pin levels, and no edge
    // should reach a request that is being torn down.
    mContext.live.erase(this);
    // A released line returns to input, as the pin controller leaves it.
    for (const Line& line : mLines)
    {
        mContext.controllers.setInput(mChip, line.offset);
        mContext.controllers.release(mChip, line.offset);
    }
}

int GpioLineRequest::createDescriptor(int flags)
{
    if (mKind == RequestKind::Handle)
    {
        return DeviceFile::createDescriptor(flags); // no read, no poll
    }
    const int fd = mSignal.programDescriptor(flags);
    // Lines armed earlier may have queued events by now, so the signal is matched to the queue
    // before the descriptor is handed out.
    sync();
    return fd;
}

long GpioLineRequest::addLine(uint32_t offset, const LineConfig& config)
{
    if (offset >= static_cast<uint32_t>(mChip.ngpio))
    {
        return -EINVAL;
    }
    // A refused line does not get into mLines, so the destructor cannot release a line that
    // belongs to another consumer.
    if (int error = mContext.controllers.request(mChip, static_cast<int>(offset), mConsumer))
    {
        return -error;
    }
    // Added before it is configured: if configure() fails, the destructor still finds the line and
    // releases it.
    mLines.push_back(Line{static_cast<int>(offset), GpioControllers::pinOf(mChip, offset)});
    Line& line = mLines.back();
    if ((config.flags & kDirections) == 0)
    {
        state(line).flags = config.flags;
        mContext.controllers.selectGpio(mChip, line.offset); // "as is": its direction kept
        return 0;
    }
    return configure(line, config);
}

DeviceFile::Answer GpioLineRequest::ioctl(unsigned long request, void* argument)
{
    return loggedRequest(mContext.recorder, path(), request, argument, [&](uint8_t* data) -> long {
        switch (mKind)
        {
        case RequestKind::Lines:
            return linesRequest(request, data);
        case RequestKind::Handle:
            return handleRequest(request, data);
        case RequestKind::Event:
            return eventRequest(request, data);
        }
        return -EINVAL;
    });
}

DeviceFile::Answer GpioLineRequest::read(void* buffer, size_t count)
{
    Transaction transaction;
    transaction.op = ORVELSIM_OP_TRANSFER;
    transaction.device = path();
    transaction.read = true;
    long result = 0;
    // An injected fault is looked for first, so it also answers a read that is too short or finds
    // the queue empty.
    if (int error = mContext.recorder.faults.takeErrno({path(), ORVELSIM_OP_RECEIVE}))
    {
        result = -error;
    }
    else if (mKind == RequestKind::Handle || count < eventSize())
    {
        result = -EINVAL;
    }
    else if (mEvents.empty())
    {
        result = -EAGAIN; // the caller waits unless the descriptor is non-blocking
    }
    else
    {
        auto* bytes = static_cast<uint8_t*>(buffer);
        // With 48-byte v2 events, a 100-byte buffer takes two records and its last 4 bytes stay
        // untouched.
        while (!mEvents.empty() && count - static_cast<size_t>(result) >= eventSize())
        {
            if (!user::copyOut(bytes + result, mEvents.front().data(), eventSize()))
            {
                // An event the program cannot take stays queued; events already copied
                // count, as the kernel's read returns what it copied before the fault.
                result = result > 0 ? result : -EFAULT;
                break;
            }
            transaction.in.insert(transaction.in.end(), mEvents.front().begin(),
                                  mEvents.front().end());
            mEvents.pop_front();
            result += static_cast<long>(eventSize());
        }
        // Lowers the signal once the queue is drained; otherwise poll() would go on reporting data
        // where the next read finds none.
        sync();
    }
    // Failed reads are logged too, EAGAIN included, with the negated errno as their result.
    transaction.result = result;
    mContext.recorder.log.record(std::move(transaction));
    return result;
}

// Lines without the input flag are passed over, which covers outputs and also lines requested
// without a direction. On a debounced line each change pushes the deadline back: with a period of
// 5000 us, changes at 0 and 2 ms put the decision at 7 ms.
void GpioLineRequest::edge(int pin, bool rising)
{
    for (Line& line : mLines)
    {
        if (line.pin != pin || (state(line).flags & kInput) == 0)
        {
            continue;
        }
        // The period is widened to 64 bits below: 5,000,000 us are 5,000,000,000 ns, more than 32
        // bits hold.
        if (line.debouncing)
        {
            // The level counts once it has held for the period.
            line.debounceUntilNs = simclock::modelNowNs() + int64_t{state(line).debounceUs} * 1000;
            continue;
        }
        report(line, rising);
    }
}

// A deadline of 0 means that no period runs. The result is empty when that holds for all lines.
std::optional<int64_t> GpioLineRequest::nextDebounce() const
{
    std::optional<int64_t> earliest;
    for (const Line& line : mLines)
    {
        if (line.debounceUntilNs != 0 && (!earliest || line.debounceUntilNs < *earliest))
        {
            earliest = line.debounceUntilNs;
        }
    }
    return earliest;
}

// nowNs has to come from the same clock as the deadlines, which edge() takes from
// simclock::modelNowNs().
void GpioLineRequest::debounce(int64_t nowNs)
{
    for (Line& line : mLines)
    {
        if (line.debounceUntilNs == 0 || line.debounceUntilNs > nowNs)
        {
            continue;
        }
        line.debounceUntilNs = 0;
        // The level is read afresh. A line that went 0, 1, 0 within one period ends where it began
        // and gives no event.
        const bool level = mContext.registers.level(line.pin);
        if (level != line.debouncedLevel)
        {
            line.debouncedLevel = level;
            report(line, level);
        }
    }
}

// This refers into the controller's own table, so the controller has to outlive the request.
GpioControllers::Line& GpioLineRequest::state(const Line& line) const
{
    return mChip.lines.at(static_cast<size_t>(line.offset));
}

size_t GpioLineRequest::eventSize() const
{
    return mKind == RequestKind::Lines ? sizeof(gpio_v2_line_event) : sizeof(gpioevent_data);
}

// Sets a line up from scratch, when it is added and when it is reconfigured. Old edges and a
// running debounce period are dropped before the new settings are checked, so after an error the
// line reports no events.
long GpioLineRequest::configure(Line& line, const LineConfig& config)
{
    // Stored first, because drive() reads the flags from the line and not from config.
    state(line).flags = config.flags;
    line.edges = 0;
    line.debouncing = false;
    line.debounceUntilNs = 0;
    state(line).debounceUs = 0;
    if ((config.flags & kOutput) != 0)
    {
        drive(line, config.value);
        return 0;
    }
    mContext.controllers.setInput(mChip, line.offset);
    const uint64_t edges = config.flags & kEdges;
    if (edges != 0 && mCapacity < 2)
    {
        return -EINVAL; // the kernel's event FIFO needs two places
    }
    const bool debouncing = config.debounced && config.debounceUs != 0;
    if ((edges != 0 || debouncing) && line.pin < 0)
    {
        return noInterrupt();
    }
    if (config.debounced)
    {
        state(line).debounceUs = config.debounceUs;
    }
    line.edges = edges;
    line.debouncing = debouncing;
    // This is the starting point for debounce(): the first event needs a level other than this
    // one. The && also keeps pin -1 of a line without a simulated pin out of the register lookup.
    line.debouncedLevel = debouncing && mContext.registers.level(line.pin);
    if (edges != 0 || debouncing)
    {
        // Someone now waits for edges: the models' timed signals must move meanwhile.
        mContext.registers.startApplier();
    }
    return 0;
}

// The value is logical, the level electrical: value 1 on an active-low line means level 0. The
// open-drain and open-source tests use the level, so on an active-low open-drain line it is value
// 0 that releases the pin to input.
void GpioLineRequest::drive(const Line& line, bool value)
{
    const uint64_t flags = state(line).flags;
    const bool level = value != ((flags & kActiveLow) != 0);
    if (((flags & kOpenDrain) != 0 && level) || ((flags & kOpenSource) != 0 && !level))
    {
        mContext.controllers.setInput(mChip, line.offset);
        return;
    }
    mContext.controllers.setOutput(mChip, line.offset, level);
}

// A debounced line shows its settled level, so the program does not read a bounce that has not
// counted yet.
bool GpioLineRequest::value(const Line& line) const
{
    const bool level =
        line.debouncing ? line.debouncedLevel : mContext.controllers.level(mChip, line.offset);
    return level != ((state(line).flags & kActiveLow) != 0);
}

// The requested direction goes before the registers: a released open-drain output is an input at
// the pin, yet it must still accept new values. The registers decide for lines requested without a
// direction.
bool GpioLineRequest::isOutput(const Line& line) const
{
    const uint64_t flags = state(line).flags;
    return (flags & kDirections) != 0 ? (flags & kOutput) != 0
                                      : mContext.controllers.isOutput(mChip, line.offset);
}

// Edges are named after the logical value: on an active-low line a pin going low is a rising edge.
void GpioLineRequest::report(Line& line, bool risingLevel)
{
    const bool rising = risingLevel != ((state(line).flags & kActiveLow) != 0);
    if ((line.edges & (rising ? kRising : kFalling)) == 0)
    {
        return;
    }
    if (mKind == RequestKind::Event)
    {
        gpioevent_data event{};
        event.timestamp = static_cast<uint64_t>(nowNs(CLOCK_MONOTONIC));
        event.id = rising ? GPIOEVENT_EVENT_RISING_EDGE : GPIOEVENT_EVENT_FALLING_EDGE;
        if (mEvents.size() < kV1EventQueue) // a full queue drops the new event
        {
            mEvents.push_back(bytesOf(event));
        }
    }
    else
    {
        // Counted after the edge filter but before the queue is touched: an edge nobody asked for
        // takes no number, while an event that is dropped later has used one up.
        ++line.lineSeqno;
        ++mSeqno;
        gpio_v2_line_event event{};
        event.timestamp_ns = static_cast<uint64_t>(
            nowNs((state(line).flags & kRealtime) != 0 ? CLOCK_REALTIME : CLOCK_MONOTONIC));
        event.id = rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
        event.offset = static_cast<uint32_t>(line.offset);
        event.line_seqno = line.lineSeqno;
        event.seqno = mLines.size() == 1 ? line.lineSeqno : mSeqno;
        // configure() refuses edges with a capacity below 2, so a full queue has a front to drop.
        if (mEvents.size() >= mCapacity) // a full queue drops the oldest event
        {
            mEvents.pop_front();
        }
        mEvents.push_back(bytesOf(event));
    }
    sync();
}

void GpioLineRequest::sync()
{
    mSignal.set(!mEvents.empty());
}

long GpioLineRequest::linesRequest(unsigned long request, uint8_t* data)
{
    switch (request)
    {
    case GPIO_V2_LINE_GET_VALUES_IOCTL:
    {
        // Bit i stands for the i-th line of the request, not for its offset: after requesting
        // offsets 17 and 27, mask 2 reads offset 27. Bits past the last line are ignored, and a
        // mask of nothing else gives EINVAL.
        auto* values = reinterpret_cast<gpio_v2_line_values*>(data);
        uint64_t bits = 0;
        bool any = false;
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            if ((values->mask >> i) & 1u)
            {
                any = true;
                bits |= value(mLines[i]) ? uint64_t{1} << i : 0;
            }
        }
        if (!any)
        {
            return -EINVAL;
        }
        values->bits = bits;
        return 0;
    }
    case GPIO_V2_LINE_SET_VALUES_IOCTL:
    {
        const auto* values = reinterpret_cast<const gpio_v2_line_values*>(data);
        bool any = false;
        // All selected lines are checked before one is driven, so a mask that includes an input
        // fails without changing the outputs beside it.
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            if ((values->mask >> i) & 1u)
            {
                if (!isOutput(mLines[i]))
                {
                    return -EPERM;
                }
                any = true;
            }
        }
        if (!any)
        {
            return -EINVAL;
        }
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            if ((values->mask >> i) & 1u)
            {
                drive(mLines[i], (values->bits >> i) & 1u);
            }
        }
        return 0;
    }
    case GPIO_V2_LINE_SET_CONFIG_IOCTL:
    {
        const auto* config = reinterpret_cast<const gpio_v2_line_config*>(data);
        // Validated as a whole up front, so a configuration refused here leaves the lines
        // untouched.
        if (long error = validateConfig(*config, static_cast<unsigned>(mLines.size())))
        {
            return error;
        }
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            const LineConfig line = lineConfig(*config, static_cast<unsigned>(i));
            if ((line.flags & kDirections) == 0)
            {
                continue; // left as it is
            }
            if (long error = configure(mLines[i], line))
            {
                return error;
            }
        }
        return 0;
    }
    default:
        return -EINVAL;
    }
}

long GpioLineRequest::handleRequest(unsigned long request, uint8_t* data)
{
    auto* handle = reinterpret_cast<gpiohandle_data*>(data);
    switch (request)
    {
    case GPIOHANDLE_GET_LINE_VALUES_IOCTL:
        // Cleared whole, so the places past the last requested line come back as 0 and not as what
        // the program passed in.
        std::memset(handle, 0, sizeof *handle);
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            handle->values[i] = value(mLines[i]) ? 1 : 0;
        }
        return 0;
    case GPIOHANDLE_SET_LINE_VALUES_IOCTL:
        // The lines were requested together: the first one tells the direction.
        if (!isOutput(mLines.front()))
        {
            return -EPERM;
        }
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            drive(mLines[i], handle->values[i] != 0);
        }
        return 0;
    case GPIOHANDLE_SET_CONFIG_IOCTL:
    {
        const auto* config = reinterpret_cast<const gpiohandle_config*>(data);
        if (long error = validateHandleFlags(config->flags))
        {
            return error;
        }
        const uint64_t flags = handleToLineFlags(config->flags);
        if ((flags & kDirections) == 0)
        {
            return -EINVAL; // lines are reconfigured explicitly as input or output
        }
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            // One set of flags serves all lines. The default values differ per line and matter
            // just for outputs, as configure() does not use the value of an input.
            configure(mLines[i], LineConfig{flags, config->default_values[i] != 0, false, 0});
        }
        return 0;
    }
    default:
        return -EINVAL;
    }
}

long GpioLineRequest::eventRequest(unsigned long request, uint8_t* data)
{
    if (request != GPIOHANDLE_GET_LINE_VALUES_IOCTL)
    {
        return -EINVAL; // an event line is an input: it has no values to set
    }
    auto* handle = reinterpret_cast<gpiohandle_data*>(data);
    std::memset(handle, 0, sizeof *handle);
    // Read through value(), so an active-low line gives the inverted level, in agreement with the
    // edges that report() names.
    handle->values[0] = value(mLines.front()) ? 1 : 0;
    return 0;
}
} // namespace orvelsim
