// What every interposed libc entry point does first: decide whether the call is the
// simulated Pi's, and hand a simulated result back the way libc does.
#pragma once

#include "../ProgramDescriptors.hpp"
#include "../Simulator.hpp"
#include "ProgramCalls.hpp"

#include <cerrno>
#include <optional>

namespace orvelsim
{
// A call worth looking at: the program is on a simulated Pi and the caller is not the
// simulator.
inline bool simulating()
{
    return gReach.load(std::memory_order_acquire) != Reach::None && !Simulator::inside();
}

// A call on `fd` worth looking at: the program is on a simulated Pi, the descriptor may be
// one of its files, and the caller is not the simulator. The thread's own flag is read
// last, so that a call on any other descriptor is decided by two atomic loads.
inline bool simulatingOn(int fd)
{
    return gReach.load(std::memory_order_acquire) != Reach::None &&
           ProgramDescriptors::mayTrack(fd) && !Simulator::inside();
}

// The libc convention for a simulated result: -1 with errno, else the value.
inline long finish(long result)
{
    if (result < 0)
    {
        errno = static_cast<int>(-result);
        return -1;
    }
    return result;
}

// A simulated answer in the libc convention, or nothing for a call to pass on.
inline std::optional<long> finished(const std::optional<long>& answer)
{
    return answer ? std::optional<long>(finish(*answer)) : std::nullopt;
}
} // namespace orvelsim
