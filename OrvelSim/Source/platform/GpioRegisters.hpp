// The SoC's GPIO pins, one model for every Pi: the level driven into each pin from
// outside, which pins drive their output latch, the levels they carry, their edges, and
// the models that listen to them. The registers through which a program reaches the pins
// are the SoC's layout (GpioLayout): the BCM2835 to BCM2711 page (BcmGpioPage) or the
// BCM2712's RP1 window (Rp1GpioWindow), held in a memory file so that every mapping of a
// block shares the same words.
//
// A pin that drives its latch carries the latch, any other pin the level driven from
// outside. The program writes the registers directly, with no system call. Where stores
// can be trapped (StoreTrap), each one reaches store() as it happens, so every write acts
// as on the SoC. Elsewhere the mapping is writable: pending trigger and alias words are
// then taken with an atomic exchange and applied at every simulated call, at every control
// call and by the pin applier every 100 µs, and two writes between two applications cannot
// be told apart.
//
// The models' timed signals (a conversion that ends, a timed sample, a watchdog) move the
// pins while the program makes no call: each model with timers tells when its next event
// falls due, and the pin applier, a thread that sleeps until the earliest of them, applies
// the pins then. While no event is pending it sleeps without a deadline.
//
// A ticker runs only when its event is due, or once after its model said that it changed.
// The boards' next events wait in a queue, asked again only of a model that changed or
// ticked, so that a call costs the same however many boards the stack holds; the
// platform's own few timers are asked at every application.
#pragma once

#include "../Connection.hpp"
#include "GpioLayout.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvelsim
{
class GpioRegisters
{
  public:
    static constexpr int kPinCount = 54;

    // `layout` holds the SoC's registers. `lock` is the simulator's lock, taken by the
    // applier.
    GpioRegisters(std::unique_ptr<GpioLayout> layout, std::mutex& lock);
    ~GpioRegisters();
    GpioRegisters(const GpioRegisters&) = delete;
    GpioRegisters& operator=(const GpioRegisters&) = delete;

    const GpioLayout& layout() const { return *mLayout; }
    // Called when the program comes to depend on the pins moving by themselves: it maps a
    // page, or waits for an edge. From then on the pin applier runs whenever a model has a
    // timed event pending, so that the models' timed signals (a ready line, a timed
    // sample) change while it makes no call. `pollStores`: the program's stores into the
    // GPIO block are not trapped, so the applier also looks at the trigger and alias
    // words every 100 µs, and runs for good.
    void startApplier(bool pollStores = false);
    // Ends the pin applier; it must not run while the simulation is torn down. Called
    // without the lock.
    void stopApplier();
    // In a forked child (lock held): the applier runs again if it ran in the parent.
    void restartAfterFork();
    // After every call of the program and every control call (lock held): the next events
    // of the timers that the call changed are asked again, since it may have started one
    // (a conversion, a watchdog), and the applier is woken when one falls due before it
    // was to wake.
    void reschedule();
    // One 32-bit store of the program into the GPIO block (lock held).
    void store(uint32_t byteOffset, uint32_t value);

    // Runs the tickers that are due and applies pending register writes and function
    // changes to the pin levels (lock held). A call made from inside an application (by a
    // ticker or a listener) does nothing: the application under way publishes its
    // changes.
    void apply();

    // Test and model side (lock held): the level driven into an input pin. It reaches the
    // pin at once, also from inside an application, so that a pulse that a model drives
    // (a ready line low for a 4 µs conversion) is seen as its two edges.
    void setInput(int pin, bool level);
    // Kernel side (lock held), as its GPIO driver writes the registers: the pin becomes a
    // GPIO (keeping its direction when it is one), an input or an output, and its output
    // latch is set.
    void selectGpio(int pin);
    void setDirection(int pin, bool output);
    void driveLatch(int pin, bool level);
    bool level(int pin);
    // The pin's function-select code in the SoC's registers.
    int mode(int pin) const;
    // Whether the pin drives its output latch.
    bool isOutput(int pin) const;
    uint64_t risingEdges(int pin) const { return mRising.at(pin); }
    uint64_t fallingEdges(int pin) const { return mFalling.at(pin); }
    // A word of a named block of the layout (control side); a write into the GPIO block
    // acts as a store of the program.
    std::optional<uint32_t> readWord(const std::string& block, uint32_t byteOffset) const;
    bool writeWord(const std::string& block, uint32_t byteOffset, uint32_t value);

    // Model side: called on every level change of a pin, lock held, until the connection
    // is dropped.
    using EdgeListener = std::function<void(int pin, bool rising)>;
    Connection subscribe(EdgeListener listener);
    // Timers, lock held. `ticker` brings a time-driven state (a conversion that ends, a
    // timed sample, a watchdog) up to the boards' clock and drives the pins it moves;
    // `nextEvent` gives the time on that clock (ModelContext::nowUs, in nanoseconds) at
    // which the next timed event falls due, none while none is pending. The ticker runs
    // at the first application of the pins at or after that time, also while the program
    // makes no call.
    using Ticker = std::function<void()>;
    using NextEvent = std::function<std::optional<int64_t>()>;
    using TimerId = int;
    // A timer of the platform's own (a scenario's signals, debounced GPIO lines), whose
    // next event follows whatever the program does on its lines: asked again after every
    // application and every call, and ticked at the first application after it.
    Connection addTicker(Ticker ticker, NextEvent nextEvent);
    // A timer of a board model, whose next event moves only when its model says so
    // (modelChanged) or when it ticks: asked then, and kept in the queue of events until
    // the next time. `id` names it to modelChanged.
    Connection addModelTicker(Ticker ticker, NextEvent nextEvent, TimerId& id);
    // What model timer `id` depends on has changed (a call or an edge reached its model):
    // it ticks at the next application and its next event is asked again. A timer that
    // is gone is left alone.
    void modelChanged(TimerId id);

  private:
    struct Timer
    {
        Ticker tick;
        NextEvent nextEvent;
        bool ofModel;               // asked only when its model changed or it ticked
        std::optional<int64_t> due; // its entry in mQueue, as last asked
        bool askAgain = false;      // listed in mAskAgain
        bool tickNext = false;      // listed in mTickNext
    };
    Connection addTimer(Ticker ticker, NextEvent nextEvent, bool ofModel, TimerId& id);
    // Runs the tickers whose events are due, and those of the models that changed, in the
    // order they were added; the clock is read once, and only when an event is pending.
    void tickDue();
    // Lists a model timer whose next event is to be asked again.
    void askAgain(TimerId id, Timer& timer);
    // Asks the listed model timers for their next events and files them in the queue.
    void refreshQueue();
    // Asks the platform's timers for theirs.
    void askPlatformTimers();
    void fileNextEvent(TimerId id, Timer& timer);
    // The pins' levels from the registers' drive and the inputs; every changed pin is
    // told to the listeners.
    void publish();
    // After a register write of the kernel side: the levels follow.
    void written();
    std::optional<int64_t> nextEvent();
    // The next event that the applier waits for: none on the simulated clock.
    std::optional<int64_t> pendingEvent();
    void launchApplier();
    void runApplier();
    // Sleeps until the next event, the next look at the stores, a reschedule or the stop;
    // false when the applier is to end, with no event pending for a while.
    bool waitForNextEvent(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<GpioLayout> mLayout;
    std::mutex& mLock;
    uint64_t mInputs = 0;
    uint64_t mLevels = 0;
    PinDrive mDrive; // as the levels last showed it
    std::array<uint64_t, kPinCount> mRising{};
    std::array<uint64_t, kPinCount> mFalling{};
    bool mPublishPending = false; // a store or a function change the levels do not show yet
    std::map<int, EdgeListener> mListeners;
    std::map<TimerId, Timer> mTimers;
    // The timers' next events, earliest first. It and the lists below keep room for every
    // timer, so that no call allocates: a sleep of the program applies the pins from
    // inside the C library's own sleep, where a thread checker sees memory but not the lock.
    std::vector<std::pair<int64_t, TimerId>> mQueue;
    std::vector<TimerId> mAskAgain;
    std::vector<TimerId> mTickNext;
    std::vector<TimerId> mPlatformTimers;
    std::vector<TimerId> mTicking; // of the application under way
    std::vector<TimerId> mAsking;  // of the refresh under way
    int mNextListener = 0;
    bool mApplying = false;
    // The applier's state, under the lock.
    bool mApplierWanted = false;
    bool mPollStores = false;
    bool mApplierRunning = false; // its thread runs (mApplier may hold one that has ended)
    bool mStopApplier = false;
    // When the waiting applier wakes, on the real monotonic clock; kAwake while it runs.
    int64_t mApplierWakeNs = 0;
    std::condition_variable mWake;
    std::thread mApplier;
};
} // namespace orvelsim
