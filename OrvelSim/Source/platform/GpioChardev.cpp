/*
 * Implements the GPIO character devices, in both the v1 and v2 ioctl interfaces. Opening a node
 * gives a GpioChipFile, which answers information requests from the controller's line records and
 * turns line requests into GpioLineRequest objects, handed to the program as descriptors of their
 * own. The v1 calls are translated into the v2 flags, so one set of line records serves both. The
 * family subscribes to level changes and debounce deadlines of the registers and passes them to
 * the requests in mRequests, a collection it shares with them through mContext.
 */
#include "GpioChardev.hpp"

#include "SimClock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace orvelsim
{
using namespace gpiocdev;

namespace
{
const char* const kNodePattern = "/dev/gpiochip#";

size_t roundUpToPowerOfTwo(size_t value)
{
    // Doubles from 1 until the value fits: 5 goes through 1, 2 and 4 to 8. An exact power is kept,
    // and 0 gives 1.
    size_t power = 1;
    while (power < value)
    {
        power <<= 1;
    }
    return power;
}

void copyName(char* target, size_t size, const std::string& name)
{
    // Clearing first and copying at most size - 1 bytes keeps the field terminated: a 40-character
    // name in a 32-byte field keeps its first 31. The field must have at least one byte.
    std::memset(target, 0, size);
    std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

// The consumer label a request gives its lines: the kernel's "?" for none.
std::string consumerLabel(const char* label, size_t size)
{
    // The length is bounded, so a label that fills its field without a NUL is cut at size - 1
    // instead of being read past its end.
    const std::string text(label, strnlen(label, size - 1));
    return text.empty() ? "?" : text;
}

} // namespace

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
        // The handlers work on the `data` that loggedRequest passes them, not on `argument`, and
        // return 0 or a negated errno. A request code that no case names gives EINVAL.
        return loggedRequest(
            mFamily.mContext.recorder, path(), request, argument, [&](uint8_t* data) -> long {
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
        // The v2 interface reserves its padding, and a request with anything but zeros there is
        // refused.
        if (!allZero(info->padding))
        {
            return -EINVAL;
        }
        // The offset is saved before the memset below wipes the structure that it came in.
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
        // A direction recorded in the line's flags wins. A line without one gets it from isOutput,
        // which asks about the current state, so the answer carries a direction even for a line
        // that was never requested.
        uint64_t flags = line.flags & ~kDirections;
        if ((line.flags & kDirections) != 0)
        {
            flags |= line.flags & kDirections;
        }
        else
        {
            flags |= mFamily.mContext.controllers.isOutput(mChip, static_cast<int>(offset))
                         ? kOutput
                         : kInput;
        }
        info->flags = flags | (line.requested ? kUsed : 0);
        // Debounce is reported as an attribute, not as a flag. Without one, num_attrs stays 0 from
        // the memset.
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
        // The v1 answer is derived from the v2 one. The zeroed structure passes lineInfo's padding
        // check, and lineInfo also checks the offset for both versions.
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
        // Flags are carried over pair by pair; a v2 flag that has no row in kLineInfoFlags is not
        // reported to a v1 caller.
        for (const auto& [line, v1] : kLineInfoFlags)
        {
            info->flags |= (full.flags & line) != 0 ? v1 : 0;
        }
        return 0;
    }

    // Hands the request's descriptor to the program; 0 with it in `fd`, or a negated errno.
    template <typename Fd> long handOut(std::unique_ptr<GpioLineRequest> request, Fd& fd)
    {
        // Ownership of the request moves to adopt here, so the caller has nothing left to release,
        // whatever the outcome.
        const long adopted = mFamily.mDescriptors.adopt(std::move(request), O_RDONLY | O_CLOEXEC);
        if (adopted < 0)
        {
            return adopted;
        }
        // The descriptor travels in the request structure and the ioctl itself returns 0; on
        // failure the field is left as it was.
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
        // The configuration is checked as a whole before any line is touched.
        if (long error = validateConfig(request->config, request->num_lines))
        {
            return error;
        }
        // A buffer size of 0 asks for the default of kEventsPerLine for each line; any other is
        // capped at kMostEvents. The result is then rounded up to a power of two, so that 100, if
        // under the cap, becomes 128.
        size_t capacity = request->event_buffer_size == 0
                              ? request->num_lines * kEventsPerLine
                              : std::min<size_t>(request->event_buffer_size, kMostEvents);
        auto lines = std::make_unique<GpioLineRequest>(
            mFamily.mContext, mChip, RequestKind::Lines,
            consumerLabel(request->consumer, sizeof request->consumer),
            roundUpToPowerOfTwo(capacity));
        for (unsigned i = 0; i < request->num_lines; ++i)
        {
            // Each line gets the settings that lineConfig works out for its position in the
            // request, not for its offset on the chip: index 0 may be offset 17.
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
        // A handle only reads and sets values, so its event queue has size 0.
        auto handle = std::make_unique<GpioLineRequest>(
            mFamily.mContext, mChip, RequestKind::Handle,
            consumerLabel(request->consumer_label, sizeof request->consumer_label), 0);
        for (unsigned i = 0; i < request->lines; ++i)
        {
            // All lines of a handle share the same flags and differ only in their default value,
            // where any non-zero byte counts as set.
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
        // This bound also covers the direct use of lineoffset as an index into mChip.lines at the
        // end.
        if (request->lineoffset >= static_cast<uint32_t>(mChip.ngpio))
        {
            return -EINVAL;
        }
        const uint32_t validEvents = GPIOEVENT_REQUEST_RISING_EDGE | GPIOEVENT_REQUEST_FALLING_EDGE;
        const uint64_t handleFlags = handleToLineFlags(request->handleflags);
        // Unknown bits are refused in both flag words, as are output and drive flags. The rest is
        // validated with kInput added, because the caller need not name the direction that an
        // event line has anyway.
        if ((request->handleflags & ~kValidHandleFlags) != 0 ||
            (request->eventflags & ~validEvents) != 0 || (handleFlags & (kOutput | kDrives)) != 0 ||
            validateFlags(handleFlags | kInput) != 0)
        {
            return -EINVAL; // an event line is an input
        }
        // The v1 edge bits are mapped one by one to the v2 flags; a request for both edges gives
        // kRising | kFalling.
        const uint64_t edges =
            ((request->eventflags & GPIOEVENT_REQUEST_RISING_EDGE) ? kRising : 0) |
            ((request->eventflags & GPIOEVENT_REQUEST_FALLING_EDGE) ? kFalling : 0);
        auto event = std::make_unique<GpioLineRequest>(
            mFamily.mContext, mChip, RequestKind::Event,
            consumerLabel(request->consumer_label, sizeof request->consumer_label), kV1EventQueue);
        // The v1 descriptor flags carry no edges: the edge detector keeps them.
        if (long error = event->addLine(request->lineoffset,
                                        LineConfig{handleFlags | kInput | edges, false, false, 0}))
        {
            return error;
        }
        // The edges are cleared only after addLine has received them. lineInfo copies the line's
        // flags, so left in place they would show up in line information.
        mChip.lines[request->lineoffset].flags &= ~kEdges;
        return handOut(std::move(event), request->fd);
    }

    // The file holds references, so the family and the controller must outlive each open
    // descriptor of the chip.
    GpioChardevFamily& mFamily;
    Controller& mChip;
};

GpioChardevFamily::GpioChardevFamily(GpioRegisters& registers, GpioControllers& controllers,
                                     DescriptorTable& descriptors, Recorder recorder)
    : mRegisters(registers), mControllers(controllers),
      mDescriptors(descriptors), mContext{registers, controllers, recorder, mRequests}
{
    // Both callbacks capture `this`, so neither may run once the family is gone. The ticker pairs
    // an action with its deadline: nextDebounce says when, debounce does the work.
    mListener = mRegisters.subscribe([this](int pin, bool rising) { levelChanged(pin, rising); });
    mDebouncer = mRegisters.addTicker([this] { debounce(); }, [this] { return nextDebounce(); });
}

GpioChardevFamily::~GpioChardevFamily() = default;

bool GpioChardevFamily::claims(const std::string& path) const
{
    int number = 0;
    // Any chip number is claimed, whether the controller exists or not; open and status then
    // answer ENOENT for one that does not.
    return matchNodeName(path, kNodePattern, &number, 1);
}

std::unique_ptr<DeviceFile> GpioChardevFamily::open(const std::string& path, int /*flags*/,
                                                    int& error)
{
    int number = 0;
    // The number is looked up only when the name matched, since otherwise it says nothing about
    // the path.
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
    // Type, mode and device number match what GpioChipFile::status gives for an open descriptor,
    // so stat and fstat agree.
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
        // Each request is told of every pin's change, along with the pin number. The call must not
        // add to or remove from mRequests while this loop walks it.
        request->edge(pin, rising);
    }
}

std::optional<int64_t> GpioChardevFamily::nextDebounce() const
{
    std::optional<int64_t> earliest;
    for (const GpioLineRequest* request : mRequests)
    {
        // Requests with nothing pending are skipped: deadlines of 500, none and 200 give 200. If
        // none has a deadline the result is empty.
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
    // The time is read once, so that all requests are judged against the same instant.
    const int64_t now = simclock::modelNowNs();
    for (GpioLineRequest* request : mRequests)
    {
        request->debounce(now);
    }
}
} // namespace orvelsim
