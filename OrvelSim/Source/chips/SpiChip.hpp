// A chip on an SPI bus: it sees one frame per chip-select assertion.
#pragma once

#include "../Common.hpp"

namespace orvelsim
{
struct SpiFrameContext
{
    int bus;
    int chipSelect;
    int subAddress;
    uint32_t mode;
    uint32_t speedHz;
};

class SpiChip
{
  public:
    virtual ~SpiChip() = default;
    // The bytes the chip drives on MISO while `mosi` is clocked in, one per byte.
    virtual Bytes frame(const Bytes& mosi, const SpiFrameContext& context) = 0;
};
} // namespace orvelsim
