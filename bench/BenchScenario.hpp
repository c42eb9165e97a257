// The simulated Pi the benchmarks run on: the default stack of boards.
#pragma once

#include "OrvelSim.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvelbench
{
// Runs the default scenario for as long as it lives; on the simulated clock when asked,
// so that sleeps cost no time and a board's conversions are exactly as far apart as the
// program sleeps.
class DefaultStack
{
  public:
    explicit DefaultStack(bool simulatedClock = false)
    {
        const std::string scenario = ORVEL_SOURCE_DIR "/OrvelSim/scenarios/default.json";
        if (OrvelSimStart(scenario.c_str()) != 0 ||
            (simulatedClock && OrvelSimClockSimulate(1000, 0) != 0))
        {
            std::fprintf(stderr, "cannot start %s: %s\n", scenario.c_str(), OrvelSimLastError());
            std::abort();
        }
    }
    ~DefaultStack() { OrvelSimStop(); }
    DefaultStack(const DefaultStack&) = delete;
    DefaultStack& operator=(const DefaultStack&) = delete;
};
} // namespace orvelbench
