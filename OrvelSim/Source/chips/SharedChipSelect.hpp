// Several chips on one chip select, each told apart by an address of its own inside the
// frame (as port expanders with hardware address pins are). Every chip sees every frame;
// each drives MISO only when the frame addresses it and leaves it floating high (0xFF)
// otherwise, so the line carries the AND of what they clock out.
#pragma once

#include "SpiChip.hpp"

#include <vector>

namespace orvelsim
{
class SharedChipSelect : public SpiChip
{
  public:
    // The chips stay their owner's and must outlive this.
    explicit SharedChipSelect(std::vector<SpiChip*> chips) : mChips(std::move(chips)) {}

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override
    {
        Bytes miso(mosi.size(), 0xFF);
        for (SpiChip* chip : mChips)
        {
            const Bytes answer = chip->frame(mosi, context);
            for (size_t i = 0; i < miso.size() && i < answer.size(); ++i)
            {
                miso[i] &= answer[i];
            }
        }
        return miso;
    }

  private:
    std::vector<SpiChip*> mChips;
};
} // namespace orvelsim
