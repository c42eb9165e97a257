// What every interposed libc entry point does first: decide whether the call is the
// simulator's, and hand a simulated result back the way libc does.
#pragma once

#include "Simulator.hpp"

#include <cerrno>
#include <optional>

namespace orvelsim
{
// A call worth looking at: a simulation runs and the caller is not the simulator.
inline bool simulating()
{
    return Simulator::active() && !Simulator::inside();
}

// A call on `fd` worth looking at: a simulation runs, the descriptor may be one of its
// nodes, and the caller is not the simulator. The thread's own flag is read last, so that
// a call on any other descriptor is decided by two atomic loads.
inline bool simulatingOn(int fd)
{
    return Simulator::active() && Simulator::instance().mayTrack(fd) && !Simulator::inside();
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

// Runs `operation` on a simulated descriptor, under the simulator's lock; empty when `fd`
// is not one, or when the simulator lets the call go on to the real descriptor (then
// made without its lock).
template <typename Operation> std::optional<long> onDescriptor(int fd, Operation&& operation)
{
    if (!simulatingOn(fd))
    {
        return std::nullopt;
    }
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    if (simulation == nullptr || !simulation->tracks(fd))
    {
        return std::nullopt;
    }
    const std::optional<long> answer = operation(*simulation, call.simulator());
    return answer ? std::optional<long>(finish(*answer)) : std::nullopt;
}
} // namespace orvelsim
