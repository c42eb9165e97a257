// The program's calls on the simulation of this process, each under the simulator's lock.
#pragma once

#include "ProgramCalls.hpp"

namespace orvelsim
{
ProgramCalls& localCalls();
} // namespace orvelsim
