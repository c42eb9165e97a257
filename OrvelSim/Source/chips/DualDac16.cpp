/*
 * Models a two-output DAC whose frames fill one register and may load either output, so a code can
 * wait for a later frame.
 */
#include "DualDac16.hpp"

namespace orvelsim
{
namespace
{
constexpr uint8_t kSelectB = 0x04;
constexpr uint8_t kLoadA = 0x10;
constexpr uint8_t kLoadB = 0x20;
constexpr uint8_t kFloatingMiso = 0xFF;
} // namespace

void DualDac16::reset()
{
    mRegisters.fill(0);
    mOutputs.fill(0);
}

Bytes DualDac16::frame(const Bytes& mosi, const SpiFrameContext& /*context*/)
{
    if (mosi.size() >= 3)
    {
        const uint8_t control = mosi[0];
        mRegisters[(control & kSelectB) ? 1 : 0] = static_cast<uint16_t>(mosi[1] << 8 | mosi[2]);
        // Tested after the register write, so control 0x10 outputs the code this same frame
        // brought.
        if (control & kLoadA)
        {
            mOutputs[0] = mRegisters[0];
        }
        if (control & kLoadB)
        {
            mOutputs[1] = mRegisters[1];
        }
        ++mFrames;
    }
    return Bytes(mosi.size(), kFloatingMiso);
}
} // namespace orvelsim
