// This process's calls on the shared Pi, when its environment names one.
#pragma once

#include "../../interpose/ProgramCalls.hpp"

namespace orvelsim::shared
{
// Connects to the shared Pi that ORVELSIM_SHARED names, takes the descriptors this process
// inherited of it for its own, and makes it the Pi its calls reach: false when no shared
// Pi is named (the process keeps a simulated Pi of its own).
bool connectToSharedPi();
ProgramCalls& sharedCalls();
} // namespace orvelsim::shared
