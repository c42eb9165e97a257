/*
 * Keeps RP1's GPIO registers as one block of memory and gives stores to the alias addresses their
 * atomic effect on the base registers. A store handed over singly is decoded by store(); stores
 * that landed in the alias words of an untrapped mapping are collected later by takeStores().
 * drive() works out from the base registers what the pins put out, and showLevels() writes the
 * resulting pin levels back for the program to read. The pin setters go through store() as well,
 * so they follow the same rules as a program's own stores.
 */
#include "Rp1GpioWindow.hpp"

#include <cerrno>
#include <vector>

namespace orvelsim
{
namespace
{
// The three blocks of the window, each with three banks of 0x4000 bytes.
constexpr uint32_t kIoBank = 0x00000;
constexpr uint32_t kSysRio = 0x10000;
constexpr uint32_t kPadsBank = 0x20000;
constexpr uint32_t kBlockSize = 0x10000;
constexpr uint32_t kBankSize = 0x4000;
// Four alias ranges of 0x1000 bytes fill a bank of 0x4000.
constexpr uint32_t kAliasSize = 0x1000;

struct Bank
{
    int firstPin;
    int pins;
};
// Ordered by first pin without gaps, which bankOf() relies on: 28 + 6 + 20 gives 54 pins, 0 to 53.
constexpr Bank kBanks[] = {{0, 28}, {28, 6}, {34, 20}};
constexpr int kBankCount = 3;

// Register offsets within a bank.
constexpr uint32_t kRioOut = 0x0;
constexpr uint32_t kRioOe = 0x4;
constexpr uint32_t kRioSyncIn = 0x8;

// The values are the alias's distance from the base in units of kAliasSize, so store() gets one by
// division and the setters form an address by multiplication.
enum Alias : uint32_t
{
    kNormal = 0,
    kXor = 1,
    kSet = 2,
    kClear = 3
};

constexpr uint32_t kFuncselMask = 0x1f;
constexpr uint32_t kFuncselGpio = 5;
constexpr uint32_t kFuncselNone = 0x1f;
constexpr uint32_t kOverrides = 0x3fu << 12; // OUTOVER 12-13, OEOVER 14-15, INOVER 16-17
constexpr uint32_t kPadInEnable = 1u << 6;
constexpr uint32_t kPadOutDisable = 1u << 7;

// Expects a pin from 0 to 53. Pin 30 passes 28 but not 34, so it is in bank 1.
int bankOf(int pin)
{
    int bank = 0;
    while (bank + 1 < kBankCount && pin >= kBanks[bank + 1].firstPin)
    {
        ++bank;
    }
    return bank;
}

// With old 1100 and value 1010 in binary, XOR gives 0110, SET 1110 and CLR 0100; a plain store
// gives 1010.
uint32_t applyAlias(uint32_t alias, uint32_t old, uint32_t value)
{
    switch (alias)
    {
    case kXor:
        return old ^ value;
    case kSet:
        return old | value;
    case kClear:
        return old & ~value;
    default:
        return value;
    }
}

// The base registers whose aliases an untrapped mapping may have written: every CTRL
// and pad of a pin, and OUT and OE of each SYS_RIO bank.
std::vector<uint32_t> aliasedRegisters()
{
    // Two registers for a bank and two for a pin: 3 * 2 + 54 * 2 = 114 entries.
    std::vector<uint32_t> registers;
    for (int bank = 0; bank < kBankCount; ++bank)
    {
        const uint32_t bankBase = static_cast<uint32_t>(bank) * kBankSize;
        registers.push_back(kSysRio + bankBase + kRioOut);
        registers.push_back(kSysRio + bankBase + kRioOe);
        for (int n = 0; n < kBanks[bank].pins; ++n)
        {
            registers.push_back(kIoBank + bankBase + 8u * static_cast<uint32_t>(n) + 4u);
            registers.push_back(kPadsBank + bankBase + 4u + 4u * static_cast<uint32_t>(n));
        }
    }
    return registers;
}
} // namespace

Rp1GpioWindow::Rp1GpioWindow() : mMemory(kWindowSize), mAliased(aliasedRegisters())
{
    // With FUNCSEL at none, drive() reports no pin as an output until its CTRL is set to GPIO.
    for (int pin = 0; pin < kBanks[2].firstPin + kBanks[2].pins; ++pin)
    {
        mMemory.words()[ctrlOffset(pin) / 4] = kFuncselNone;
    }
}

// Pin 30 is number 2 of bank 1: 0x4000 + 8 * 2 + 4 = 0x4014.
uint32_t Rp1GpioWindow::ctrlOffset(int pin)
{
    const int bank = bankOf(pin);
    return kIoBank + static_cast<uint32_t>(bank) * kBankSize +
           8u * static_cast<uint32_t>(pin - kBanks[bank].firstPin) + 4u;
}

// The pads start one word into the bank: pin 30 is at 0x20000 + 0x4000 + 4 + 4 * 2 = 0x2400c.
uint32_t Rp1GpioWindow::padOffset(int pin)
{
    const int bank = bankOf(pin);
    return kPadsBank + static_cast<uint32_t>(bank) * kBankSize + 4u +
           4u * static_cast<uint32_t>(pin - kBanks[bank].firstPin);
}

uint32_t Rp1GpioWindow::rioOffset(int pin)
{
    return kSysRio + static_cast<uint32_t>(bankOf(pin)) * kBankSize;
}

uint32_t Rp1GpioWindow::bitOf(int pin)
{
    return 1u << (pin - kBanks[bankOf(pin)].firstPin);
}

uint32_t Rp1GpioWindow::read(uint32_t byteOffset) const
{
    return mMemory.words()[byteOffset / 4];
}

long Rp1GpioWindow::mapPhysical(uint64_t physical, size_t length, MappedRegion& region) const
{
    // The mapping has to start exactly at the window; an address further inside it is refused as
    // well.
    if (physical != kPhysical)
    {
        return -EINVAL; // physical memory the simulated Pi does not have registers at
    }
    return mapGpiomem(length, region);
}

long Rp1GpioWindow::mapGpiomem(size_t length, MappedRegion& region) const
{
    if (length != kWindowSize)
    {
        return -EINVAL;
    }
    region.offset = 0;
    region.gpio = true;
    return 0;
}

// The latch is gathered whatever OE and FUNCSEL say, so a level set before the pin becomes an
// output is already known. Both masks are indexed by GPIO number: bit 2 of bank 1 becomes bit 30.
PinDrive Rp1GpioWindow::drive()
{
    PinDrive drive;
    for (int bank = 0; bank < kBankCount; ++bank)
    {
        const uint32_t rio = kSysRio + static_cast<uint32_t>(bank) * kBankSize;
        const uint32_t out = read(rio + kRioOut);
        const uint32_t enabled = read(rio + kRioOe);
        for (int n = 0; n < kBanks[bank].pins; ++n)
        {
            const int pin = kBanks[bank].firstPin + n;
            const uint64_t bit = uint64_t{1} << pin;
            if ((out >> n) & 1u)
            {
                drive.latch |= bit;
            }
            if (((enabled >> n) & 1u) && (read(ctrlOffset(pin)) & kFuncselMask) == kFuncselGpio)
            {
                drive.outputs |= bit;
            }
        }
    }
    return drive;
}

void Rp1GpioWindow::store(uint32_t byteOffset, uint32_t value)
{
    if (byteOffset >= kWindowSize || byteOffset % 4 != 0)
    {
        return;
    }
    // Offset 0x16004 splits into block 0x10000, bank 1 (0x6004 / 0x4000), alias 2 (0x2004 /
    // 0x1000, SET) and register 4. The target is then 0x14004, the OE of bank 1.
    const uint32_t block = byteOffset / kBlockSize * kBlockSize;
    const uint32_t bank = byteOffset % kBlockSize / kBankSize;
    const uint32_t alias = byteOffset % kBankSize / kAliasSize;
    const uint32_t reg = byteOffset % kAliasSize;
    // A block has room for four banks of 0x4000 bytes, of which three exist.
    if (bank >= kBankCount)
    {
        return; // no registers there
    }
    const uint32_t target = block + bank * kBankSize + reg;
    // The alias is already stripped from reg, so a store to STATUS through an alias is dropped
    // too.
    const bool statusWord =
        block == kIoBank && reg % 8 == 0 && reg / 8 < static_cast<uint32_t>(kBanks[bank].pins);
    if (statusWord || (block == kSysRio && reg == kRioSyncIn))
    {
        return; // read-only
    }
    volatile uint32_t& word = mMemory.words()[target / 4];
    word = applyAlias(alias, word, value);
}

// Stores to the base registers are already in place and do not count in the result, which tells
// whether an alias word held something.
bool Rp1GpioWindow::takeStores(const std::function<void()>& publish)
{
    bool any = false;
    // As the trigger words of the BCM page: clears, then sets, then toggles.
    for (uint32_t alias : {kClear, kSet, kXor})
    {
        bool step = false;
        for (uint32_t target : mAliased)
        {
            volatile uint32_t& pending = mMemory.words()[(target + alias * kAliasSize) / 4];
            // Reading and zeroing in one atomic step keeps a store that arrives in between from
            // being wiped out unseen. Zero can mean "nothing pending" because clearing, setting or
            // toggling no bits changes nothing.
            const uint32_t value =
                __atomic_exchange_n(const_cast<uint32_t*>(&pending), 0u, __ATOMIC_SEQ_CST);
            if (value != 0)
            {
                volatile uint32_t& word = mMemory.words()[target / 4];
                word = applyAlias(alias, word, value);
                step = true;
            }
        }
        if (step)
        {
            // Publishing after each kind of alias makes a clear and a set of one pin found in the
            // same pass appear as low and then high, not just as the final level.
            publish();
        }
        any = any || step;
    }
    return any;
}

void Rp1GpioWindow::showLevels(uint64_t levels)
{
    for (int bank = 0; bank < kBankCount; ++bank)
    {
        // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for a full
        // bank. Bank 1 gives (1 << 6) - 1 = 0x3f.
        const uint32_t mask = kBanks[bank].pins == 32 ? ~0u : (1u << kBanks[bank].pins) - 1u;
        const uint32_t bits = static_cast<uint32_t>(levels >> kBanks[bank].firstPin) & mask;
        volatile uint32_t& word =
            mMemory.words()[(kSysRio + static_cast<uint32_t>(bank) * kBankSize + kRioSyncIn) / 4];
        // Written directly, because store() discards writes to SYNC_IN, and atomically, because
        // the program may be reading the word through its mapping.
        __atomic_store_n(const_cast<uint32_t*>(&word), bits, __ATOMIC_SEQ_CST);
    }
}

void Rp1GpioWindow::selectGpio(int pin)
{
    // As the kernel's pin controller makes a pin a GPIO: the pad's input on and its
    // output driver enabled, FUNCSEL 5 with the overrides at their normal values.
    const uint32_t pad = read(padOffset(pin));
    store(padOffset(pin), (pad | kPadInEnable) & ~kPadOutDisable);
    const uint32_t ctrl = read(ctrlOffset(pin));
    // A CTRL at its reset value 0x1f becomes 0x05; bits outside FUNCSEL and the overrides stay.
    store(ctrlOffset(pin), (ctrl & ~(kFuncselMask | kOverrides)) | kFuncselGpio);
}

// Storing one bit to the SET or CLR alias leaves the bank's other pins alone. Pin 30 as output
// stores 4 at 0x16004.
void Rp1GpioWindow::setDirection(int pin, bool output)
{
    store(rioOffset(pin) + kRioOe + (output ? kSet : kClear) * kAliasSize, bitOf(pin));
}

void Rp1GpioWindow::setLatch(int pin, bool level)
{
    store(rioOffset(pin) + kRioOut + (level ? kSet : kClear) * kAliasSize, bitOf(pin));
}

int Rp1GpioWindow::function(int pin) const
{
    return static_cast<int>(read(ctrlOffset(pin)) & kFuncselMask);
}

// The window is one stretch of memory, so both offsets equal the one asked for. An alias offset is
// accepted and refers to the alias word, not to its base register.
std::optional<RegisterWord> Rp1GpioWindow::word(const std::string& block, uint32_t byteOffset) const
{
    if (block != "gpio" || byteOffset >= kWindowSize || byteOffset % 4 != 0)
    {
        return std::nullopt;
    }
    RegisterWord word;
    word.memoryOffset = byteOffset;
    word.gpioOffset = byteOffset;
    return word;
}
} // namespace orvelsim
