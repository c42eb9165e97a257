/*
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

/* Reads CLOCK_MONOTONIC into *pTimespec and adds timeoutMs (non-negative).
 * Returns 0, or the errno of a failed clock read (then *pTimespec is zeroed). */
int_t OrvelSysRtcCalculateTimeout(int32_t timeoutMs, struct timespec* pTimespec);

/* Returns 62 (ETIME) when the monotonic clock is strictly later than *pTimespec,
 * 0 otherwise, or the errno of a failed clock read. */
int_t OrvelSysRtcCheckTimeout(const struct timespec* pTimespec);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SYS_H */
