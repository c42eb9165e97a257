// The SoC's peripheral register pages that the GPIO library maps: clock manager, GPIO,
// pads, PWM and ARM timer, one 4096-byte page each, held in a memory file so that every
// mapping of a block shares the same words.
//
// GPIO semantics are the SoC's: GPFSEL words select each pin's function, a 1 written to
// GPSETn / GPCLRn drives the pin's output latch high / low, GPLEVn reads the pins (an
// output reads its latch, an input the level driven from outside). The program writes
// these words directly, with no system call. Where stores can be trapped (StoreTrap),
// each one reaches store() as it happens, so every write acts as on the SoC. Elsewhere
// the page is writable: pending set and clear words are then taken with an atomic
// exchange and applied at every simulated call, at every control call and by a
// background applier, and two writes between two applications cannot be told apart.
#pragma once

#include "../Connection.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvelsim
{
class GpioRegisters
{
  public:
    static constexpr int kPinCount = 54;
    static constexpr size_t kPageSize = 4096;

    // `peripheralBase` is the SoC's physical peripheral base; none for a SoC whose GPIO
    // does not sit in these blocks. `lock` is the simulator's lock, taken by the applier.
    GpioRegisters(std::optional<uint32_t> peripheralBase, std::mutex& lock);
    ~GpioRegisters();
    GpioRegisters(const GpioRegisters&) = delete;
    GpioRegisters& operator=(const GpioRegisters&) = delete;

    int backingFd() const { return mBackingFd; }
    bool hasBlocks() const { return mPeripheralBase.has_value(); }
    // The page index of the block at physical address `physical`, if any.
    std::optional<size_t> pageOfPhysical(uint64_t physical) const;
    size_t gpioPage() const;
    // Name and physical address of page `page`.
    const char* blockName(size_t page) const;
    uint64_t physicalOfPage(size_t page) const;
    // Called when the program comes to depend on the pins moving by themselves: it maps a
    // page, or waits for an edge. From then on the background applier runs, so that the
    // models' timed signals (a ready line, a timed sample) change while it makes no call.
    void startApplier();
    // Ends the background applier; it must not run while the simulation is torn down.
    void stopApplier();
    // One 32-bit store of the program into the GPIO page (lock held).
    void store(uint32_t byteOffset, uint32_t value);

    // Applies pending set/clear writes and function changes to the pin levels (lock held).
    // A call made from inside an application (by a ticker or a listener) does nothing:
    // the application under way publishes its changes.
    void apply();

    // Test and model side (lock held): the level driven into an input pin. It reaches the
    // pin at once, also from inside an application, so that a pulse that a model drives
    // (a ready line low for a 4 µs conversion) is seen as its two edges.
    void setInput(int pin, bool level);
    // Kernel side (lock held), as its GPIO driver writes the registers: the pin's
    // function-select code, and its output latch.
    void setFunction(int pin, int function);
    void driveLatch(int pin, bool level);
    bool level(int pin);
    int mode(int pin) const;
    uint64_t risingEdges(int pin) const { return mRising.at(pin); }
    uint64_t fallingEdges(int pin) const { return mFalling.at(pin); }
    std::optional<uint32_t> readWord(const std::string& block, uint32_t byteOffset) const;
    bool writeWord(const std::string& block, uint32_t byteOffset, uint32_t value);

    // Model side: called on every level change of a pin, lock held, until the connection
    // is dropped.
    using EdgeListener = std::function<void(int pin, bool rising)>;
    Connection subscribe(EdgeListener listener);
    // Model side: called before every application of the pins, lock held, so that a
    // model's time-driven state (a conversion that ends, a timed sample) reaches the pin
    // levels it drives even while the program makes no call.
    using Ticker = std::function<void()>;
    Connection addTicker(Ticker ticker);

  private:
    volatile uint32_t* gpioWords() const;
    void publish(int bank);
    void runApplier();

    std::optional<uint32_t> mPeripheralBase;
    std::mutex& mLock;
    int mBackingFd = -1;
    void* mView = nullptr;
    std::array<uint32_t, 2> mLatch{};
    std::array<uint32_t, 2> mInputs{};
    std::array<uint32_t, 2> mLevels{};
    std::array<uint64_t, kPinCount> mRising{};
    std::array<uint64_t, kPinCount> mFalling{};
    std::map<int, EdgeListener> mListeners;
    std::map<int, Ticker> mTickers;
    int mNextListener = 0;
    bool mApplying = false;
    std::atomic<bool> mStopApplier{false};
    std::thread mApplier;
};
} // namespace orvelsim
