/*
 * Turns a scenario's chip description into a chip object chosen by its "model" string and hands
 * the caller ownership; an unknown model or a fill value out of range throws SimError, so no null
 * pointer is returned.
 */
#include "SpiChip.hpp"

namespace orvelsim
{
namespace
{
// Answers every byte with the same value: a recognisable chip for routing checks.
class FillChip : public SpiChip
{
  public:
    explicit FillChip(uint8_t fill) : mFill(fill) {}
    Bytes frame(const Bytes& mosi, const SpiFrameContext& /*context*/) override
    {
        return Bytes(mosi.size(), mFill);
    }

  private:
    uint8_t mFill;
};

} // namespace

std::unique_ptr<SpiChip> createStandaloneChip(const Json& description)
{
    const std::string model = jsonString(description, "model", "");
    if (model == "fill")
    {
        long fill = jsonInteger(description, "fill", 0);
        // Tested as a long, because the cast below would turn 256 into 0.
        if (fill < 0 || fill > 255)
        {
            throw SimError("spi.chips: a fill chip's \"fill\" is a byte");
        }
        return std::make_unique<FillChip>(static_cast<uint8_t>(fill));
    }
    throw SimError("spi.chips: unknown chip model \"" + model + "\" (known: fill)");
}
} // namespace orvelsim
