/**
 * @file OrvelSys.h
 * Deadline helpers on the monotonic clock, for board sequences that poll a
 * board until it is done or a time limit has passed.
 */
#ifndef ORVEL_SYS_H
#define ORVEL_SYS_H

#include <time.h>

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Sets a deadline: reads CLOCK_MONOTONIC into *pTimespec and adds timeoutMs, with the
 * nanoseconds carried into the seconds.
 * @param timeoutMs the time from now to the deadline in milliseconds (non-negative)
 * @param pTimespec receives the deadline
 * @return 0, or the errno of a failed clock read (*pTimespec is then zeroed) */
int_t OrvelSysRtcCalculateTimeout(int32_t timeoutMs, struct timespec* pTimespec);

/** Checks a deadline set by OrvelSysRtcCalculateTimeout().
 * @param pTimespec the deadline
 * @return 62 (ETIME) when the monotonic clock is strictly later than *pTimespec, 0 while
 *         it is not, or the errno of a failed clock read */
int_t OrvelSysRtcCheckTimeout(const struct timespec* pTimespec);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SYS_H */
