// The simulator of this process: at most one running simulation, the lock that every
// simulated call and control call takes, the transaction log and the armed faults.
//
// Per process (the default) the simulation's descriptors go to the program of this
// process. The shared Pi's server runs the same simulator and hands them to the programs
// of the processes it serves (handOutThrough).
//
// The two ways to run it. Per process, each program powers up its own Pi: calls on
// ordinary descriptors cost two atomic loads (gReach, then the descriptor's entry) and a
// simulated transfer about a plain ioctl; nothing outlives the process, which is what
// tests want. The shared Pi (shared/) is one Pi for many processes: orvelsimd runs one
// Simulation behind a UNIX socket in a directory only the user can enter and checks each
// peer's credentials; a process whose environment names it (ORVELSIM_SHARED) sets gReach
// to Shared, and its ProgramCalls (shared/client/SharedCalls) send every simulated call
// there, one connection per thread, instead of running a simulation here. Arguments that
// point into the program's memory are gathered by one table of the requests
// (shared/IoctlLayout) and sent by value, so the server never reaches a client's memory;
// the server makes the real kernel objects a program holds (socket-pair ends, pipes, pty
// slaves, eventfds) and hands them over with SCM_RIGHTS, so that blocking, poll, time-outs
// and O_NONBLOCK stay the kernel's, and it keeps their peer ends to see the last close
// in every process (shared/server/ServedFiles). Register pages are the server's memory
// file mapped by each client, with trapped stores forwarded. Files are kept by id in a
// map, so a call costs the same on a stack of 48 boards as on one of 8. A call on the
// shared Pi costs a round trip to the server: the mode for programs that work side by
// side, not for tests.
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
// Which simulated Pi the program's calls reach: none (every call passes through), the
// simulation of this process, or the shared Pi. One atomic load decides it, constant-
// initialised for the calls that come before any constructor of this library has run.
enum class Reach : uint8_t
{
    None,
    Process,
    Shared
};
inline std::atomic<Reach> gReach{Reach::None};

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
    // A call about `path` (the program's pointer) passes through, no simulation running:
    // the first that names a node a simulated Pi would answer, in a program that has the
    // simulator preloaded but no scenario, says once on standard error how to give one.
    static void noteUnsimulated(const char* path);

    // The descriptors of the simulations started from now on go through `handOut`.
    void handOutThrough(HandOut& handOut) { mHandOut = &handOut; }

    // fork() in the program: the lock is held across it, so that the child's copy of the
    // simulation is whole; the child then restarts the simulation's threads, which do not
    // come along (see Simulation::restartAfterFork).
    void prepareFork();
    void afterForkInParent();
    void afterForkInChild();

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

    // The running simulation, for code that the simulation itself calls (the lock held).
    Simulation* runningWhileLocked() const { return mSimulation.get(); }

    TransactionLog& log() { return mLog; }
    void setLogLimit(size_t limit);
    FaultTable& faults() { return mFaults; }
    std::string& lastError() { return mLastError; }

  private:
    Simulator();

    std::mutex mMutex;
    std::unique_ptr<Simulation> mSimulation;
    TransactionLog mLog;
    FaultTable mFaults;
    std::string mLastError;
    bool mLogLimitChosen = false; // by the environment at the first start, or by a test
    HandOut* mHandOut;
};
} // namespace orvelsim
