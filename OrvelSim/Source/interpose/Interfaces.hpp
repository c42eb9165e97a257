// The simulated Pi's CAN interfaces as every socket and glibc's interface calls see them.
#pragma once

#include <optional>

namespace orvelsim
{
// SIOCGIFINDEX or SIOCGIFNAME on the program's ifreq at `argument`, when it names a
// simulated CAN interface (0 or a negated errno); nothing for the real system to answer.
std::optional<long> interfaceRequest(unsigned long request, void* argument);
} // namespace orvelsim
