#include "GpioRegisters.hpp"

#include "../Common.hpp"
#include "../Inside.hpp"
#include "../RealCalls.hpp"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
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

// How often the background applier looks at the set and clear words.
constexpr long kApplierPeriodNs = 100000;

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

void GpioRegisters::startApplier()
{
    if (!mApplier.joinable())
    {
        mApplier = std::thread([this] { runApplier(); });
    }
}

void GpioRegisters::stopApplier()
{
    mStopApplier.store(true);
    if (mApplier.joinable())
    {
        mApplier.join();
    }
}

void GpioRegisters::runApplier()
{
    const struct timespec period = {0, kApplierPeriodNs};
    InsideScope inside; // this thread's own calls never come back to the simulator
    while (!mStopApplier.load())
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            apply();
        }
        real::nanosleep(&period, nullptr);
    }
}

void GpioRegisters::apply()
{
    if (mApplying)
    {
        return;
    }
    mApplying = true;
    for (auto& [id, ticker] : mTickers)
    {
        ticker();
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
        mLatch[bank] &= ~clear;
        publish(bank);
        mLatch[bank] |= set;
        publish(bank);
    }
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
    apply();
}

void GpioRegisters::publish(int bank)
{
    uint32_t outputs = 0;
    for (int bit = 0; bit < 32; ++bit)
    {
        int pin = bank * 32 + bit;
        if (pin < kPinCount && mode(pin) == kFunctionOutput)
        {
            outputs |= 1u << bit;
        }
    }
    uint32_t levels = ((mLatch[bank] & outputs) | (mInputs[bank] & ~outputs)) & kBankMask[bank];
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
    // drive the pin back before its new level was ever seen.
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

Connection GpioRegisters::addTicker(Ticker ticker)
{
    const int id = mNextListener++;
    mTickers.emplace(id, std::move(ticker));
    return Connection([this, id] { mTickers.erase(id); });
}
} // namespace orvelsim
