/*
 * Builds the chip from its scenario entry and answers a frame of any length with as many reply
 * bytes.
 */
#include "FillChip.hpp"

namespace orvelsim
{
namespace
{
uint8_t fillByte(const Json& description)
{
    const long fill = jsonInteger(description, "fill", 0);
    // Tested before the narrowing, which would turn 256 into 0.
    if (fill < 0 || fill > 255)
    {
        throw SimError("spi.chips: a fill chip's \"fill\" is a byte");
    }
    return static_cast<uint8_t>(fill);
}
} // namespace

FillChip::FillChip(const Json& description) : mFill(fillByte(description)) {}

Bytes FillChip::frame(const Bytes& mosi, const SpiFrameContext& /*context*/)
{
    return Bytes(mosi.size(), mFill);
}
} // namespace orvelsim
