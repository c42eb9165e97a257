// A scenario: the simulated Pi (its revision code and what its /dev nodes do) and the
// stack of boards and chips on its buses.
#pragma once

#include "Json.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvelsim
{
enum class Soc
{
    Bcm2835,
    Bcm2836,
    Bcm2837,
    Bcm2711,
    Bcm2712
};

struct PiDescription
{
    uint32_t revision = 0xc03111;
    Soc soc = Soc::Bcm2711;
    std::optional<std::string> cpuinfoText; // replaces the generated /proc/cpuinfo
    bool cpuinfoPresent = true;
    int devMemOpenErrno = 0;     // /dev/mem open refused with this errno (0: opens)
    int devGpiomemOpenErrno = 0; // /dev/gpiomem likewise
};

struct I2cAdapterDescription
{
    int number = 1;
    bool tenBit = false; // the adapter offers 10-bit addressing
};

// Sub-address lines of an SPI bus: the GPIO pin of address bits 0..3, 0 for no line.
using AddressLines = std::array<int, 4>;

struct SpiDescription
{
    std::set<std::pair<int, int>> nodes; // (bus, chip select) of nodes with nothing wired
    std::map<int, AddressLines> addressLines;
    std::vector<Json> chips; // chips wired on their own, outside any board
};

// A GPIO controller of the kernel besides the SoC's own.
struct GpioChipDescription
{
    std::string label;
    std::optional<int> base; // kernel number of its line 0 (sysfs)
    int ngpio = 0;
    std::optional<int> chip;        // N of /dev/gpiochipN; by default the next free one
    std::vector<std::string> names; // line names, "" for unnamed lines
};

// The kernel's sysfs GPIO interface (/sys/class/gpio).
struct GpioSysfsDescription
{
    bool present = true;
    // Kernel number of the SoC's GPIO 0: 0 before Linux 6.6 on a Pi 1 to 4, 512 from it
    // on; by default 0 there, and 571 on a Pi 5 (as Linux 6.6 numbers RP1's lines).
    std::optional<int> base;
};

// A square wave that drives an input pin from outside.
struct GpioSignalDescription
{
    int pin = 0;
    int64_t periodUs = 0;
};

// The GPIO character device: N of the SoC controller's /dev/gpiochipN.
struct GpioChardevDescription
{
    int chip = 0;
};

struct Scenario
{
    PiDescription pi;
    std::vector<I2cAdapterDescription> adapters;
    SpiDescription spi;
    std::map<int, bool> gpioInputs; // initial levels of input pins
    std::vector<GpioSignalDescription> gpioSignals;
    GpioSysfsDescription gpioSysfs;
    GpioChardevDescription gpioChardev;
    // The further controllers: "gpio_controllers", and "gpio_sysfs"'s "chips".
    std::vector<GpioChipDescription> gpioControllers;
    std::vector<Json> boards;
    Json serialPorts = Json::array(); // read by SerialPorts
    Json canBuses = Json::array();    // read by CanNetwork
};

// Reads a scenario from JSON text; throws SimError saying what is wrong.
Scenario parseScenario(const std::string& text);

// The SoC that a revision code names (new-style codes carry it in bits 12..15;
// old-style codes are all BCM2835 boards).
Soc socOfRevision(uint32_t revision);
const char* socName(Soc soc);
} // namespace orvelsim
