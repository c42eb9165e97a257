#include "SimClock.hpp"

#include <atomic>

namespace orvelsim::simclock
{
namespace
{
constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
int64_t gFrozenNs = -1;
int gFaultErrno = 0;
int gFaultTimes = 0;
int gFaultSkip = 0;

class Guard
{
  public:
    Guard()
    {
        while (gBusy.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~Guard() { gBusy.clear(std::memory_order_release); }
};
} // namespace

void freeze(int64_t seconds, long nanoseconds)
{
    Guard guard;
    gFrozenNs = seconds * kNanosecondsPerSecond + nanoseconds;
}

void release()
{
    Guard guard;
    gFrozenNs = -1;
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
} // namespace orvelsim::simclock
