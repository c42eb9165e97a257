/*
 * Builds the table of GPIO controllers from the scenario and tells for each line who holds it,
 * which way it points and what level it has. The constructor checks the scenario, numbers the
 * chips and sorts them; no method here adds or moves controllers afterwards. Operations on a line
 * ask pinOf() first: a pin number sends them to the shared GpioRegisters, -1 to the heldOutput and
 * heldLevel of the line itself. request() and release() do the booking alone; direction and level
 * are changed by separate calls.
 */
#include "GpioControllers.hpp"

#include "../Common.hpp"

#include <algorithm>
#include <set>

namespace orvelsim
{
namespace
{
constexpr int kNamedHeaderLines = 28;
constexpr int kMostLines = 1024;

GpioControllers::Controller socController(Soc soc, const GpioSysfsDescription& sysfs, int chip)
{
    GpioControllers::Controller controller;
    controller.soc = true;
    controller.chip = chip;
    // A base given in the scenario wins. Without one, the 54 lines of a BCM2712 have the sysfs
    // numbers 571 to 624, and the other SoCs count from 0.
    controller.base = sysfs.base.value_or(soc == Soc::Bcm2712 ? 571 : 0);
    switch (soc)
    {
    case Soc::Bcm2711:
        controller.label = "pinctrl-bcm2711";
        controller.ngpio = 58;
        break;
    case Soc::Bcm2712:
        controller.label = "pinctrl-rp1";
        controller.ngpio = GpioRegisters::kPinCount;
        break;
    default:
        controller.label = "pinctrl-bcm2835";
        controller.ngpio = GpioRegisters::kPinCount;
        break;
    }
    controller.lines.resize(static_cast<size_t>(controller.ngpio));
    if (soc == Soc::Bcm2711 || soc == Soc::Bcm2712)
    {
        for (int line = 0; line < kNamedHeaderLines; ++line)
        {
            controller.lines[static_cast<size_t>(line)].name = "GPIO" + std::to_string(line);
        }
    }
    return controller;
}
} // namespace

GpioControllers::GpioControllers(GpioRegisters& registers, const Scenario& scenario)
    : mRegisters(registers)
{
    const int socChip = scenario.gpioChardev.chip;
    mControllers.push_back(socController(scenario.pi.soc, scenario.gpioSysfs, socChip));
    std::set<int> chips{socChip};
    int nextChip = socChip;
    for (const GpioChipDescription& description : scenario.gpioControllers)
    {
        if (description.label.empty() || description.ngpio <= 0 || description.ngpio > kMostLines)
        {
            throw SimError("gpio controllers: a controller needs a label and 1 to 1024 lines");
        }
        Controller controller;
        controller.label = description.label;
        controller.ngpio = description.ngpio;
        controller.base = description.base;
        if (description.chip)
        {
            controller.chip = *description.chip;
        }
        else
        {
            // The search goes on where the last one stopped and knows just the controllers listed
            // earlier. With the SoC on chip 0, a first controller without a number gets 1; a later
            // one that asks for 1 outright is refused below.
            while (chips.count(nextChip) != 0)
            {
                ++nextChip;
            }
            controller.chip = nextChip;
        }
        if (controller.chip < 0 || !chips.insert(controller.chip).second)
        {
            throw SimError("gpio controllers: \"" + controller.label + "\" needs a chip number " +
                           "of its own, 0 or more");
        }
        controller.lines.resize(static_cast<size_t>(controller.ngpio));
        // The scenario may name fewer or more lines than there are: the rest keep an empty name,
        // and surplus names are ignored.
        for (size_t line = 0; line < description.names.size() && line < controller.lines.size();
             ++line)
        {
            controller.lines[line].name = description.names[line];
        }
        mControllers.push_back(std::move(controller));
    }
    if (scenario.gpioSysfs.present)
    {
        // These point into mControllers, so the check has to be finished before the sort by chip
        // number below moves the elements.
        std::vector<const Controller*> byBase;
        for (const Controller& controller : mControllers)
        {
            if (!controller.base || *controller.base < 0)
            {
                throw SimError("gpio_sysfs: \"" + controller.label +
                               "\" needs a GPIO base of 0 or more");
            }
            byBase.push_back(&controller);
        }
        std::sort(byBase.begin(), byBase.end(),
                  [](const Controller* a, const Controller* b) { return *a->base < *b->base; });
        // In base order, comparing neighbours finds every overlap. 54 lines from base 0 end at 53,
        // so a next base of 54 passes and one of 53 throws.
        for (size_t i = 1; i < byBase.size(); ++i)
        {
            if (*byBase[i - 1]->base + byBase[i - 1]->ngpio > *byBase[i]->base)
            {
                throw SimError("gpio_sysfs.chips: the lines of \"" + byBase[i - 1]->label +
                               "\" and \"" + byBase[i]->label + "\" overlap");
            }
        }
    }
    std::sort(mControllers.begin(), mControllers.end(),
              [](const Controller& a, const Controller& b) { return a.chip < b.chip; });
    // Looked up after the sort, since a further controller with a lower chip number moves the
    // SoC's entry away from index 0.
    for (size_t i = 0; i < mControllers.size(); ++i)
    {
        mSoc = mControllers[i].soc ? i : mSoc;
    }
}

GpioControllers::Controller* GpioControllers::byChip(int chip)
{
    for (Controller& controller : mControllers)
    {
        if (controller.chip == chip)
        {
            return &controller;
        }
    }
    return nullptr;
}

// The upper end is exclusive: base 571 with 54 lines covers 571 to 624, and 625 is no longer its
// own. A number in a gap between controllers gives null, and a controller without a base is passed
// over.
GpioControllers::Controller* GpioControllers::byNumber(long number)
{
    for (Controller& controller : mControllers)
    {
        if (controller.base && number >= *controller.base &&
            number < *controller.base + controller.ngpio)
        {
            return &controller;
        }
    }
    return nullptr;
}

// On the 58-line controller offset 53 is pin 53, while 54 to 57 give -1 although the controller is
// the SoC's.
int GpioControllers::pinOf(const Controller& controller, int offset)
{
    return controller.soc && offset < GpioRegisters::kPinCount ? offset : -1;
}

// The offset has to be in range already, as at() throws for others instead of returning an errno.
// A refused request leaves the present holder's label alone.
int GpioControllers::request(Controller& controller, int offset, const std::string& consumer)
{
    Line& line = controller.lines.at(static_cast<size_t>(offset));
    if (line.requested)
    {
        return EBUSY;
    }
    line.requested = true;
    line.consumer = consumer;
    return 0;
}

// Direction and level stay as they are, so a caller that wants the line back as an input calls
// setInput() itself. The name stays too, as it describes the line and not its consumer.
void GpioControllers::release(Controller& controller, int offset)
{
    Line& line = controller.lines.at(static_cast<size_t>(offset));
    line.requested = false;
    line.consumer.clear();
    line.flags = 0;
    line.debounceUs = 0;
}

bool GpioControllers::isOutput(const Controller& controller, int offset) const
{
    const int pin = pinOf(controller, offset);
    return pin >= 0 ? mRegisters.isOutput(pin)
                    : controller.lines.at(static_cast<size_t>(offset)).heldOutput;
}

bool GpioControllers::level(Controller& controller, int offset)
{
    const int pin = pinOf(controller, offset);
    return pin >= 0 ? mRegisters.level(pin)
                    : controller.lines.at(static_cast<size_t>(offset)).heldLevel;
}

void GpioControllers::selectGpio(Controller& controller, int offset)
{
    const int pin = pinOf(controller, offset);
    if (pin >= 0)
    {
        mRegisters.selectGpio(pin);
    }
}

void GpioControllers::setInput(Controller& controller, int offset)
{
    const int pin = pinOf(controller, offset);
    if (pin < 0)
    {
        // heldLevel is kept, so level() goes on returning the value last set.
        controller.lines.at(static_cast<size_t>(offset)).heldOutput = false;
        return;
    }
    mRegisters.selectGpio(pin);
    mRegisters.setDirection(pin, false);
}

void GpioControllers::setOutput(Controller& controller, int offset, bool level)
{
    const int pin = pinOf(controller, offset);
    if (pin < 0)
    {
        Line& line = controller.lines.at(static_cast<size_t>(offset));
        line.heldOutput = true;
        line.heldLevel = level;
        return;
    }
    // With the direction set first, the pin would drive its stale latch for a moment, and
    // listeners could see an edge nobody asked for.
    mRegisters.driveLatch(pin, level);
    mRegisters.selectGpio(pin);
    mRegisters.setDirection(pin, true);
}

void GpioControllers::setLatch(Controller& controller, int offset, bool level)
{
    const int pin = pinOf(controller, offset);
    if (pin < 0)
    {
        // For a line kept here latch and level are one field, so level() shows the new value even
        // while the line is an input.
        controller.lines.at(static_cast<size_t>(offset)).heldLevel = level;
        return;
    }
    mRegisters.driveLatch(pin, level);
}
} // namespace orvelsim
