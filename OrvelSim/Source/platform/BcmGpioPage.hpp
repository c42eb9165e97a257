// The GPIO registers of the BCM2835, BCM2836, BCM2837 and BCM2711: the peripheral blocks
// that the GPIO library maps (clock manager, GPIO, pads, PWM, ARM timer), one 4096-byte
// page each at the SoC's peripheral base.
//
// GPIO semantics are the SoC's: GPFSEL0..5 select each pin's function in three bits
// (0 input, 1 output), a 1 written to GPSETn / GPCLRn drives the pin's output latch high /
// low (both read 0: they are write-only triggers), GPLEVn reads the pins. The other
// blocks keep what is written. /dev/mem maps the five blocks at their physical
// addresses; /dev/gpiomem maps the GPIO page whatever offset is asked for.
#pragma once

#include "GpioLayout.hpp"

#include <array>

namespace orvelsim
{
class BcmGpioPage : public GpioLayout
{
  public:
    static constexpr size_t kPageSize = 4096;

    explicit BcmGpioPage(uint32_t peripheralBase);

    const RegisterMemory& memory() const override { return mMemory; }
    const char* gpiomemNode() const override { return "/dev/gpiomem"; }
    long mapPhysical(uint64_t physical, size_t length, MappedRegion& region) const override;
    long mapGpiomem(size_t length, MappedRegion& region) const override;

    PinDrive drive() override;
    void store(uint32_t byteOffset, uint32_t value) override;
    bool takeStores(const std::function<void()>& publish) override;
    void showLevels(uint64_t levels) override;

    void selectGpio(int pin) override;
    void setDirection(int pin, bool output) override;
    void setLatch(int pin, bool level) override;
    int function(int pin) const override;

    std::optional<RegisterWord> word(const std::string& block, uint32_t byteOffset) const override;

  private:
    static constexpr size_t kSelectWords = 6; // GPFSEL0..5, three bits per pin

    volatile uint32_t* gpioWords() const;
    void setFunction(int pin, uint32_t function);

    uint32_t mPeripheralBase;
    RegisterMemory mMemory;
    uint64_t mLatch = 0;
    std::array<uint32_t, kSelectWords> mSelects{}; // the function selects mOutputs is from
    uint64_t mOutputs = 0;
};
} // namespace orvelsim
