#include "SimClock.hpp"

#include "../RealCalls.hpp"

#include <algorithm>
#include <atomic>

namespace orvelsim::simclock
{
namespace
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// The boards count whole microseconds: as the simulated clock starts, their time moves on
// to the next whole one, so that from there sleeps of whole microseconds keep it whole and
// a sleep of exactly a board's delay reaches it exactly, with no rounding of the boards'
// floating-point arithmetic in between.
constexpr int64_t kModelTickNs = 1000;

std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
int64_t gFrozenNs = -1;
bool gSimulated = false; // gFrozenNs moves by the program's sleeps
// The boards' time less the clock it runs on now (the real one, or the simulated one).
// The boards' time starts at zero as the simulated Pi powers on, and is set again at every
// change of that clock so that it goes on from where it was: a test that sets the
// program's clock to some time moves none of the boards' timers, and nothing the boards
// do depends on how long the host has been up.
int64_t gModelOffsetNs = 0;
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

// The boards' time, from the real monotonic time read before the guard was taken.
int64_t modelNowLocked(int64_t realNs)
{
    return (gSimulated ? gFrozenNs : realNs) + gModelOffsetNs;
}

// `ns` rounded up to a whole number of the boards' ticks.
int64_t wholeTicksUp(int64_t ns)
{
    const int64_t ticks = ns / kModelTickNs + (ns % kModelTickNs > 0 ? 1 : 0);
    return ticks * kModelTickNs;
}

// Makes the program's clock held or simulated at `programNs` (-1: the real clock), with
// the boards' time going on unbroken on the clock they run on from now (onto the
// simulated clock, moved on by less than a tick to a whole one).
void setClock(int64_t programNs, bool simulatedFlg)
{
    const int64_t realNs = realNowNs(); // outside the spin flag, as every real read
    Guard guard;
    const int64_t modelNs = modelNowLocked(realNs);
    gFrozenNs = programNs;
    gSimulated = simulatedFlg;
    gModelOffsetNs = gSimulated ? wholeTicksUp(modelNs) - gFrozenNs : modelNs - realNs;
}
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
    setClock(seconds * kNanosecondsPerSecond + nanoseconds, false);
}

void simulate(int64_t seconds, long nanoseconds)
{
    setClock(seconds * kNanosecondsPerSecond + nanoseconds, true);
}

void release()
{
    setClock(-1, false);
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
    const int64_t realNs = realNowNs();
    Guard guard;
    gFrozenNs = -1;
    gSimulated = false;
    gFaultErrno = 0;
    gFaultTimes = 0;
    gModelOffsetNs = -realNs; // the next Pi's boards start their time at zero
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
    const int64_t realNs = realNowNs();
    Guard guard;
    return modelNowLocked(realNs);
}

int64_t modelToRealNs(int64_t modelNs)
{
    Guard guard;
    return modelNs - gModelOffsetNs;
}

bool simulated()
{
    Guard guard;
    return gSimulated;
}
} // namespace orvelsim::simclock
