/*
 * Keeps the GPIO block and its neighbouring peripherals as five pages of one memory and turns
 * stores into them into pin drive. Stores come in singly through store(), or are found waiting in
 * the page by takeStores(); either way the set and clear triggers end in mLatch. drive() pairs
 * that latch with an output mask made from the function selects, and showLevels() puts the pin
 * levels it is given where a program reads them. The calls that change a single pin go through
 * store() too, so they follow the same register rules.
 */
#include "BcmGpioPage.hpp"

#include <cerrno>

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
// Must stay the position of "gpio" in kBlocks: gpioWords(), mapPhysical() and word() find the GPIO
// page by it.
constexpr size_t kGpioPage = 1;

// GPIO word indices (BCM2835/BCM2711 register map).
constexpr size_t kGpset[2] = {7, 8};
constexpr size_t kGpclr[2] = {10, 11};
constexpr size_t kGplev[2] = {13, 14};
constexpr int kPins = 54;
constexpr uint32_t kFunctionInput = 0;
constexpr uint32_t kFunctionOutput = 1;

// Reads and zeroes the word in one atomic step: with a separate read and clear, a store landing
// between the two would be lost.
uint32_t exchange(volatile uint32_t& word)
{
    return __atomic_exchange_n(const_cast<uint32_t*>(&word), 0u, __ATOMIC_SEQ_CST);
}
} // namespace

BcmGpioPage::BcmGpioPage(uint32_t peripheralBase)
    : mPeripheralBase(peripheralBase), mMemory(kBlockCount * kPageSize)
{
}

volatile uint32_t* BcmGpioPage::gpioWords() const
{
    return mMemory.words() + kGpioPage * kPageSize / sizeof(uint32_t);
}

// Only the exact start of a block matches, and `region` is left alone on failure. With a
// peripheral base of 0x3F000000, physical 0x3F200000 is the second block, so the offset becomes
// 4096 and `gpio` true.
long BcmGpioPage::mapPhysical(uint64_t physical, size_t length, MappedRegion& region) const
{
    if (length == 0 || length > kPageSize)
    {
        return -EINVAL;
    }
    for (size_t page = 0; page < kBlockCount; ++page)
    {
        if (physical == uint64_t{mPeripheralBase} + kBlocks[page].offset)
        {
            region.offset = static_cast<off_t>(page * kPageSize);
            region.gpio = page == kGpioPage;
            return 0;
        }
    }
    return -EINVAL; // physical memory the simulated Pi does not have registers at
}

long BcmGpioPage::mapGpiomem(size_t length, MappedRegion& region) const
{
    // Like the Pi kernel's driver: the GPIO block, whatever offset is asked for.
    return mapPhysical(uint64_t{mPeripheralBase} + kBlocks[kGpioPage].offset, length, region);
}

PinDrive BcmGpioPage::drive()
{
    // The function selects change rarely: the mask is made again only when one did.
    volatile uint32_t* words = gpioWords();
    // mSelects and mOutputs both start at zero, which agrees: function 0 is an input, so no pin is
    // driven.
    bool changed = false;
    for (size_t word = 0; word < kSelectWords; ++word)
    {
        const uint32_t select = words[word];
        changed = changed || select != mSelects[word];
        mSelects[word] = select;
    }
    if (changed)
    {
        mOutputs = 0;
        for (int pin = 0; pin < kPins; ++pin)
        {
            // Ten pins share a select word: pin 17 has bits 21 to 23 of word 1.
            if (((mSelects[pin / 10] >> (3 * (pin % 10))) & 7u) == kFunctionOutput)
            {
                mOutputs |= uint64_t{1} << pin;
            }
        }
    }
    return PinDrive{mOutputs, mLatch};
}

// Set and clear values change only mLatch and are not written to the page, so those words go on
// reading 0. A value of 1 << 8 at byte offset 32 is word 8, the set word of bank 1, and sets latch
// bit 40. Offsets beyond the page are ignored.
void BcmGpioPage::store(uint32_t byteOffset, uint32_t value)
{
    const size_t word = byteOffset / 4;
    for (int bank = 0; bank < 2; ++bank)
    {
        const uint64_t bits = uint64_t{value} << (32 * bank);
        if (word == kGpset[bank])
        {
            mLatch |= bits;
            return;
        }
        if (word == kGpclr[bank])
        {
            mLatch &= ~bits;
            return;
        }
        if (word == kGplev[bank])
        {
            return; // the levels are read-only
        }
    }
    if (byteOffset < kPageSize)
    {
        gpioWords()[word] = value; // function selects and the other words keep what is written
    }
}

// Returns false without calling `publish` when no trigger bit was waiting; otherwise `publish`
// runs twice, even if only sets or only clears were found.
bool BcmGpioPage::takeStores(const std::function<void()>& publish)
{
    volatile uint32_t* words = gpioWords();
    uint64_t set = 0;
    uint64_t clear = 0;
    for (int bank = 0; bank < 2; ++bank)
    {
        set |= uint64_t{exchange(words[kGpset[bank]])} << (32 * bank);
        clear |= uint64_t{exchange(words[kGpclr[bank]])} << (32 * bank);
    }
    if (set == 0 && clear == 0)
    {
        return false;
    }
    // Clear before set: a pulse written as clear-then-set is never split so that the set
    // is applied first and the pin left low.
    mLatch &= ~clear;
    // For a pin with both triggers waiting, this call is the one moment at which its latch is low.
    publish();
    mLatch |= set;
    publish();
    return true;
}

void BcmGpioPage::showLevels(uint64_t levels)
{
    volatile uint32_t* words = gpioWords();
    for (int bank = 0; bank < 2; ++bank)
    {
        // The cast keeps the low 32 bits, so bank 0 shows pins 0 to 31 and bank 1 the rest.
        __atomic_store_n(const_cast<uint32_t*>(&words[kGplev[bank]]),
                         static_cast<uint32_t>(levels >> (32 * bank)), __ATOMIC_SEQ_CST);
    }
}

// Rewrites three bits and keeps those of the other pins in the word. mOutputs is not updated here:
// drive() notices the changed word.
void BcmGpioPage::setFunction(int pin, uint32_t function)
{
    const size_t word = static_cast<size_t>(pin / 10);
    const uint32_t shift = 3u * static_cast<uint32_t>(pin % 10);
    const uint32_t select = gpioWords()[word];
    store(static_cast<uint32_t>(word * 4), (select & ~(7u << shift)) | ((function & 7u) << shift));
}

void BcmGpioPage::selectGpio(int pin)
{
    // The pin controller makes a pin of another function a GPIO input.
    const int current = function(pin);
    if (current != static_cast<int>(kFunctionInput) && current != static_cast<int>(kFunctionOutput))
    {
        setFunction(pin, kFunctionInput);
    }
}

void BcmGpioPage::setDirection(int pin, bool output)
{
    setFunction(pin, output ? kFunctionOutput : kFunctionInput);
}

// Takes the path of a trigger write: pin 17 low becomes 1 << 17 at byte offset 40, the clear word
// of bank 0.
void BcmGpioPage::setLatch(int pin, bool level)
{
    const size_t bank = static_cast<size_t>(pin / 32);
    store(static_cast<uint32_t>((level ? kGpset[bank] : kGpclr[bank]) * 4), 1u << (pin % 32));
}

int BcmGpioPage::function(int pin) const
{
    const uint32_t select = gpioWords()[pin / 10];
    return static_cast<int>((select >> (3 * (pin % 10))) & 7u);
}

// Takes only aligned offsets inside a page. "pwm" at 0x14 lies at 3 * 4096 + 20 = 12308 in the
// memory; `gpioOffset` is filled in for the GPIO page alone.
std::optional<RegisterWord> BcmGpioPage::word(const std::string& block, uint32_t byteOffset) const
{
    if (byteOffset >= kPageSize || byteOffset % 4 != 0)
    {
        return std::nullopt;
    }
    for (size_t page = 0; page < kBlockCount; ++page)
    {
        if (block == kBlocks[page].name)
        {
            RegisterWord word;
            word.memoryOffset = page * kPageSize + byteOffset;
            if (page == kGpioPage)
            {
                word.gpioOffset = byteOffset;
            }
            return word;
        }
    }
    return std::nullopt;
}
} // namespace orvelsim
