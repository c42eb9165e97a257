// How a SoC lays its GPIO out in registers, beneath the one pin model of GpioRegisters.
//
// The BCM2835 to BCM2711 have one 4096-byte GPIO page (function selects, set and clear
// triggers, levels) among their peripheral blocks (BcmGpioPage); the BCM2712 reaches its
// header pins through the RP1 I/O controller's GPIO window of 0x30000 bytes
// (Rp1GpioWindow). A layout keeps its registers in a memory file that the program's
// mappings share, turns the stores into which pins drive their latch and at what level,
// shows the pins' levels where the program reads them, and carries out the kernel's
// GPIO set-up the way that SoC's driver writes the registers. The pin model (levels,
// edges, listeners, the pin applier) is GpioRegisters'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orvelsim
{
// Register memory shared by the simulator and the program's mappings: a memory file of
// its own and the simulator's view of it, zero-filled.
class RegisterMemory
{
  public:
    explicit RegisterMemory(size_t bytes);
    ~RegisterMemory();
    RegisterMemory(const RegisterMemory&) = delete;
    RegisterMemory& operator=(const RegisterMemory&) = delete;

    int fd() const { return mFd; }
    size_t size() const { return mSize; }
    volatile uint32_t* words() const { return static_cast<volatile uint32_t*>(mView); }

  private:
    size_t mSize;
    int mFd = -1;
    void* mView = nullptr;
};

// Which pins drive their output latch, and the latches (bit n: pin n).
struct PinDrive
{
    uint64_t outputs = 0;
    uint64_t latch = 0;
};

inline bool operator!=(const PinDrive& a, const PinDrive& b)
{
    return a.outputs != b.outputs || a.latch != b.latch;
}

// Where a mapping lands in the register memory.
struct MappedRegion
{
    off_t offset = 0;
    bool gpio = false; // the GPIO block: the program's stores must reach the pin model
};

// A word of a named block, for the control API: where it sits in the register memory,
// and its byte offset in the GPIO block when it is one of its words (a write then acts
// as a store of the program).
struct RegisterWord
{
    size_t memoryOffset = 0;
    std::optional<uint32_t> gpioOffset;
};

class GpioLayout
{
  public:
    virtual ~GpioLayout() = default;

    virtual const RegisterMemory& memory() const = 0;
    // The node that maps the GPIO block alone ("/dev/gpiomem", "/dev/gpiomem0").
    virtual const char* gpiomemNode() const = 0;
    // A mapping of /dev/mem at `physical`, or of the GPIO node, of `length` bytes: 0 with
    // the region, or a negated errno.
    virtual long mapPhysical(uint64_t physical, size_t length, MappedRegion& region) const = 0;
    virtual long mapGpiomem(size_t length, MappedRegion& region) const = 0;

    // The pins' drive as the registers hold it now.
    virtual PinDrive drive() = 0;
    // One 32-bit store at `byteOffset` of the GPIO block, acting as on the SoC.
    virtual void store(uint32_t byteOffset, uint32_t value) = 0;
    // The stores that a writable (untrapped) mapping left in the trigger and alias words
    // since the last look, applied step by step with `publish` after each step; false
    // when there were none.
    virtual bool takeStores(const std::function<void()>& publish) = 0;
    // The pins' levels (bit n: pin n) into the registers that read them.
    virtual void showLevels(uint64_t levels) = 0;

    // The kernel's GPIO driver: the pin becomes a GPIO (keeping its direction when it is
    // one already), an input or an output, and its output latch is set.
    virtual void selectGpio(int pin) = 0;
    virtual void setDirection(int pin, bool output) = 0;
    virtual void setLatch(int pin, bool level) = 0;
    // The pin's function-select code (a GPFSEL field; FUNCSEL on the RP1).
    virtual int function(int pin) const = 0;

    virtual std::optional<RegisterWord> word(const std::string& block,
                                             uint32_t byteOffset) const = 0;
};
} // namespace orvelsim
