// The LOGIC16-24V and ETH-POWER boards as the default stack describes them, for the tests
// of every layer. `extra` adds members to a description.
#pragma once

#include "SimTest.hpp"

#include <string>

namespace orveltest
{
inline std::string withExtra(const std::string& members, const std::string& extra)
{
    return members + (extra.empty() ? "" : ", " + extra);
}

// Inputs 0x3C5A, the expanders on /dev/spidev0.2, the IRQ line on GPIO 25.
inline std::string logic16Json(int address, const std::string& extra = "")
{
    return boardJson("LOGIC16-24V", address, 1,
                     withExtra(R"("inputs": "0x3C5A", "irq_pin": 25,
                                  "chips": {"expanders": {"bus": 0, "cs": 2}})",
                               extra));
}

// Measurements of a running supply; its signals on GPIO 4 (V1 present), 22 (power on/off),
// 26 (watchdog feed), 27 (watchdog signal), 14 (CPU fan) and 15 (power off).
inline std::string ethPowerJson(int address, const std::string& extra = "")
{
    return boardJson("ETH-POWER", address, 1,
                     withExtra(R"("measurements": {"v1.volts": 48.2, "v2.volts": 12.0,
                                                   "vp.volts": 47.9, "5v.volts": 5.08,
                                                   "5i.amps": 1.35, "temperature.degc": 38.5},
                                  "gpio": [4, 22, 26, 27, 14, 15])",
                               extra));
}
} // namespace orveltest
