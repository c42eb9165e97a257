#include "GpioRegisters.hpp"

#include "../Forked.hpp"
#include "../Inside.hpp"
#include "SimClock.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <pthread.h>
#include <system_error>

namespace orvelsim
{
namespace
{
constexpr uint64_t kPinMask = (uint64_t{1} << GpioRegisters::kPinCount) - 1;

// How often the applier looks at the trigger and alias words of a mapping whose stores
// are not trapped.
constexpr int64_t kStorePollNs = 100000;
// The applier's wake time while it waits for no event, and while it runs.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kAwake = std::numeric_limits<int64_t>::min();
// How long the applier waits for a next event before it ends. A process with a thread
// more pays for it in every system call (the kernel counts references to its files), so
// an idle program keeps none of the simulator's.
constexpr std::chrono::milliseconds kLinger{50};
// The models give their events' times rounded up past the nanosecond at which they fall
// due (ModelContext::eventAtUs), so that the applier never wakes a hair early; an
// application that close to one runs the ticker, which goes by the model's own clock.
constexpr int64_t kEventRoundingNs = 2;
} // namespace

GpioRegisters::GpioRegisters(std::unique_ptr<GpioLayout> layout, std::mutex& lock)
    : mLayout(std::move(layout)), mLock(lock)
{
}

GpioRegisters::~GpioRegisters()
{
    stopApplier();
}

void GpioRegisters::startApplier(bool pollStores)
{
    mApplierWanted = true;
    mPollStores = mPollStores || pollStores;
    reschedule();
}

void GpioRegisters::stopApplier()
{
    if (!mApplier.joinable())
    {
        return; // never started (a scenario that failed to start stops here, lock held)
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStopApplier = true;
    }
    mWake.notify_one();
    mApplier.join();
}

void GpioRegisters::restartAfterFork()
{
    renewAfterFork(mApplier);
    renewAfterFork(mWake);
    mApplierRunning = false;
    mApplierWakeNs = 0;
    reschedule();
}

void GpioRegisters::reschedule()
{
    if (!mApplierWanted || mStopApplier)
    {
        return;
    }
    // On the simulated clock the boards' time moves only by the program's sleeps, which
    // apply the pins themselves.
    const bool onHold = simclock::simulated();
    if (!mApplierRunning)
    {
        if (mPollStores || (!onHold && nextEvent()))
        {
            launchApplier();
        }
        return;
    }
    if (mApplierWakeNs == kAwake || onHold)
    {
        return; // a running applier looks again before it sleeps
    }
    const std::optional<int64_t> due = nextEvent();
    if (due && simclock::modelToRealNs(*due) < mApplierWakeNs)
    {
        mWake.notify_one();
    }
}

void GpioRegisters::launchApplier()
{
    if (mApplier.joinable())
    {
        mApplier.join(); // the last one has ended: it lets go of the lock as it does
    }
    mApplierRunning = true;
    mApplierWakeNs = kAwake;
    try
    {
        mApplier = std::thread([this] { runApplier(); });
    }
    catch (const std::system_error&)
    {
        mApplierRunning = false; // the pins then move at the program's calls only
    }
}

void GpioRegisters::runApplier()
{
    InsideScope inside; // this thread's own calls never come back to the simulator
    pthread_setname_np(pthread_self(), "orvelsim-pins");
    std::unique_lock<std::mutex> lock(mLock);
    while (!mStopApplier)
    {
        apply();
        if (!waitForNextEvent(lock))
        {
            break;
        }
    }
    mApplierRunning = false;
}

bool GpioRegisters::waitForNextEvent(std::unique_lock<std::mutex>& lock)
{
    // On the real monotonic clock, which the boards' time runs on while events pend.
    std::optional<int64_t> wake;
    if (const std::optional<int64_t> event = pendingEvent())
    {
        wake = simclock::modelToRealNs(*event);
    }
    if (mPollStores)
    {
        const int64_t poll = simclock::realNowNs() + kStorePollNs;
        wake = wake ? std::min(*wake, poll) : poll;
    }
    bool goOn = true;
    if (wake)
    {
        mApplierWakeNs = *wake;
        using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
        mWake.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(*wake)));
    }
    else
    {
        // Nothing is pending: the applier waits a moment for the next event (a program
        // that converts in a loop starts one after the other), then ends.
        mApplierWakeNs = kNever;
        goOn = mWake.wait_for(lock, kLinger,
                              [this] { return mStopApplier || pendingEvent().has_value(); });
    }
    mApplierWakeNs = kAwake;
    return goOn;
}

std::optional<int64_t> GpioRegisters::pendingEvent()
{
    return simclock::simulated() ? std::nullopt : nextEvent();
}

std::optional<int64_t> GpioRegisters::nextEvent()
{
    askPlatformTimers();
    refreshQueue();
    return mQueue.empty() ? std::nullopt : std::optional<int64_t>(mQueue.begin()->first);
}

void GpioRegisters::apply()
{
    if (mApplying)
    {
        return;
    }
    mApplying = true;
    // Function changes written straight into an untrapped mapping show here.
    mPublishPending = mPublishPending || mLayout->drive() != mDrive;
    tickDue();
    // Inputs publish themselves as they are driven: with no write pending and no pin's
    // function changed, the levels are as they were.
    if (!mLayout->takeStores([this] { publish(); }) && mPublishPending)
    {
        publish();
    }
    mPublishPending = false;
    mApplying = false;
}

void GpioRegisters::tickDue()
{
    refreshQueue();
    mTicking.swap(mTickNext);
    std::optional<int64_t> nowNs;
    const auto due = [&nowNs](int64_t eventNs) {
        if (!nowNs)
        {
            nowNs = simclock::modelNowNs();
        }
        return eventNs - kEventRoundingNs <= *nowNs;
    };
    for (auto event = mQueue.begin(); event != mQueue.end() && due(event->first); ++event)
    {
        mTicking.push_back(event->second);
    }
    std::sort(mTicking.begin(), mTicking.end());
    mTicking.erase(std::unique(mTicking.begin(), mTicking.end()), mTicking.end());
    for (TimerId id : mTicking)
    {
        auto found = mTimers.find(id);
        if (found == mTimers.end())
        {
            continue; // dropped by an earlier ticker's model
        }
        Timer& timer = found->second;
        timer.tickNext = false;
        timer.tick();
        if (timer.ofModel)
        {
            askAgain(id, timer);
        }
    }
    mTicking.clear();
    askPlatformTimers();
}

void GpioRegisters::askAgain(TimerId id, Timer& timer)
{
    if (!timer.askAgain)
    {
        timer.askAgain = true;
        mAskAgain.push_back(id);
    }
}

void GpioRegisters::refreshQueue()
{
    // Taken aside first: what a timer answers may list another one.
    mAsking.swap(mAskAgain);
    for (TimerId id : mAsking)
    {
        auto found = mTimers.find(id);
        if (found != mTimers.end())
        {
            found->second.askAgain = false;
            fileNextEvent(id, found->second);
        }
    }
    mAsking.clear();
}

void GpioRegisters::askPlatformTimers()
{
    for (TimerId id : mPlatformTimers)
    {
        fileNextEvent(id, mTimers.at(id));
    }
}

void GpioRegisters::fileNextEvent(TimerId id, Timer& timer)
{
    const std::optional<int64_t> due = timer.nextEvent();
    if (due == timer.due)
    {
        return;
    }
    if (timer.due)
    {
        mQueue.erase(std::lower_bound(mQueue.begin(), mQueue.end(), std::pair{*timer.due, id}));
    }
    timer.due = due;
    if (due)
    {
        const std::pair event{*due, id};
        mQueue.insert(std::lower_bound(mQueue.begin(), mQueue.end(), event), event);
    }
}

void GpioRegisters::modelChanged(TimerId id)
{
    auto found = mTimers.find(id);
    if (found == mTimers.end())
    {
        return;
    }
    Timer& timer = found->second;
    if (!timer.tickNext)
    {
        timer.tickNext = true;
        mTickNext.push_back(id);
    }
    askAgain(id, timer);
}

void GpioRegisters::store(uint32_t byteOffset, uint32_t value)
{
    mLayout->store(byteOffset, value);
    written();
}

void GpioRegisters::written()
{
    mPublishPending = true;
    if (mApplying)
    {
        // A write from inside an application (a model's kernel-side write): the levels
        // follow at once.
        publish();
        return;
    }
    apply();
}

void GpioRegisters::publish()
{
    mDrive = mLayout->drive();
    const uint64_t levels =
        ((mDrive.latch & mDrive.outputs) | (mInputs & ~mDrive.outputs)) & kPinMask;
    uint64_t changed = levels ^ mLevels;
    mLevels = levels;
    mLayout->showLevels(levels);
    for (int pin = 0; changed != 0; ++pin, changed >>= 1)
    {
        if ((changed & 1u) == 0)
        {
            continue;
        }
        const bool rising = (levels >> pin) & 1u;
        ++(rising ? mRising : mFalling)[pin];
        for (auto& [id, listener] : mListeners)
        {
            listener(pin, rising);
        }
    }
}

void GpioRegisters::setInput(int pin, bool level)
{
    const uint64_t bit = uint64_t{1} << pin;
    mInputs = level ? (mInputs | bit) : (mInputs & ~bit);
    // Published before anything else runs: the tickers of an application could otherwise
    // drive the pin back before its new level was ever seen.
    publish();
    apply();
}

void GpioRegisters::selectGpio(int pin)
{
    mLayout->selectGpio(pin);
    written();
}

void GpioRegisters::setDirection(int pin, bool output)
{
    mLayout->setDirection(pin, output);
    written();
}

void GpioRegisters::driveLatch(int pin, bool level)
{
    mLayout->setLatch(pin, level);
    written();
}

bool GpioRegisters::level(int pin)
{
    apply();
    return (mLevels >> pin) & 1u;
}

int GpioRegisters::mode(int pin) const
{
    return mLayout->function(pin);
}

bool GpioRegisters::isOutput(int pin) const
{
    return (mLayout->drive().outputs >> pin) & 1u;
}

std::optional<uint32_t> GpioRegisters::readWord(const std::string& block, uint32_t byteOffset) const
{
    const std::optional<RegisterWord> word = mLayout->word(block, byteOffset);
    if (!word)
    {
        return std::nullopt;
    }
    return mLayout->memory().words()[word->memoryOffset / 4];
}

bool GpioRegisters::writeWord(const std::string& block, uint32_t byteOffset, uint32_t value)
{
    const std::optional<RegisterWord> word = mLayout->word(block, byteOffset);
    if (!word)
    {
        return false;
    }
    if (word->gpioOffset)
    {
        store(*word->gpioOffset, value);
    }
    else
    {
        mLayout->memory().words()[word->memoryOffset / 4] = value;
    }
    return true;
}

Connection GpioRegisters::subscribe(EdgeListener listener)
{
    const int id = mNextListener++;
    mListeners.emplace(id, std::move(listener));
    return Connection([this, id] { mListeners.erase(id); });
}

Connection GpioRegisters::addTicker(Ticker ticker, NextEvent nextEvent)
{
    TimerId id = 0;
    Connection connection = addTimer(std::move(ticker), std::move(nextEvent), false, id);
    mPlatformTimers.push_back(id);
    fileNextEvent(id, mTimers.at(id));
    return connection;
}

Connection GpioRegisters::addModelTicker(Ticker ticker, NextEvent nextEvent, TimerId& id)
{
    Connection connection = addTimer(std::move(ticker), std::move(nextEvent), true, id);
    askAgain(id, mTimers.at(id));
    return connection;
}

Connection GpioRegisters::addTimer(Ticker ticker, NextEvent nextEvent, bool ofModel, TimerId& id)
{
    id = mNextListener++;
    mTimers.emplace(id, Timer{std::move(ticker), std::move(nextEvent), ofModel, std::nullopt});
    // A timer is in each list at most once, but for the timers to tick next, where one that
    // changed while it ticked comes again, and those of an application, which also takes
    // the due ones; these two trade places at every application.
    const size_t timers = mTimers.size();
    mQueue.reserve(timers);
    mAskAgain.reserve(timers);
    mAsking.reserve(timers);
    mPlatformTimers.reserve(timers);
    mTickNext.reserve(3 * timers);
    mTicking.reserve(3 * timers);
    return Connection([this, id] {
        auto found = mTimers.find(id);
        if (found->second.due)
        {
            mQueue.erase(
                std::lower_bound(mQueue.begin(), mQueue.end(), std::pair{*found->second.due, id}));
        }
        mTimers.erase(found);
        mPlatformTimers.erase(std::remove(mPlatformTimers.begin(), mPlatformTimers.end(), id),
                              mPlatformTimers.end());
    });
}
} // namespace orvelsim
