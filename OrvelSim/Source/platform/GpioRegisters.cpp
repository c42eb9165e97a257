#include "GpioRegisters.hpp"

#include "../Common.hpp"
#include "../Inside.hpp"
#include "../RealCalls.hpp"
#include "SimClock.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace orvelsim
{
namespace
{
struct Block
{
    const char* name;
    uint32_t offset; // from the peripheral base
};

// Page order inside the memory file.
constexpr Block kBlocks[] = {{"clock", 0x101000},
                             {"gpio", 0x200000},
                             {"pads", 0x100000},
                             {"pwm", 0x20C000},
                             {"timer", 0x00B000}};
constexpr size_t kBlockCount = sizeof(kBlocks) / sizeof(kBlocks[0]);
constexpr size_t kGpioPage = 1;

// GPIO word indices (BCM2835/BCM2711 register map).
constexpr size_t kGpset[2] = {7, 8};
constexpr size_t kGpclr[2] = {10, 11};
constexpr size_t kGplev[2] = {13, 14};
constexpr uint32_t kBankMask[2] = {0xFFFFFFFFu, 0x003FFFFFu}; // pins 0..31, 32..53
constexpr int kFunctionOutput = 1;

// How often the applier looks at the set and clear words of a page whose stores are not
// trapped.
constexpr int64_t kStorePollNs = 100000;
// The applier's wake time while it waits for no event, and while it runs.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kAwake = std::numeric_limits<int64_t>::min();
// How long the applier waits for a next event before it ends. A process with a thread
// more pays for it in every system call (the kernel counts references to its files), so
// an idle program keeps none of the simulator's.
constexpr std::chrono::milliseconds kLinger{50};

std::optional<size_t> blockIndex(const std::string& name)
{
    for (size_t i = 0; i < kBlockCount; ++i)
    {
        if (name == kBlocks[i].name)
        {
            return i;
        }
    }
    return std::nullopt;
}
} // namespace

GpioRegisters::GpioRegisters(std::optional<uint32_t> peripheralBase, std::mutex& lock)
    : mPeripheralBase(peripheralBase), mLock(lock)
{
    mBackingFd = memfd_create("orvelsim-registers", MFD_CLOEXEC);
    if (mBackingFd < 0 || ftruncate(mBackingFd, kBlockCount * kPageSize) != 0)
    {
        throw SimError(std::string("cannot create the register pages: ") + strerror(errno));
    }
    mView = real::mmap(nullptr, kBlockCount * kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                       mBackingFd, 0);
    if (mView == MAP_FAILED)
    {
        real::close(mBackingFd);
        throw SimError(std::string("cannot map the register pages: ") + strerror(errno));
    }
}

GpioRegisters::~GpioRegisters()
{
    stopApplier();
    real::munmap(mView, kBlockCount * kPageSize);
    real::close(mBackingFd);
}

std::optional<size_t> GpioRegisters::pageOfPhysical(uint64_t physical) const
{
    if (!mPeripheralBase)
    {
        return std::nullopt;
    }
    for (size_t i = 0; i < kBlockCount; ++i)
    {
        if (physical == uint64_t{*mPeripheralBase} + kBlocks[i].offset)
        {
            return i;
        }
    }
    return std::nullopt;
}

size_t GpioRegisters::gpioPage() const
{
    return kGpioPage;
}

const char* GpioRegisters::blockName(size_t page) const
{
    return kBlocks[page].name;
}

uint64_t GpioRegisters::physicalOfPage(size_t page) const
{
    return mPeripheralBase ? uint64_t{*mPeripheralBase} + kBlocks[page].offset : 0;
}

volatile uint32_t* GpioRegisters::gpioWords() const
{
    return static_cast<volatile uint32_t*>(mView) + kGpioPage * kPageSize / sizeof(uint32_t);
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

std::optional<int64_t> GpioRegisters::pendingEvent() const
{
    return simclock::simulated() ? std::nullopt : nextEvent();
}

std::optional<int64_t> GpioRegisters::nextEvent() const
{
    std::optional<int64_t> earliest;
    for (const auto& [id, timer] : mTimers)
    {
        const std::optional<int64_t> due = timer.nextEvent();
        if (due && (!earliest || *due < *earliest))
        {
            earliest = due;
        }
    }
    return earliest;
}

void GpioRegisters::apply()
{
    if (mApplying)
    {
        return;
    }
    mApplying = true;
    refreshOutputs();
    for (auto& [id, timer] : mTimers)
    {
        timer.tick();
    }
    volatile uint32_t* words = gpioWords();
    for (int bank = 0; bank < 2; ++bank)
    {
        // Set before clear: a pulse written as clear-then-set is never split so that the
        // set is applied first and the pin left low.
        uint32_t set =
            __atomic_exchange_n(const_cast<uint32_t*>(&words[kGpset[bank]]), 0u, __ATOMIC_SEQ_CST);
        uint32_t clear =
            __atomic_exchange_n(const_cast<uint32_t*>(&words[kGpclr[bank]]), 0u, __ATOMIC_SEQ_CST);
        // Inputs publish themselves as they are driven: with no write pending and no pin's
        // function changed, the levels are as they were.
        if (set == 0 && clear == 0 && !mPublishPending)
        {
            continue;
        }
        mLatch[bank] &= ~clear;
        publish(bank);
        mLatch[bank] |= set;
        publish(bank);
    }
    mPublishPending = false;
    mApplying = false;
}

void GpioRegisters::store(uint32_t byteOffset, uint32_t value)
{
    const size_t word = byteOffset / 4;
    for (int bank = 0; bank < 2; ++bank)
    {
        if (word == kGpset[bank])
        {
            mLatch[bank] |= value;
        }
        else if (word == kGpclr[bank])
        {
            mLatch[bank] &= ~value;
        }
    }
    const bool trigger =
        word == kGpset[0] || word == kGpset[1] || word == kGpclr[0] || word == kGpclr[1];
    const bool levels = word == kGplev[0] || word == kGplev[1];
    if (!trigger && !levels && byteOffset < kPageSize)
    {
        gpioWords()[word] = value; // function selects and the other words keep what is written
    }
    mPublishPending = true;
    if (mApplying)
    {
        // A store from inside an application (a model's kernel-side write): the levels
        // follow at once, whichever bank the application has reached.
        refreshOutputs();
        publish(0);
        publish(1);
        return;
    }
    apply();
}

void GpioRegisters::refreshOutputs()
{
    // The function selects change rarely: the masks are made again only when one did.
    volatile uint32_t* words = gpioWords();
    bool changed = false;
    for (size_t word = 0; word < kSelectWords; ++word)
    {
        const uint32_t select = words[word];
        changed = changed || select != mSelects[word];
        mSelects[word] = select;
    }
    if (!changed)
    {
        return;
    }
    mOutputs = {};
    for (int pin = 0; pin < kPinCount; ++pin)
    {
        if (((mSelects[pin / 10] >> (3 * (pin % 10))) & 7u) == kFunctionOutput)
        {
            mOutputs[pin / 32] |= 1u << (pin % 32);
        }
    }
    mPublishPending = true;
}

void GpioRegisters::publish(int bank)
{
    const uint32_t outputMask = mOutputs[bank];
    uint32_t levels =
        ((mLatch[bank] & outputMask) | (mInputs[bank] & ~outputMask)) & kBankMask[bank];
    uint32_t changed = levels ^ mLevels[bank];
    mLevels[bank] = levels;
    __atomic_store_n(const_cast<uint32_t*>(&gpioWords()[kGplev[bank]]), levels, __ATOMIC_SEQ_CST);
    for (int bit = 0; changed != 0 && bit < 32; ++bit)
    {
        if ((changed & (1u << bit)) == 0)
        {
            continue;
        }
        int pin = bank * 32 + bit;
        bool rising = (levels & (1u << bit)) != 0;
        ++(rising ? mRising : mFalling)[pin];
        for (auto& [id, listener] : mListeners)
        {
            listener(pin, rising);
        }
    }
}

void GpioRegisters::setInput(int pin, bool level)
{
    uint32_t bit = 1u << (pin % 32);
    uint32_t& inputs = mInputs.at(pin / 32);
    inputs = level ? (inputs | bit) : (inputs & ~bit);
    // Published before anything else runs: the tickers of an application could otherwise
    // drive the pin back before its new level was ever seen. An application under way
    // has made the masks already.
    if (!mApplying)
    {
        refreshOutputs();
    }
    publish(pin / 32);
    apply();
}

void GpioRegisters::setFunction(int pin, int function)
{
    const size_t word = static_cast<size_t>(pin / 10);
    const uint32_t shift = 3u * static_cast<uint32_t>(pin % 10);
    const uint32_t select = gpioWords()[word];
    store(static_cast<uint32_t>(word * 4),
          (select & ~(7u << shift)) | ((static_cast<uint32_t>(function) & 7u) << shift));
}

void GpioRegisters::driveLatch(int pin, bool level)
{
    const size_t bank = static_cast<size_t>(pin / 32);
    const size_t word = level ? kGpset[bank] : kGpclr[bank];
    store(static_cast<uint32_t>(word * 4), 1u << (pin % 32));
}

bool GpioRegisters::level(int pin)
{
    apply();
    return (mLevels.at(pin / 32) >> (pin % 32)) & 1u;
}

int GpioRegisters::mode(int pin) const
{
    uint32_t select = gpioWords()[pin / 10];
    return static_cast<int>((select >> (3 * (pin % 10))) & 7u);
}

std::optional<uint32_t> GpioRegisters::readWord(const std::string& block, uint32_t byteOffset) const
{
    std::optional<size_t> page = blockIndex(block);
    if (!page || byteOffset >= kPageSize || byteOffset % 4 != 0)
    {
        return std::nullopt;
    }
    const volatile uint32_t* words = static_cast<volatile uint32_t*>(mView);
    return words[(*page * kPageSize + byteOffset) / 4];
}

bool GpioRegisters::writeWord(const std::string& block, uint32_t byteOffset, uint32_t value)
{
    std::optional<size_t> page = blockIndex(block);
    if (!page || byteOffset >= kPageSize || byteOffset % 4 != 0)
    {
        return false;
    }
    if (*page == kGpioPage)
    {
        store(byteOffset, value);
        return true;
    }
    volatile uint32_t* words = static_cast<volatile uint32_t*>(mView);
    words[(*page * kPageSize + byteOffset) / 4] = value;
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
    const int id = mNextListener++;
    mTimers.emplace(id, Timer{std::move(ticker), std::move(nextEvent)});
    return Connection([this, id] { mTimers.erase(id); });
}
} // namespace orvelsim
