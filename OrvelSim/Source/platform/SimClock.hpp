// The monotonic clock the program sees: the real one, or held at a set time, or failing
// for a number of reads. Lock-free apart from a spin flag that guards no allocation,
// because sanitizer runtimes read this clock from inside their allocator while they hold
// its lock: taking the simulator's lock there could deadlock.
#pragma once

#include <cstdint>
#include <ctime>

namespace orvelsim::simclock
{
void freeze(int64_t seconds, long nanoseconds);
void release();
// The next `times` reads (-1: all) after `skip` fail with `error`.
void armFault(int error, int times, int skip);
void clearFault();
void reset();

// What a read of CLOCK_MONOTONIC gives: -1 when it passes to the system; 0 with *pTime
// set when the clock is held; otherwise the errno to fail with.
int answer(struct timespec* pTime);
} // namespace orvelsim::simclock
