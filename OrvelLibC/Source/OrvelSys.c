/*
 * Timeouts are absolute CLOCK_MONOTONIC deadlines, computed once and then polled against the
 * current time, so wall-clock changes do not disturb them.
 */
#include "OrvelSys.h"

#include <errno.h>
#include <string.h>

#define NSEC_PER_SEC  1000000000L
#define NSEC_PER_MSEC 1000000L

int_t OrvelSysRtcCalculateTimeout(int32_t timeoutMs, struct timespec* pTimespec)
{
    if (clock_gettime(CLOCK_MONOTONIC, pTimespec) != 0)
    {
        int_t error = errno;
        memset(pTimespec, 0, sizeof(*pTimespec));
        return error;
    }
    pTimespec->tv_sec += timeoutMs / 1000;
    pTimespec->tv_nsec += (long)(timeoutMs % 1000) * NSEC_PER_MSEC;
    /* One carry is enough for non-negative timeouts: 2500 ms added to 700000000 ns gives
       1200000000, stored as 200000000 with an extra second. */
    if (pTimespec->tv_nsec > NSEC_PER_SEC - 1)
    {
        pTimespec->tv_nsec -= NSEC_PER_SEC;
        pTimespec->tv_sec += 1;
    }
    return 0;
}

int_t OrvelSysRtcCheckTimeout(const struct timespec* pTimespec)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    {
        return errno;
    }
    /* Strictly later: a time equal to the deadline still returns 0. */
    if (now.tv_sec > pTimespec->tv_sec ||
        (now.tv_sec == pTimespec->tv_sec && now.tv_nsec > pTimespec->tv_nsec))
    {
        return ETIME;
    }
    return 0;
}
