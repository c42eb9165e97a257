#include "GpioChardev.hpp"

#include "../RealCalls.hpp"
#include "SimClock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvelsim
{
namespace
{
const char* const kNodePattern = "/dev/gpiochip#";

constexpr uint64_t kUsed = GPIO_V2_LINE_FLAG_USED;
constexpr uint64_t kActiveLow = GPIO_V2_LINE_FLAG_ACTIVE_LOW;
constexpr uint64_t kInput = GPIO_V2_LINE_FLAG_INPUT;
constexpr uint64_t kOutput = GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kRising = GPIO_V2_LINE_FLAG_EDGE_RISING;
constexpr uint64_t kFalling = GPIO_V2_LINE_FLAG_EDGE_FALLING;
constexpr uint64_t kOpenDrain = GPIO_V2_LINE_FLAG_OPEN_DRAIN;
constexpr uint64_t kOpenSource = GPIO_V2_LINE_FLAG_OPEN_SOURCE;
constexpr uint64_t kPullUp = GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
constexpr uint64_t kPullDown = GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kBiasDisabled = GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr uint64_t kRealtime = GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
constexpr uint64_t kHte = GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE;
constexpr uint64_t kDirections = kInput | kOutput;
constexpr uint64_t kEdges = kRising | kFalling;
constexpr uint64_t kDrives = kOpenDrain | kOpenSource;
constexpr uint64_t kBiases = kPullUp | kPullDown | kBiasDisabled;
constexpr uint64_t kValidFlags =
    kActiveLow | kDirections | kDrives | kEdges | kRealtime | kHte | kBiases;

// The v1 request flags and their v2 meanings.
constexpr std::pair<uint32_t, uint64_t> kHandleFlags[] = {
    {GPIOHANDLE_REQUEST_INPUT, kInput},
    {GPIOHANDLE_REQUEST_OUTPUT, kOutput},
    {GPIOHANDLE_REQUEST_ACTIVE_LOW, kActiveLow},
    {GPIOHANDLE_REQUEST_OPEN_DRAIN, kOpenDrain},
    {GPIOHANDLE_REQUEST_OPEN_SOURCE, kOpenSource},
    {GPIOHANDLE_REQUEST_BIAS_PULL_UP, kPullUp},
    {GPIOHANDLE_REQUEST_BIAS_PULL_DOWN, kPullDown},
    {GPIOHANDLE_REQUEST_BIAS_DISABLE, kBiasDisabled}};
constexpr uint32_t kValidHandleFlags = 0xff;
// The v1 line-info flags of v2 flags.
constexpr std::pair<uint64_t, uint32_t> kLineInfoFlags[] = {
    {kUsed, GPIOLINE_FLAG_KERNEL},
    {kOutput, GPIOLINE_FLAG_IS_OUT},
    {kActiveLow, GPIOLINE_FLAG_ACTIVE_LOW},
    {kOpenDrain, GPIOLINE_FLAG_OPEN_DRAIN},
    {kOpenSource, GPIOLINE_FLAG_OPEN_SOURCE},
    {kPullUp, GPIOLINE_FLAG_BIAS_PULL_UP},
    {kPullDown, GPIOLINE_FLAG_BIAS_PULL_DOWN},
    {kBiasDisabled, GPIOLINE_FLAG_BIAS_DISABLE}};

constexpr size_t kEventsPerLine = 16;
constexpr size_t kMostEvents = GPIO_V2_LINES_MAX * kEventsPerLine;
constexpr size_t kV1EventQueue = 16;

template <typename T> bool allZero(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::all_of(bytes, bytes + sizeof value, [](uint8_t byte) { return byte == 0; });
}

uint64_t handleToLineFlags(uint32_t handleFlags)
{
    uint64_t flags = 0;
    for (const auto& [handle, line] : kHandleFlags)
    {
        flags |= (handleFlags & handle) != 0 ? line : 0;
    }
    return flags;
}

// gpio_v2_line_flags_validate(): 0 or a negated errno.
long validateFlags(uint64_t flags)
{
    if ((flags & ~kValidFlags) != 0)
    {
        return -EINVAL;
    }
    if ((flags & kHte) != 0)
    {
        return -EOPNOTSUPP; // no hardware time-stamp engine
    }
    const bool input = (flags & kInput) != 0;
    const bool output = (flags & kOutput) != 0;
    const uint64_t bias = flags & kBiases;
    if ((input && output) || ((flags & kEdges) != 0 && !input) || (flags & kDrives) == kDrives ||
        ((flags & kDrives) != 0 && !output) || (bias != 0 && !input && !output) ||
        (bias & (bias - 1)) != 0)
    {
        return -EINVAL;
    }
    return 0;
}

// linehandle_validate_flags(): the v1 handle flags, 0 or a negated errno.
long validateHandleFlags(uint32_t handleFlags)
{
    if ((handleFlags & ~kValidHandleFlags) != 0)
    {
        return -EINVAL;
    }
    return validateFlags(handleToLineFlags(handleFlags));
}

// What a v2 line configuration says for line `index` of a request.
struct LineConfig
{
    uint64_t flags = 0;
    bool value = false;
    bool debounced = false;
    uint32_t debounceUs = 0;
};

LineConfig lineConfig(const gpio_v2_line_config& config, unsigned index)
{
    LineConfig line;
    line.flags = config.flags;
    const uint64_t bit = uint64_t{1} << index;
    bool flagsFound = false;
    bool valueFound = false;
    for (unsigned i = 0; i < config.num_attrs && i < GPIO_V2_LINE_NUM_ATTRS_MAX; ++i)
    {
        const gpio_v2_line_config_attribute& attribute = config.attrs[i];
        if ((attribute.mask & bit) == 0)
        {
            continue;
        }
        switch (attribute.attr.id)
        {
        case GPIO_V2_LINE_ATTR_ID_FLAGS:
            line.flags = flagsFound ? line.flags : attribute.attr.flags;
            flagsFound = true;
            break;
        case GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES:
            line.value = valueFound ? line.value : (attribute.attr.values & bit) != 0;
            valueFound = true;
            break;
        case GPIO_V2_LINE_ATTR_ID_DEBOUNCE:
            if (!line.debounced)
            {
                line.debounced = true;
                line.debounceUs = attribute.attr.debounce_period_us;
            }
            break;
        default:
            break;
        }
    }
    return line;
}

// gpio_v2_line_config_validate(): 0 or a negated errno.
long validateConfig(const gpio_v2_line_config& config, unsigned lines)
{
    if (config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !allZero(config.padding))
    {
        return -EINVAL;
    }
    for (unsigned i = 0; i < GPIO_V2_LINE_NUM_ATTRS_MAX; ++i)
    {
        const bool used = i < config.num_attrs;
        if ((used && config.attrs[i].attr.padding != 0) || (!used && !allZero(config.attrs[i])))
        {
            return -EINVAL;
        }
    }
    for (unsigned i = 0; i < lines; ++i)
    {
        const LineConfig line = lineConfig(config, i);
        if (long error = validateFlags(line.flags))
        {
            return error;
        }
        if (line.debounced && (line.flags & kInput) == 0)
        {
            return -EINVAL;
        }
    }
    return 0;
}

size_t roundUpToPowerOfTwo(size_t value)
{
    size_t power = 1;
    while (power < value)
    {
        power <<= 1;
    }
    return power;
}

void copyName(char* target, size_t size, const std::string& name)
{
    std::memset(target, 0, size);
    std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

// The consumer label a request gives its lines: the kernel's "?" for none.
std::string consumerLabel(const char* label, size_t size)
{
    const std::string text(label, strnlen(label, size - 1));
    return text.empty() ? "?" : text;
}

int64_t nowNs(clockid_t clock)
{
    if (clock == CLOCK_MONOTONIC)
    {
        return simclock::programNowNs(); // the clock the program reads
    }
    struct timespec time = {};
    real::clock_gettime(clock, &time);
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The size of the structure a known request takes; 0 for any other.
size_t requestSize(unsigned long request)
{
    switch (request)
    {
    case GPIO_GET_CHIPINFO_IOCTL:
    case GPIO_GET_LINEINFO_IOCTL:
    case GPIO_GET_LINEHANDLE_IOCTL:
    case GPIO_GET_LINEEVENT_IOCTL:
    case GPIO_V2_GET_LINEINFO_IOCTL:
    case GPIO_V2_GET_LINE_IOCTL:
    case GPIO_V2_LINE_SET_CONFIG_IOCTL:
    case GPIO_V2_LINE_GET_VALUES_IOCTL:
    case GPIO_V2_LINE_SET_VALUES_IOCTL:
    case GPIOHANDLE_GET_LINE_VALUES_IOCTL:
    case GPIOHANDLE_SET_LINE_VALUES_IOCTL:
    case GPIOHANDLE_SET_CONFIG_IOCTL:
        return _IOC_SIZE(request);
    default:
        return 0;
    }
}

// One request of the program on a chip or line descriptor: an armed fault fails it, a
// null structure gives EFAULT, and the outcome is logged with the structure as the program
// gave it and as it came back. `apply` works on a copy of the structure that is copied
// back when it succeeds, as the kernel's copy_from_user / copy_to_user do.
template <typename Apply>
long loggedRequest(Recorder& recorder, const std::string& device, unsigned long request,
                   void* argument, Apply&& apply)
{
    Transaction transaction;
    transaction.op = ORVELSIM_OP_IOCTL;
    transaction.device = device;
    transaction.request = request;
    const size_t size = requestSize(request);
    Bytes data(size);
    if (argument != nullptr && size != 0)
    {
        std::memcpy(data.data(), argument, size);
        transaction.out = data;
    }
    long result;
    if (int error = recorder.faults.takeErrno({device, ORVELSIM_OP_IOCTL, request}))
    {
        result = -error;
    }
    else if (size == 0)
    {
        result = -EINVAL; // not a request of this descriptor
    }
    else if (argument == nullptr)
    {
        result = -EFAULT;
    }
    else
    {
        result = apply(data.data());
        if (result >= 0)
        {
            std::memcpy(argument, data.data(), size);
            transaction.in = data;
        }
    }
    transaction.result = result;
    recorder.log.record(std::move(transaction));
    return result;
}
} // namespace

enum class RequestKind
{
    Lines,  // uAPI v2 line request
    Handle, // v1 line handle
    Event   // v1 line event
};

// One line request and the descriptor it hands out: its lines, their edge detectors and
// the queue of their events.
class GpioLineRequest : public DeviceFile
{
  public:
    using Controller = GpioControllers::Controller;

    GpioLineRequest(GpioChardevFamily& family, Controller& chip, RequestKind kind,
                    std::string consumer, size_t capacity)
        : DeviceFile("gpiochip" + std::to_string(chip.chip) + ":line"), mFamily(family),
          mChip(chip), mKind(kind), mConsumer(std::move(consumer)), mCapacity(capacity)
    {
        mFamily.mRequests.insert(this);
    }

    ~GpioLineRequest() override
    {
        mFamily.mRequests.erase(this);
        // A released line returns to input, as the pin controller leaves it.
        for (const Line& line : mLines)
        {
            mFamily.mControllers.setInput(mChip, line.offset);
            mFamily.mControllers.release(mChip, line.offset);
        }
        // The read end is the program's descriptor, which its close() gives back.
        if (mWriteFd >= 0)
        {
            real::close(mWriteFd);
        }
    }

    int createDescriptor(int flags) override
    {
        if (mKind == RequestKind::Handle)
        {
            return DeviceFile::createDescriptor(flags); // no read, no poll
        }
        int fds[2];
        if (pipe2(fds, (flags & O_CLOEXEC) ? O_CLOEXEC : 0) != 0)
        {
            return -errno;
        }
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        mReadFd = fds[0];
        mWriteFd = fds[1];
        sync();
        return mReadFd;
    }

    bool waitsWhenEmpty() const override { return mKind != RequestKind::Handle; }

    // Requests line `offset` of the chip and sets it up as `config` says; 0 or a negated
    // errno. A line requested here is released with the request, also on failure.
    long addLine(uint32_t offset, const LineConfig& config)
    {
        if (offset >= static_cast<uint32_t>(mChip.ngpio))
        {
            return -EINVAL;
        }
        if (int error = mFamily.mControllers.request(mChip, static_cast<int>(offset), mConsumer))
        {
            return -error;
        }
        mLines.push_back(Line{static_cast<int>(offset), GpioControllers::pinOf(mChip, offset)});
        Line& line = mLines.back();
        if ((config.flags & kDirections) == 0)
        {
            state(line).flags = config.flags;
            mFamily.mControllers.selectGpio(mChip, line.offset); // "as is": its direction kept
            return 0;
        }
        return configure(line, config);
    }

    Answer ioctl(unsigned long request, void* argument) override
    {
        return loggedRequest(mFamily.mRecorder, path(), request, argument,
                             [&](uint8_t* data) -> long {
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

    Answer read(void* buffer, size_t count) override
    {
        Transaction transaction;
        transaction.op = ORVELSIM_OP_TRANSFER;
        transaction.device = path();
        transaction.read = true;
        long result = 0;
        if (int error = mFamily.mRecorder.faults.takeErrno({path(), ORVELSIM_OP_RECEIVE}))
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
            while (!mEvents.empty() && count - static_cast<size_t>(result) >= eventSize())
            {
                std::memcpy(bytes + result, mEvents.front().data(), eventSize());
                transaction.in.insert(transaction.in.end(), mEvents.front().begin(),
                                      mEvents.front().end());
                mEvents.pop_front();
                result += static_cast<long>(eventSize());
            }
            sync();
        }
        transaction.result = result;
        mFamily.mRecorder.log.record(std::move(transaction));
        return result;
    }

    // A level change of a pin: an event for each line of the pin that waits for it.
    void edge(int pin, bool rising)
    {
        for (Line& line : mLines)
        {
            if (line.pin != pin || (state(line).flags & kInput) == 0)
            {
                continue;
            }
            if (line.debouncing)
            {
                // The level counts once it has held for the period.
                line.debounceUntilNs =
                    simclock::modelNowNs() + int64_t{state(line).debounceUs} * 1000;
                continue;
            }
            report(line, rising);
        }
    }

    std::optional<int64_t> nextDebounce() const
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

    // The lines whose level has held for their period take it as their debounced level.
    void debounce(int64_t nowNs)
    {
        for (Line& line : mLines)
        {
            if (line.debounceUntilNs == 0 || line.debounceUntilNs > nowNs)
            {
                continue;
            }
            line.debounceUntilNs = 0;
            const bool level = mFamily.mRegisters.level(line.pin);
            if (level != line.debouncedLevel)
            {
                line.debouncedLevel = level;
                report(line, level);
            }
        }
    }

  private:
    struct Line
    {
        int offset;
        int pin;            // -1 for a line its controller keeps itself
        uint64_t edges = 0; // the logical edges it reports
        uint32_t lineSeqno = 0;
        bool debouncing = false; // gpiolib's software debouncer runs
        bool debouncedLevel = false;
        int64_t debounceUntilNs = 0; // when a level change counts; 0 while none waits
    };

    GpioControllers::Line& state(const Line& line) const
    {
        return mChip.lines.at(static_cast<size_t>(line.offset));
    }

    size_t eventSize() const
    {
        return mKind == RequestKind::Lines ? sizeof(gpio_v2_line_event) : sizeof(gpioevent_data);
    }

    // The error of edge detection on a line that cannot interrupt.
    long noInterrupt() const { return mKind == RequestKind::Event ? -ENODEV : -ENXIO; }

    // Sets up a line of a direction as `config` says (the kernel's direction change and
    // edge detector set-up); 0 or a negated errno.
    long configure(Line& line, const LineConfig& config)
    {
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
        mFamily.mControllers.setInput(mChip, line.offset);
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
        line.debouncedLevel = debouncing && mFamily.mRegisters.level(line.pin);
        if (edges != 0 || debouncing)
        {
            // Someone now waits for edges: the models' timed signals must move meanwhile.
            mFamily.mRegisters.startApplier();
        }
        return 0;
    }

    // Drives an output line to the logical `value`. Open drain and open source are
    // emulated as gpiolib does: the passive level leaves the pin an input.
    void drive(const Line& line, bool value)
    {
        const uint64_t flags = state(line).flags;
        const bool level = value != ((flags & kActiveLow) != 0);
        if (((flags & kOpenDrain) != 0 && level) || ((flags & kOpenSource) != 0 && !level))
        {
            mFamily.mControllers.setInput(mChip, line.offset);
            return;
        }
        mFamily.mControllers.setOutput(mChip, line.offset, level);
    }

    // The logical value of a line.
    bool value(const Line& line) const
    {
        const bool level =
            line.debouncing ? line.debouncedLevel : mFamily.mControllers.level(mChip, line.offset);
        return level != ((state(line).flags & kActiveLow) != 0);
    }

    // gpiolib's view of the direction: as requested, or the pin's for a line taken as is.
    bool isOutput(const Line& line) const
    {
        const uint64_t flags = state(line).flags;
        return (flags & kDirections) != 0 ? (flags & kOutput) != 0
                                          : mFamily.mControllers.isOutput(mChip, line.offset);
    }

    // An edge of the pin, as its level went: queued when the line waits for it.
    void report(Line& line, bool risingLevel)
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
            ++line.lineSeqno;
            ++mSeqno;
            gpio_v2_line_event event{};
            event.timestamp_ns = static_cast<uint64_t>(
                nowNs((state(line).flags & kRealtime) != 0 ? CLOCK_REALTIME : CLOCK_MONOTONIC));
            event.id = rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
            event.offset = static_cast<uint32_t>(line.offset);
            event.line_seqno = line.lineSeqno;
            event.seqno = mLines.size() == 1 ? line.lineSeqno : mSeqno;
            if (mEvents.size() >= mCapacity) // a full queue drops the oldest event
            {
                mEvents.pop_front();
            }
            mEvents.push_back(bytesOf(event));
        }
        sync();
    }

    template <typename T> static Bytes bytesOf(const T& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        return Bytes(bytes, bytes + sizeof value);
    }

    // The pipe holds a byte exactly while events wait.
    void sync()
    {
        const bool pending = !mEvents.empty();
        if (mWriteFd < 0 || pending == mSignalled)
        {
            return;
        }
        char byte = 1;
        const ssize_t moved =
            pending ? real::write(mWriteFd, &byte, 1) : real::read(mReadFd, &byte, 1);
        mSignalled = moved == 1 ? pending : mSignalled;
    }

    long linesRequest(unsigned long request, uint8_t* data)
    {
        switch (request)
        {
        case GPIO_V2_LINE_GET_VALUES_IOCTL:
        {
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

    long handleRequest(unsigned long request, uint8_t* data)
    {
        auto* handle = reinterpret_cast<gpiohandle_data*>(data);
        switch (request)
        {
        case GPIOHANDLE_GET_LINE_VALUES_IOCTL:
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
                configure(mLines[i], LineConfig{flags, config->default_values[i] != 0, false, 0});
            }
            return 0;
        }
        default:
            return -EINVAL;
        }
    }

    long eventRequest(unsigned long request, uint8_t* data)
    {
        if (request != GPIOHANDLE_GET_LINE_VALUES_IOCTL)
        {
            return -EINVAL; // an event line is an input: it has no values to set
        }
        auto* handle = reinterpret_cast<gpiohandle_data*>(data);
        std::memset(handle, 0, sizeof *handle);
        handle->values[0] = value(mLines.front()) ? 1 : 0;
        return 0;
    }

    friend class GpioChipFile;

    GpioChardevFamily& mFamily;
    Controller& mChip;
    RequestKind mKind;
    std::string mConsumer;
    size_t mCapacity;
    std::vector<Line> mLines;
    std::deque<Bytes> mEvents;
    uint32_t mSeqno = 0;
    int mReadFd = -1;
    int mWriteFd = -1;
    bool mSignalled = false;
};

// An open /dev/gpiochipN.
class GpioChipFile : public DeviceFile
{
  public:
    using Controller = GpioControllers::Controller;

    GpioChipFile(const std::string& path, GpioChardevFamily& family, Controller& chip)
        : DeviceFile(path), mFamily(family), mChip(chip)
    {
    }

    bool status(struct stat& status) const override
    {
        status = nodeStatus(path(), S_IFCHR, 0660,
                            makedev(GpioChardevFamily::kMajor, static_cast<unsigned>(mChip.chip)));
        return true;
    }

    Answer ioctl(unsigned long request, void* argument) override
    {
        return loggedRequest(
            mFamily.mRecorder, path(), request, argument, [&](uint8_t* data) -> long {
                switch (request)
                {
                case GPIO_GET_CHIPINFO_IOCTL:
                    return chipInfo(reinterpret_cast<gpiochip_info*>(data));
                case GPIO_V2_GET_LINEINFO_IOCTL:
                    return lineInfo(reinterpret_cast<gpio_v2_line_info*>(data));
                case GPIO_GET_LINEINFO_IOCTL:
                    return lineInfoV1(reinterpret_cast<gpioline_info*>(data));
                case GPIO_V2_GET_LINE_IOCTL:
                    return requestLines(reinterpret_cast<gpio_v2_line_request*>(data));
                case GPIO_GET_LINEHANDLE_IOCTL:
                    return requestHandle(reinterpret_cast<gpiohandle_request*>(data));
                case GPIO_GET_LINEEVENT_IOCTL:
                    return requestEvent(reinterpret_cast<gpioevent_request*>(data));
                default:
                    return -EINVAL;
                }
            });
    }

  private:
    long chipInfo(gpiochip_info* info) const
    {
        std::memset(info, 0, sizeof *info);
        copyName(info->name, sizeof info->name, "gpiochip" + std::to_string(mChip.chip));
        copyName(info->label, sizeof info->label, mChip.label);
        info->lines = static_cast<uint32_t>(mChip.ngpio);
        return 0;
    }

    long lineInfo(gpio_v2_line_info* info) const
    {
        if (!allZero(info->padding))
        {
            return -EINVAL;
        }
        const uint32_t offset = info->offset;
        if (offset >= static_cast<uint32_t>(mChip.ngpio))
        {
            return -EINVAL;
        }
        const GpioControllers::Line& line = mChip.lines[offset];
        std::memset(info, 0, sizeof *info);
        info->offset = offset;
        copyName(info->name, sizeof info->name, line.name);
        copyName(info->consumer, sizeof info->consumer, line.consumer);
        uint64_t flags = line.flags & ~kDirections;
        if ((line.flags & kDirections) != 0)
        {
            flags |= line.flags & kDirections;
        }
        else
        {
            flags |=
                mFamily.mControllers.isOutput(mChip, static_cast<int>(offset)) ? kOutput : kInput;
        }
        info->flags = flags | (line.requested ? kUsed : 0);
        if (line.debounceUs != 0)
        {
            info->attrs[0].id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
            info->attrs[0].debounce_period_us = line.debounceUs;
            info->num_attrs = 1;
        }
        return 0;
    }

    long lineInfoV1(gpioline_info* info) const
    {
        gpio_v2_line_info full{};
        full.offset = info->line_offset;
        if (long error = lineInfo(&full))
        {
            return error;
        }
        std::memset(info, 0, sizeof *info);
        info->line_offset = full.offset;
        std::memcpy(info->name, full.name, sizeof info->name);
        std::memcpy(info->consumer, full.consumer, sizeof info->consumer);
        for (const auto& [line, v1] : kLineInfoFlags)
        {
            info->flags |= (full.flags & line) != 0 ? v1 : 0;
        }
        return 0;
    }

    // Hands the request's descriptor to the program; 0 with it in `fd`, or a negated errno.
    template <typename Fd> long handOut(std::unique_ptr<GpioLineRequest> request, Fd& fd)
    {
        const long adopted = mFamily.mDescriptors.adopt(std::move(request), O_RDONLY | O_CLOEXEC);
        if (adopted < 0)
        {
            return adopted;
        }
        fd = static_cast<Fd>(adopted);
        return 0;
    }

    long requestLines(gpio_v2_line_request* request)
    {
        if (request->num_lines == 0 || request->num_lines > GPIO_V2_LINES_MAX ||
            !allZero(request->padding))
        {
            return -EINVAL;
        }
        if (long error = validateConfig(request->config, request->num_lines))
        {
            return error;
        }
        size_t capacity = request->event_buffer_size == 0
                              ? request->num_lines * kEventsPerLine
                              : std::min<size_t>(request->event_buffer_size, kMostEvents);
        auto lines = std::make_unique<GpioLineRequest>(
            mFamily, mChip, RequestKind::Lines,
            consumerLabel(request->consumer, sizeof request->consumer),
            roundUpToPowerOfTwo(capacity));
        for (unsigned i = 0; i < request->num_lines; ++i)
        {
            if (long error = lines->addLine(request->offsets[i], lineConfig(request->config, i)))
            {
                return error; // the lines requested so far go with the request
            }
        }
        return handOut(std::move(lines), request->fd);
    }

    long requestHandle(gpiohandle_request* request)
    {
        if (request->lines == 0 || request->lines > GPIOHANDLES_MAX)
        {
            return -EINVAL;
        }
        if (long error = validateHandleFlags(request->flags))
        {
            return error;
        }
        const uint64_t flags = handleToLineFlags(request->flags);
        auto handle = std::make_unique<GpioLineRequest>(
            mFamily, mChip, RequestKind::Handle,
            consumerLabel(request->consumer_label, sizeof request->consumer_label), 0);
        for (unsigned i = 0; i < request->lines; ++i)
        {
            const LineConfig config{flags, request->default_values[i] != 0, false, 0};
            if (long error = handle->addLine(request->lineoffsets[i], config))
            {
                return error;
            }
        }
        return handOut(std::move(handle), request->fd);
    }

    long requestEvent(gpioevent_request* request)
    {
        if (request->lineoffset >= static_cast<uint32_t>(mChip.ngpio))
        {
            return -EINVAL;
        }
        const uint32_t validEvents = GPIOEVENT_REQUEST_RISING_EDGE | GPIOEVENT_REQUEST_FALLING_EDGE;
        const uint64_t handleFlags = handleToLineFlags(request->handleflags);
        if ((request->handleflags & ~kValidHandleFlags) != 0 ||
            (request->eventflags & ~validEvents) != 0 || (handleFlags & (kOutput | kDrives)) != 0 ||
            validateFlags(handleFlags | kInput) != 0)
        {
            return -EINVAL; // an event line is an input
        }
        const uint64_t edges =
            ((request->eventflags & GPIOEVENT_REQUEST_RISING_EDGE) ? kRising : 0) |
            ((request->eventflags & GPIOEVENT_REQUEST_FALLING_EDGE) ? kFalling : 0);
        auto event = std::make_unique<GpioLineRequest>(
            mFamily, mChip, RequestKind::Event,
            consumerLabel(request->consumer_label, sizeof request->consumer_label), kV1EventQueue);
        // The v1 descriptor flags carry no edges: the edge detector keeps them.
        if (long error = event->addLine(request->lineoffset,
                                        LineConfig{handleFlags | kInput | edges, false, false, 0}))
        {
            return error;
        }
        mChip.lines[request->lineoffset].flags &= ~kEdges;
        return handOut(std::move(event), request->fd);
    }

    GpioChardevFamily& mFamily;
    Controller& mChip;
};

GpioChardevFamily::GpioChardevFamily(GpioRegisters& registers, GpioControllers& controllers,
                                     DescriptorTable& descriptors, Recorder recorder)
    : mRegisters(registers), mControllers(controllers), mDescriptors(descriptors),
      mRecorder(recorder)
{
    mListener = mRegisters.subscribe([this](int pin, bool rising) { levelChanged(pin, rising); });
    mDebouncer = mRegisters.addTicker([this] { debounce(); }, [this] { return nextDebounce(); });
}

GpioChardevFamily::~GpioChardevFamily() = default;

bool GpioChardevFamily::claims(const std::string& path) const
{
    int number = 0;
    return matchNodeName(path, kNodePattern, &number, 1);
}

std::unique_ptr<DeviceFile> GpioChardevFamily::open(const std::string& path, int /*flags*/,
                                                    int& error)
{
    int number = 0;
    GpioControllers::Controller* chip =
        matchNodeName(path, kNodePattern, &number, 1) ? mControllers.byChip(number) : nullptr;
    if (chip == nullptr)
    {
        error = ENOENT;
        return nullptr;
    }
    return std::make_unique<GpioChipFile>(path, *this, *chip);
}

std::optional<int> GpioChardevFamily::status(const std::string& path, struct stat& status)
{
    int number = 0;
    if (!matchNodeName(path, kNodePattern, &number, 1) || mControllers.byChip(number) == nullptr)
    {
        return ENOENT;
    }
    status = nodeStatus(path, S_IFCHR, 0660, makedev(kMajor, static_cast<unsigned>(number)));
    return 0;
}

void GpioChardevFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    for (const GpioControllers::Controller& chip : mControllers.all())
    {
        entries.push_back({"gpiochip" + std::to_string(chip.chip), DT_CHR});
    }
}

void GpioChardevFamily::levelChanged(int pin, bool rising)
{
    for (GpioLineRequest* request : mRequests)
    {
        request->edge(pin, rising);
    }
}

std::optional<int64_t> GpioChardevFamily::nextDebounce() const
{
    std::optional<int64_t> earliest;
    for (const GpioLineRequest* request : mRequests)
    {
        const std::optional<int64_t> due = request->nextDebounce();
        if (due && (!earliest || *due < *earliest))
        {
            earliest = due;
        }
    }
    return earliest;
}

void GpioChardevFamily::debounce()
{
    const int64_t now = simclock::modelNowNs();
    for (GpioLineRequest* request : mRequests)
    {
        request->debounce(now);
    }
}
} // namespace orvelsim
