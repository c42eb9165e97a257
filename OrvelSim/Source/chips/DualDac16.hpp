// The AIN8-AOUT2 board's DAC: two 16-bit outputs, A and B, each with an input register.
//
// A frame is 24 bits: a control byte, then the code, most significant byte first. In the
// control byte bit 2 selects the input register written (0: A, 1: B), bit 4 loads
// output A from its register and bit 5 output B, both at the end of the frame; so a first
// frame can fill register A alone and a second fill B and load both outputs together.
// A frame shorter than 24 bits is ignored; the chip drives nothing onto MISO.
#pragma once

#include "SpiChip.hpp"

#include <array>

namespace orvelsim
{
class DualDac16 : public SpiChip
{
  public:
    uint16_t output(int channel) const { return mOutputs.at(channel); }
    uint16_t inputRegister(int channel) const { return mRegisters.at(channel); }
    uint64_t frames() const { return mFrames; }
    void reset();

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

  private:
    std::array<uint16_t, 2> mRegisters{};
    std::array<uint16_t, 2> mOutputs{};
    uint64_t mFrames = 0;
};
} // namespace orvelsim
