// The simulated Pis that every test of GPIO lines runs on, one list for all of them: a Pi 4
// whose kernel numbers the SoC's lines from 512 in sysfs, a Pi 5 (its header pins behind
// RP1, sysfs from 571), and a Pi 4 whose kernel has no sysfs GPIO at all (interrupts
// through the GPIO character device). A parametrised fixture walks them with
// INSTANTIATE_TEST_SUITE_P(Pis, Fixture, kPis, PiName). Below, what a test sees of a pin in
// either register layout.
#pragma once

#include "SimTest.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orveltest
{
struct PiKind
{
    const char* name;     // in the test's name
    const char* revision; // the revision code /proc/cpuinfo shows
    int model;            // the model code the revision decodes to
    int sysfsBase;        // the sysfs number of the SoC's line 0; -1: no sysfs GPIO
    bool rp1;             // the GPIO registers are RP1's window

    bool sysfs() const { return sysfsBase >= 0; }
    // The scenario's member that says how the kernel offers sysfs GPIO.
    std::string kernel() const
    {
        return sysfs() ? R"("gpio_sysfs": {"base": )" + std::to_string(sysfsBase) + "}"
                       : R"("gpio_sysfs": null)";
    }
};

inline void PrintTo(const PiKind& pi, std::ostream* pOut)
{
    *pOut << pi.name;
}

inline const PiKind kPi4{"Pi4", "c03111", 17, 512, false};
inline const PiKind kPi5{"Pi5", "d04170", 23, 571, true};
inline const PiKind kPi4NoSysfs{"Pi4NoSysfs", "c03111", 17, -1, false};

inline const auto kPis = ::testing::Values(kPi4, kPi5, kPi4NoSysfs);

inline std::string PiName(const ::testing::TestParamInfo<PiKind>& info)
{
    return info.param.name;
}

// The scenario of that Pi with the given boards and extra top-level members (a JSON
// object body without braces, may be empty).
inline std::string piScenario(const PiKind& pi, const std::string& boards,
                              const std::string& extra = "")
{
    return std::string(R"({"pi": {"revision": ")") + pi.revision + R"("}, )" + pi.kernel() +
           R"(, "boards": [)" + boards + "]" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Pins as the package's GPIO module sets them up: an output or an input has function-select
// code 1 or 0 on a Pi 1 to 4, and on a Pi 5 RP1's FUNCSEL 5 ("GPIO") with its output
// enable set or clear; a pin nobody set up is an input (0) there, without a function
// (0x1f) on a Pi 5.
inline void ExpectOutput(const PiKind& pi, int pin)
{
    EXPECT_EQ(pi.rp1 ? 5 : 1, Mode(pin)) << "GPIO " << pin;
    int output = -1;
    EXPECT_EQ(0, OrvelSimGpioIsOutput(pin, &output));
    EXPECT_EQ(1, output) << "GPIO " << pin;
}

inline void ExpectInput(const PiKind& pi, int pin)
{
    EXPECT_EQ(pi.rp1 ? 5 : 0, Mode(pin)) << "GPIO " << pin;
    int output = -1;
    EXPECT_EQ(0, OrvelSimGpioIsOutput(pin, &output));
    EXPECT_EQ(0, output) << "GPIO " << pin;
}

inline void ExpectUntouched(const PiKind& pi, int pin)
{
    EXPECT_EQ(pi.rp1 ? 0x1f : 0, Mode(pin)) << "GPIO " << pin;
}

// Sets the output latches of the pins of `bits` high, whatever their functions, by
// writing the set register (on RP1 the SET alias of SYS_RIO0's OUT) directly.
inline void SetLatchesHigh(const PiKind& pi, uint32_t bits)
{
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", pi.rp1 ? 0x12000 : 0x1C, bits));
}

// Makes a pin an output at the given level by writing the registers directly, as another
// program on the Pi would.
inline void DriveDirectly(const PiKind& pi, int pin, int level)
{
    const uint32_t bit = 1u << pin;
    if (pi.rp1)
    {
        ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", 8u * static_cast<uint32_t>(pin) + 4u, 5));
        ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", 0x12004, bit)); // OE SET
        ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", level ? 0x12000 : 0x13000, bit));
        return;
    }
    uint32_t select = 0;
    ASSERT_EQ(0, OrvelSimRegisterRead("gpio", (pin / 10) * 4, &select));
    select = (select & ~(7u << (3 * (pin % 10)))) | (1u << (3 * (pin % 10)));
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", (pin / 10) * 4, select));
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", level ? 0x1C : 0x28, bit));
}
} // namespace orveltest
