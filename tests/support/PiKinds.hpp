// The simulated Pis that every test of GPIO lines runs on, one list for all of them: a Pi 4
// whose kernel numbers the SoC's lines from 512 in sysfs, a Pi 5 (its header pins behind
// RP1, sysfs from 571), and a Pi 4 whose kernel has no sysfs GPIO at all (interrupts
// through the GPIO character device). A parametrised fixture walks them with
// INSTANTIATE_TEST_SUITE_P(Pis, Fixture, kPis, PiName).
#pragma once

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
} // namespace orveltest
