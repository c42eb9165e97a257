// The time a job takes when nothing else gets in its way. On a machine that other programs
// share, a benchmark's average carries their preemptions and cache disturbances, which
// are larger than the differences it is after; the low end of many short timed samples
// does not. Each sample is timed with the CPU's time-stamp counter (constant and invariant
// on the machines this runs on), less what timing an empty sample gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>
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

// The 5th percentile of the samples.
inline double low(std::vector<uint64_t>& ticks)
{
    auto at = ticks.begin() + static_cast<long>(ticks.size() / 20);
    std::nth_element(ticks.begin(), at, ticks.end());
    return static_cast<double>(*at);
}

// How the jobs are sampled: the time-stamp counter of some machines steps by tens of ticks
// (10 ns on the virtual machines this runs on), so jobs shorter than a microsecond are
// timed in batches of runs that last about one; as many samples as fit in about
// `budgetNs`, at least 100.
struct Plan
{
    size_t batch;
    size_t samples;
};

template <typename Job> Plan planFor(Job& job, double budgetNs)
{
    constexpr double kSampleNs = 1000;
    const double once = static_cast<double>(ticksOf(job, 1)) / ticksPerNs();
    const auto batch = static_cast<size_t>(std::clamp(kSampleNs / std::max(once, 1.0), 1.0, 1e3));
    const double sampleNs = once * static_cast<double>(batch);
    return {batch, static_cast<size_t>(std::clamp(budgetNs / std::max(sampleNs, 1.0), 100.0, 1e6))};
}

// A run's share of the low end of `ticks`, timing overhead taken off, in nanoseconds.
inline double runNs(std::vector<uint64_t>& ticks, const Plan& plan)
{
    const auto nothing = [] {
    };
    std::vector<uint64_t> empty(1000);
    for (uint64_t& t : empty)
    {
        t = ticksOf(nothing, plan.batch);
    }
    return std::max(0.0, low(ticks) - low(empty)) / static_cast<double>(plan.batch) / ticksPerNs();
}
} // namespace lowtime

// The low end of a run of `job` in nanoseconds.
template <typename Job> double lowNs(Job&& job, double budgetNs = 5e7)
{
    const lowtime::Plan plan = lowtime::planFor(job, budgetNs);
    std::vector<uint64_t> ticks(plan.samples);
    for (uint64_t& t : ticks)
    {
        t = lowtime::ticksOf(job, plan.batch);
    }
    return lowtime::runNs(ticks, plan);
}

// The low ends of two jobs' runs, their samples taken in turns so that both see the
// machine alike: a comparison that the machine's drift between benchmarks does not blur.
template <typename First, typename Second>
std::pair<double, double> lowNsInTurns(First&& first, Second&& second, double budgetNs = 5e7)
{
    const lowtime::Plan plan = lowtime::planFor(second, budgetNs / 2);
    std::vector<uint64_t> firstTicks(plan.samples);
    std::vector<uint64_t> secondTicks(plan.samples);
    for (size_t i = 0; i < plan.samples; ++i)
    {
        firstTicks[i] = lowtime::ticksOf(first, plan.batch);
        secondTicks[i] = lowtime::ticksOf(second, plan.batch);
    }
    return {lowtime::runNs(firstTicks, plan), lowtime::runNs(secondTicks, plan)};
}
} // namespace orvelbench
