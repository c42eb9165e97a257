// What tells the gateway's threads to stop: raised once (from a signal handler too, for
// SIGTERM), waited for by every thread between its jobs.
#pragma once

#include <chrono>

namespace orvel::gateway
{
class StopSignal
{
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Async-signal-safe: a write to a pipe.
    void raise() const;
    bool raised() const;
    // Takes the signal back, for the next wait.
    void clear() const;
    // Waits up to `time` for the signal; true once it is raised.
    bool waitFor(std::chrono::nanoseconds time) const;
    // A descriptor that polls readable once the signal is raised.
    int descriptor() const { return mPipe[0]; }

  private:
    int mPipe[2];
};
} // namespace orvel::gateway
