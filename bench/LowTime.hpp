// The time a job takes when nothing else gets in its way. On a machine that other programs
// share, a benchmark's average carries their preemptions and cache disturbances, which
// are larger than the differences it is after; the low end of many short timed samples
// does not. Each sample is timed with the CPU's time-stamp counter (constant and invariant
// on the machines this runs on), less what timing an empty sample gives.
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

// One timed sample: `batch` runs of `job` back to back, in ticks.
template <typename Job> uint64_t ticksOf(Job& job, size_t batch)
{
    _mm_lfence();
    const uint64_t start = __rdtsc();
    _mm_lfence();
    for (size_t run = 0; run < batch; ++run)
    {
        job();
    }
    _mm_lfence();
    const uint64_t end = __rdtsc();
    _mm_lfence();
    return end - start;
}

// The 5th percentile of `samples` timed samples of `batch` runs each, in ticks.
template <typename Job> double lowTicks(Job& job, size_t samples, size_t batch)
{
    std::vector<uint64_t> ticks(samples);
    for (uint64_t& t : ticks)
    {
        t = ticksOf(job, batch);
    }
    auto low = ticks.begin() + static_cast<long>(samples / 20);
    std::nth_element(ticks.begin(), low, ticks.end());
    return static_cast<double>(*low);
}
} // namespace lowtime

// The low end of a run of `job` in nanoseconds, over as many samples as fit in about
// `budgetNs` (at least 100), timing overhead taken off. The time-stamp counter of some
// machines steps by tens of ticks (10 ns on the virtual machines this runs on), so a job
// shorter than a microsecond is timed in batches of runs that last about one.
template <typename Job> double lowNs(Job&& job, double budgetNs = 5e7)
{
    constexpr double kSampleNs = 1000;
    const double once = static_cast<double>(lowtime::ticksOf(job, 1)) / lowtime::ticksPerNs();
    const auto batch = static_cast<size_t>(std::clamp(kSampleNs / std::max(once, 1.0), 1.0, 1e3));
    const double sampleNs = once * static_cast<double>(batch);
    const auto samples =
        static_cast<size_t>(std::clamp(budgetNs / std::max(sampleNs, 1.0), 100.0, 1e6));
    const auto nothing = [] {
    };
    const double overhead = lowtime::lowTicks(nothing, 1000, batch);
    const double ticks = std::max(0.0, lowtime::lowTicks(job, samples, batch) - overhead);
    return ticks / static_cast<double>(batch) / lowtime::ticksPerNs();
}
} // namespace orvelbench
