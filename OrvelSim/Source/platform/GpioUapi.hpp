// The uAPI of the GPIO character device as Linux's gpiolib-cdev.c checks it: the v2 line
// flags, the v1 request flags in their v2 meanings, what a line configuration says for
// each line of a request, the kernel's checks of flags and configurations, and the
// logging of a request as the program gave it and as it came back. Structure layouts and
// request numbers are <linux/gpio.h>'s.
#pragma once

#include "../Recorder.hpp"
#include "../UserMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <linux/gpio.h>
#include <string>
#include <utility>

namespace orvelsim::gpiocdev
{
inline constexpr uint64_t kUsed = GPIO_V2_LINE_FLAG_USED;
inline constexpr uint64_t kActiveLow = GPIO_V2_LINE_FLAG_ACTIVE_LOW;
inline constexpr uint64_t kInput = GPIO_V2_LINE_FLAG_INPUT;
inline constexpr uint64_t kOutput = GPIO_V2_LINE_FLAG_OUTPUT;
inline constexpr uint64_t kRising = GPIO_V2_LINE_FLAG_EDGE_RISING;
inline constexpr uint64_t kFalling = GPIO_V2_LINE_FLAG_EDGE_FALLING;
inline constexpr uint64_t kOpenDrain = GPIO_V2_LINE_FLAG_OPEN_DRAIN;
inline constexpr uint64_t kOpenSource = GPIO_V2_LINE_FLAG_OPEN_SOURCE;
inline constexpr uint64_t kPullUp = GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
inline constexpr uint64_t kPullDown = GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
inline constexpr uint64_t kBiasDisabled = GPIO_V2_LINE_FLAG_BIAS_DISABLED;
inline constexpr uint64_t kRealtime = GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
inline constexpr uint64_t kHte = GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE;
inline constexpr uint64_t kDirections = kInput | kOutput;
inline constexpr uint64_t kEdges = kRising | kFalling;
inline constexpr uint64_t kDrives = kOpenDrain | kOpenSource;
inline constexpr uint64_t kBiases = kPullUp | kPullDown | kBiasDisabled;
inline constexpr uint64_t kValidFlags =
    kActiveLow | kDirections | kDrives | kEdges | kRealtime | kHte | kBiases;

// The v1 request flags and their v2 meanings.
inline constexpr std::pair<uint32_t, uint64_t> kHandleFlags[] = {
    {GPIOHANDLE_REQUEST_INPUT, kInput},
    {GPIOHANDLE_REQUEST_OUTPUT, kOutput},
    {GPIOHANDLE_REQUEST_ACTIVE_LOW, kActiveLow},
    {GPIOHANDLE_REQUEST_OPEN_DRAIN, kOpenDrain},
    {GPIOHANDLE_REQUEST_OPEN_SOURCE, kOpenSource},
    {GPIOHANDLE_REQUEST_BIAS_PULL_UP, kPullUp},
    {GPIOHANDLE_REQUEST_BIAS_PULL_DOWN, kPullDown},
    {GPIOHANDLE_REQUEST_BIAS_DISABLE, kBiasDisabled}};
inline constexpr uint32_t kValidHandleFlags = 0xff;
// The v1 line-info flags of v2 flags.
inline constexpr std::pair<uint64_t, uint32_t> kLineInfoFlags[] = {
    {kUsed, GPIOLINE_FLAG_KERNEL},
    {kOutput, GPIOLINE_FLAG_IS_OUT},
    {kActiveLow, GPIOLINE_FLAG_ACTIVE_LOW},
    {kOpenDrain, GPIOLINE_FLAG_OPEN_DRAIN},
    {kOpenSource, GPIOLINE_FLAG_OPEN_SOURCE},
    {kPullUp, GPIOLINE_FLAG_BIAS_PULL_UP},
    {kPullDown, GPIOLINE_FLAG_BIAS_PULL_DOWN},
    {kBiasDisabled, GPIOLINE_FLAG_BIAS_DISABLE}};

inline constexpr size_t kEventsPerLine = 16;
inline constexpr size_t kMostEvents = GPIO_V2_LINES_MAX * kEventsPerLine;
inline constexpr size_t kV1EventQueue = 16;

template <typename T> bool allZero(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::all_of(bytes, bytes + sizeof value, [](uint8_t byte) { return byte == 0; });
}

// What a v2 line configuration says for line `index` of a request.
struct LineConfig
{
    uint64_t flags = 0;
    bool value = false;
    bool debounced = false;
    uint32_t debounceUs = 0;
};

// The v1 request flags in their v2 meanings.
uint64_t handleToLineFlags(uint32_t handleFlags);
// gpio_v2_line_flags_validate(): 0 or a negated errno.
long validateFlags(uint64_t flags);
// linehandle_validate_flags(): the v1 handle flags, 0 or a negated errno.
long validateHandleFlags(uint32_t handleFlags);
LineConfig lineConfig(const gpio_v2_line_config& config, unsigned index);
// gpio_v2_line_config_validate(): 0 or a negated errno.
long validateConfig(const gpio_v2_line_config& config, unsigned lines);
// The size of the structure a known request takes; 0 for any other.
size_t requestSize(unsigned long request);

// One request of the program on a chip or line descriptor: an armed fault fails it, a
// structure the program cannot hand over (null or unreadable) gives EFAULT, and the
// outcome is logged with the structure as the program gave it and as it came back.
// `apply` works on a copy of the structure that is copied back when it succeeds, as the
// kernel's copy_from_user / copy_to_user do.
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
    const bool readable = size != 0 && user::copyIn(data.data(), argument, size);
    if (readable)
    {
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
    else if (!readable)
    {
        result = -EFAULT;
    }
    else
    {
        result = apply(data.data());
        if (result >= 0)
        {
            // The answer is copied back whole; a structure that cannot be written back
            // fails the request with EFAULT, as copy_to_user() fails it in the kernel.
            result = user::copyOut(argument, data.data(), size) ? result : -EFAULT;
            transaction.in = data;
        }
    }
    transaction.result = result;
    recorder.log.record(std::move(transaction));
    return result;
}
} // namespace orvelsim::gpiocdev
