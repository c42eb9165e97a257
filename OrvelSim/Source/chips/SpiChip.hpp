// A chip on an SPI bus: it sees one frame per chip-select assertion.
#pragma once

#include "../Common.hpp"
#include "../Json.hpp"

#include <memory>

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

// A chip wired in a scenario's "spi.chips" list by its "model" name, outside any board.
std::unique_ptr<SpiChip> createStandaloneChip(const Json& description);
} // namespace orvelsim
