// The simulator of this process: at most one running simulation, the lock that every
// simulated call and control call takes, the transaction log and the armed faults.
#pragma once

#include "FaultTable.hpp"
#include "Inside.hpp"
#include "Simulation.hpp"
#include "TransactionLog.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace orvelsim
{
class Simulator
{
  public:
    // The one simulator of the process; it is never destroyed, so calls made while the
    // process exits still find it.
    static Simulator& instance();

    // Whether a simulation runs. Answered without constructing the simulator, because the
    // sanitizer runtimes read the clock from inside their allocator before main().
    static bool active();
    // True on a thread that is inside the simulator: its own libc calls pass through.
    static bool inside() { return insideFlag(); }

    // Starts a scenario (text or file path), stopping any running one. Throws SimError.
    void start(const std::string& scenario);
    void stop();
    void startFromEnvironment();

    // Whether `fd` may be a simulated descriptor; false is certain, true is checked under
    // the lock. Lets the program's ordinary reads and writes pass without locking.
    bool mayTrack(int fd) const;

    // Holds off the thread's cancellation while it is inside the simulator: a program's
    // threads are cancelled at their blocking calls (the GPIO interrupt dispatcher is),
    // and never while a simulated call is half done.
    class NoCancel
    {
      public:
        NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &mWas); }
        ~NoCancel()
        {
            int ignored;
            pthread_setcancelstate(mWas, &ignored);
        }
        NoCancel(const NoCancel&) = delete;
        NoCancel& operator=(const NoCancel&) = delete;

      private:
        int mWas = PTHREAD_CANCEL_ENABLE;
    };

    // Holds the lock (and marks the thread as inside) for one simulated or control call.
    class Call
    {
      public:
        Call();
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        Simulation* simulation() const { return mSimulator.mSimulation.get(); }
        Simulator& simulator() const { return mSimulator; }

      private:
        Simulator& mSimulator;
        NoCancel mNoCancel;
        std::lock_guard<std::mutex> mGuard;
        InsideScope mInside;
    };

    TransactionLog& log() { return mLog; }
    void setLogLimit(size_t limit);
    FaultTable& faults() { return mFaults; }
    void noteTracked(int fd, bool tracked);
    std::string& lastError() { return mLastError; }

  private:
    Simulator() = default;

    static constexpr int kTrackedWords = 64; // descriptors below 4096 in the bit set

    std::mutex mMutex;
    std::unique_ptr<Simulation> mSimulation;
    TransactionLog mLog;
    FaultTable mFaults;
    std::string mLastError;
    bool mLogLimitChosen = false; // by the environment at the first start, or by a test
    std::atomic<uint64_t> mTracked[kTrackedWords]{};
    std::atomic<bool> mTrackedHigh{false};
};
} // namespace orvelsim
