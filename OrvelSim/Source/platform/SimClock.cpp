/*
 * Keeps one process-wide clock state (a held time, whether sleeps move it, and an armed fault) and
 * answers the program's clock reads and sleeps from it. Functions that touch this state hold the
 * spin flag through Guard, whose destructor also refreshes the value overridden() reads. The real
 * clock is read after the flag has been let go.
 */
#include "SimClock.hpp"

#include "../RealCalls.hpp"

#include <algorithm>
#include <atomic>

namespace orvelsim::simclock
{
namespace
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
// Negative means that no time is held; 0 is a valid held time.
int64_t gFrozenNs = -1;
bool gSimulated = false; // gFrozenNs moves by the program's sleeps
int gFaultErrno = 0;
// Counts down as reads fail; a negative count is left alone, so reads go on failing until it is
// cleared.
int gFaultTimes = 0;
int gFaultSkip = 0;

// Holds the spin flag; what the holder changed is published to overridden() as it lets go.
class Guard
{
  public:
    Guard()
    {
        while (gBusy.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~Guard()
    {
        // Stored before the spin flag is cleared, so an older result cannot overwrite that of a
        // later holder.
        gOverridden.store(gFrozenNs >= 0 || (gFaultErrno != 0 && gFaultTimes != 0),
                          std::memory_order_release);
        gBusy.clear(std::memory_order_release);
    }
};

} // namespace

// Read outside the spin flag: the first call resolves the next definition.
int64_t realNowNs()
{
    struct timespec now;
    real::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

void freeze(int64_t seconds, long nanoseconds)
{
    Guard guard;
    gFrozenNs = seconds * kNanosecondsPerSecond + nanoseconds;
    gSimulated = false;
}

void simulate(int64_t seconds, long nanoseconds)
{
    Guard guard;
    gFrozenNs = seconds * kNanosecondsPerSecond + nanoseconds;
    gSimulated = true;
}

void release()
{
    Guard guard;
    gFrozenNs = -1;
    gSimulated = false;
}

void armFault(int error, int times, int skip)
{
    Guard guard;
    gFaultErrno = error;
    gFaultTimes = times;
    gFaultSkip = skip;
}

void clearFault()
{
    Guard guard;
    gFaultErrno = 0;
    gFaultTimes = 0;
}

void reset()
{
    Guard guard;
    gFrozenNs = -1;
    gSimulated = false;
    gFaultErrno = 0;
    gFaultTimes = 0;
}

int answer(struct timespec* pTime)
{
    Guard guard;
    if (gFaultErrno != 0 && gFaultTimes != 0)
    {
        if (gFaultSkip > 0)
        {
            // With skip 1 and times 2, the first read passes, the second and third fail, and the
            // fourth passes.
            --gFaultSkip;
        }
        else
        {
            if (gFaultTimes > 0)
            {
                --gFaultTimes;
            }
            return gFaultErrno;
        }
    }
    if (gFrozenNs < 0)
    {
        return -1;
    }
    pTime->tv_sec = static_cast<time_t>(gFrozenNs / kNanosecondsPerSecond);
    pTime->tv_nsec = static_cast<long>(gFrozenNs % kNanosecondsPerSecond);
    return 0;
}

bool sleep(int64_t durationNs, bool untilFlg)
{
    Guard guard;
    if (!gSimulated)
    {
        return false;
    }
    if (untilFlg)
    {
        // A deadline already past leaves the clock where it is, so it does not run backwards.
        gFrozenNs = std::max(gFrozenNs, durationNs);
    }
    else if (durationNs > 0)
    {
        gFrozenNs += durationNs;
    }
    return true;
}

int64_t programNowNs()
{
    {
        // The inner block lets go of the spin flag before realNowNs() runs.
        Guard guard;
        if (gFrozenNs >= 0)
        {
            return gFrozenNs;
        }
    }
    return realNowNs();
}

int64_t modelNowNs()
{
    {
        Guard guard;
        if (gSimulated)
        {
            return gFrozenNs;
        }
    }
    return realNowNs();
}

bool simulated()
{
    Guard guard;
    return gSimulated;
}
} // namespace orvelsim::simclock
