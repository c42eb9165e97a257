// The GPIO window of the RP1 I/O controller behind the BCM2712 (Raspberry Pi 5), as
// /dev/gpiomem0 maps it: 0x30000 bytes, whatever file offset is asked for (a shorter or
// longer mapping gives EINVAL); root may map the same window through /dev/mem at physical
// 0x1f000d0000.
//
//   0x00000  IO_BANK0..2 at +0x0000, +0x4000, +0x8000: pin n of the bank has STATUS at 8n
//            (read-only, not simulated: reads 0) and CTRL at 8n+4 (FUNCSEL bits 0-4: 5 is
//            GPIO through SYS_RIO, 0x1f none, the reset value)
//   0x10000  SYS_RIO0..2: OUT +0, OE +4, SYNC_IN +8 (read-only: the bank's pin levels)
//   0x20000  PADS_BANK0..2: pin n at 4+4n (SLEWFAST 0, SCHMITT 1, PULL_DOWN 2, PULL_UP 3,
//            DRIVE 4-5, IN_ENABLE 6, OUT_DISABLE 7), kept as written
//
// Banks 0, 1 and 2 carry GPIOs 0-27 (the header's), 28-33 and 34-53. Every register has
// atomic aliases at +0x1000 (XOR), +0x2000 (SET) and +0x3000 (CLR) of its bank: a store
// there acts on the base register. A pin drives its OUT bit when CTRL selects GPIO
// (FUNCSEL 5) and its OE bit is set; the CTRL overrides and the pads' electrical settings
// are kept, not simulated. SYNC_IN reads what the pins carry: a driving pin its OUT bit,
// any other the level driven from outside.
#pragma once

#include "GpioLayout.hpp"

#include <vector>

namespace orvelsim
{
class Rp1GpioWindow : public GpioLayout
{
  public:
    static constexpr size_t kWindowSize = 0x30000;
    static constexpr uint64_t kPhysical = 0x1f000d0000;

    Rp1GpioWindow();

    const RegisterMemory& memory() const override { return mMemory; }
    const char* gpiomemNode() const override { return "/dev/gpiomem0"; }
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
    uint32_t read(uint32_t byteOffset) const;
    // The offsets of a pin's CTRL and pad, and of its bank's SYS_RIO block, and its bit.
    static uint32_t ctrlOffset(int pin);
    static uint32_t padOffset(int pin);
    static uint32_t rioOffset(int pin);
    static uint32_t bitOf(int pin);

    RegisterMemory mMemory;
    // The base registers whose aliases takeStores() looks at. A member, not a static: the
    // pin applier's thread may still take stores while the program's statics are destroyed
    // at its exit.
    const std::vector<uint32_t> mAliased;
};
} // namespace orvelsim
