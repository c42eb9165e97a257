// The kernel's GPIO controllers (gpiolib's GPIO devices), which the sysfs interface and
// the character device both reach: the SoC's pin controller, whose lines are the
// simulated pins, and the scenario's further controllers (the Pi 4's firmware expander
// "raspberrypi-exp-gpio", the Pi 5's "gpio-brcmstb" blocks), which keep their lines'
// direction and level themselves and cannot interrupt.
//
// The SoC's controller is "pinctrl-bcm2835" with 54 lines on the BCM2835 to BCM2837,
// "pinctrl-bcm2711" with 58 on the BCM2711 (its lines 54-57 are kept here, as the pin
// model has 54 pins) and "pinctrl-rp1" with 54 on the BCM2712. The Pi 4 and Pi 5 device
// trees name the header lines GPIO0 to GPIO27; the older ones' names are left out.
//
// A line is requested by one consumer at a time: by sysfs ("sysfs", on export) or by a
// character-device request (its consumer label); a second request gives EBUSY, as
// gpiolib's requested flag makes it. The driver side is the kernel's: a SoC line becomes a
// GPIO of the asked direction in the SoC's registers (its function select on a Pi 1 to 4,
// FUNCSEL, OE and OUT on a Pi 5), so that a program watching the registers sees it.
#pragma once

#include "../Scenario.hpp"
#include "GpioRegisters.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvelsim
{
class GpioControllers
{
  public:
    struct Line
    {
        std::string name;
        bool requested = false;
        std::string consumer;
        // What a character-device request configured (gpiolib's descriptor flags, as the
        // uAPI v2 flags: direction, active-low, drive, bias, edges, event clock) and its
        // debounce period; cleared on release.
        uint64_t flags = 0;
        uint32_t debounceUs = 0;
        bool heldOutput = false; // direction and level of a line kept here
        bool heldLevel = false;
    };

    struct Controller
    {
        std::string label;
        int ngpio = 0;
        std::optional<int> base; // sysfs number of line 0
        int chip = 0;            // N of /dev/gpiochipN
        bool soc = false;
        std::vector<Line> lines;
    };

    // Throws SimError for controllers that cannot be: an empty label, no lines or more
    // than 1024, two on one chip number, lines that overlap in the sysfs numbering (or
    // no base for one while sysfs is there).
    GpioControllers(GpioRegisters& registers, const Scenario& scenario);

    // In chip-number order.
    std::vector<Controller>& all() { return mControllers; }
    const std::vector<Controller>& all() const { return mControllers; }
    Controller& soc() { return mControllers.at(mSoc); }
    Controller* byChip(int chip);
    // The controller whose sysfs numbering holds `number`.
    Controller* byNumber(long number);

    // The simulated pin of a line, or -1 for a line the controller keeps itself.
    static int pinOf(const Controller& controller, int offset);

    // 0, or EBUSY for a line that is requested already.
    int request(Controller& controller, int offset, const std::string& consumer);
    void release(Controller& controller, int offset);

    // The line as the kernel's driver sees it: its direction and level.
    bool isOutput(const Controller& controller, int offset) const;
    bool level(Controller& controller, int offset);
    // Requesting makes a SoC line a GPIO, keeping its direction.
    void selectGpio(Controller& controller, int offset);
    void setInput(Controller& controller, int offset);
    // An output gets its level before it starts to drive the pin.
    void setOutput(Controller& controller, int offset, bool level);
    // The output latch of the line, whatever its direction.
    void setLatch(Controller& controller, int offset, bool level);

  private:
    GpioRegisters& mRegisters;
    std::vector<Controller> mControllers;
    size_t mSoc = 0;
};
} // namespace orvelsim
