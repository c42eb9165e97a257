// The monotonic clock the program sees: the real one, or held at a set time, or a
// simulated one that moves only by the program's own sleeps, or failing for a number of
// reads. Lock-free apart from a spin flag that guards no allocation, because sanitizer
// runtimes read this clock from inside their allocator while they hold its lock: taking
// the simulator's lock there could deadlock.
//
// A held clock stands still while the program really sleeps. A simulated clock takes
// every sleep of the program: the sleep returns at once and the clock moves on by the
// time asked, so that polls and settling delays are counted exactly and take no time.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace orvelsim::simclock
{
// Set while the clock is held or simulated or has a fault armed: when it is not, a read
// goes straight on to the system, without the spin flag.
inline std::atomic<bool> gOverridden{false};
inline bool overridden()
{
    return gOverridden.load(std::memory_order_acquire);
}

void freeze(int64_t seconds, long nanoseconds);
// Starts the simulated clock at the given time.
void simulate(int64_t seconds, long nanoseconds);
void release();
// The next `times` reads (-1: all) after `skip` fail with `error`.
void armFault(int error, int times, int skip);
void clearFault();
// No clock held or simulated, no fault; the boards' time starts at zero again, for the
// next simulated Pi.
void reset();

// What a read of CLOCK_MONOTONIC gives: -1 when it passes to the system; 0 with *pTime
// set when the clock is held; otherwise the errno to fail with.
int answer(struct timespec* pTime);

// A sleep of the program for `durationNs`, or (untilFlg) until the monotonic time
// `durationNs`: true when the simulated clock took it, false when the program sleeps.
bool sleep(int64_t durationNs, bool untilFlg = false);

// The program's monotonic time in nanoseconds as it reads it, held or simulated or
// real, with no fault: the time stamp of the transaction log.
int64_t programNowNs();
// The time the boards' own timers run on, from zero at the simulated Pi's power-on: it
// moves with the simulated clock while there is one, else with the real monotonic clock
// (which runs on while a test holds the program's clock), and goes on unbroken when the
// program's clock is set, simulated or released: setting the program's clock moves no
// board's timer.
int64_t modelNowNs();
// The real monotonic time at which the boards' time reaches `modelNs`, while they run on
// the real clock.
int64_t modelToRealNs(int64_t modelNs);
// Whether the simulated clock runs: the boards' time then moves only by the program's
// sleeps.
bool simulated();
// The real monotonic clock, whatever the program's clock does.
int64_t realNowNs();
} // namespace orvelsim::simclock
