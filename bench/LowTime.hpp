// The time a job takes when nothing else gets in its way. On a machine that other programs
// share, a benchmark's average carries their preemptions and cache disturbances, which
// are larger than the differences it is after; the low end of many single timed runs
// does not. Each run is timed with the CPU's time-stamp counter (constant and invariant
// on the machines this runs on), less what timing an empty run gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>
#include <x86intrin.h>

namespace orvelbench
{
namespace lowtime
{
// Time-stamp counts per nanosecond, measured once against CLOCK_MONOTONIC_RAW (which no
// simulated clock touches).
inline double ticksPerNs()
{
    static const double rate = [] {
        const auto nowNs = [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC_RAW, &now);
            return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
        };
        const double startNs = nowNs();
        const uint64_t startTicks = __rdtsc();
        while (nowNs() - startNs < 20e6)
        {
        }
        return static_cast<double>(__rdtsc() - startTicks) / (nowNs() - startNs);
    }();
    return rate;
}

template <typename Job> uint64_t ticksOf(Job& job)
{
    _mm_lfence();
    const uint64_t start = __rdtsc();
    _mm_lfence();
    job();
    _mm_lfence();
    const uint64_t end = __rdtsc();
    _mm_lfence();
    return end - start;
}

// The 5th percentile of `runs` timed runs, in ticks.
template <typename Job> double lowTicks(Job& job, size_t runs)
{
    std::vector<uint64_t> ticks(runs);
    for (uint64_t& t : ticks)
    {
        t = ticksOf(job);
    }
    auto low = ticks.begin() + static_cast<long>(runs / 20);
    std::nth_element(ticks.begin(), low, ticks.end());
    return static_cast<double>(*low);
}
} // namespace lowtime

// The low end of a run of `job` in nanoseconds, over as many runs as fit in about
// `budgetNs` (at least 100), timing overhead taken off.
template <typename Job> double lowNs(Job&& job, double budgetNs = 5e7)
{
    const double once = static_cast<double>(lowtime::ticksOf(job)) / lowtime::ticksPerNs();
    const auto runs = static_cast<size_t>(std::clamp(budgetNs / std::max(once, 1.0), 100.0, 1e6));
    const auto nothing = [] {
    };
    const double overhead = lowtime::lowTicks(nothing, 1000);
    return std::max(0.0, lowtime::lowTicks(job, runs) - overhead) / lowtime::ticksPerNs();
}
} // namespace orvelbench
