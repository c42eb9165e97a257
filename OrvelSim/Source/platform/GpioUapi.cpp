/*
 * Checks GPIO line requests and works out what they ask for. The v1 handle flags are translated to
 * v2 flags, so both versions go through the rules in validateFlags(). For a v2 configuration,
 * lineConfig() resolves the settings of one line and validateConfig() applies those rules to each
 * requested line. The checks keep no state and return 0 or a negated errno.
 */
#include "GpioUapi.hpp"

#include <cerrno>

namespace orvelsim::gpiocdev
{
uint64_t handleToLineFlags(uint32_t handleFlags)
{
    uint64_t flags = 0;
    for (const auto& [handle, line] : kHandleFlags)
    {
        flags |= (handleFlags & handle) != 0 ? line : 0;
    }
    return flags;
}

long validateFlags(uint64_t flags)
{
    // Tested before the clock flag, so an unknown bit together with kHte gives EINVAL.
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
    // Edges need an input, a drive needs an output, and a bias needs either. bias & (bias - 1)
    // clears the lowest set bit, so two biases leave a remainder: 0b110 & 0b101 = 0b100.
    if ((input && output) || ((flags & kEdges) != 0 && !input) || (flags & kDrives) == kDrives ||
        ((flags & kDrives) != 0 && !output) || (bias != 0 && !input && !output) ||
        (bias & (bias - 1)) != 0)
    {
        return -EINVAL;
    }
    return 0;
}

long validateHandleFlags(uint32_t handleFlags)
{
    // Must come before the translation, which silently drops bits it has no entry for.
    if ((handleFlags & ~kValidHandleFlags) != 0)
    {
        return -EINVAL;
    }
    return validateFlags(handleToLineFlags(handleFlags));
}

LineConfig lineConfig(const gpio_v2_line_config& config, unsigned index)
{
    LineConfig line;
    line.flags = config.flags;
    // Masks and values count lines by their position in the request; index must stay below 64.
    const uint64_t bit = uint64_t{1} << index;
    bool flagsFound = false;
    bool valueFound = false;
    // The second bound keeps the loop inside attrs when num_attrs is too large.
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
            // The first matching attribute wins, and its flags replace the defaults instead of
            // adding to them.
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

long validateConfig(const gpio_v2_line_config& config, unsigned lines)
{
    if (config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !allZero(config.padding))
    {
        return -EINVAL;
    }
    for (unsigned i = 0; i < GPIO_V2_LINE_NUM_ATTRS_MAX; ++i)
    {
        const bool used = i < config.num_attrs;
        // Slots beyond num_attrs must be zero throughout, not just in their padding.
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
        // A debounce attribute with a period of 0 counts here too.
        if (line.debounced && (line.flags & kInput) == 0)
        {
            return -EINVAL;
        }
    }
    return 0;
}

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
        // The request number itself encodes the structure's size.
        return _IOC_SIZE(request);
    default:
        return 0;
    }
}
} // namespace orvelsim::gpiocdev
