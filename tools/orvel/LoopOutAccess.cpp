// LOOP-OUT8 and LOOP-OUT16: 8 or 16 current-loop outputs, eight on each DAC80508
// converter (the Lo converter on the first chip select, the Hi converter on the second).
//
// A write loads the one output's data register and nothing else. The board's set-up of
// its converters (Initialise) soft-resets them, which would drop every other output to
// its reset level, and the converters cannot be read back to restore them; a converter
// needs no set-up after power-on to take its data registers.
#include "BoardAccess.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"

#include "OrvelBoardLoopOut16.hpp"
#include "OrvelBoardLoopOut8.hpp"
#include "OrvelConverterChannels.hpp"
#include "OrvelDac80508.h"
#include "OrvelLoopOut816.h"

namespace orvel
{
namespace
{
constexpr int kMilliampDecimals = 3;

template <typename Object, unsigned kOutputs> class LoopOutAccess : public ObjectAccess<Object>
{
  public:
    LoopOutAccess(const BoardTarget& target, uint8_t typeByte, const SpiPlace& spi)
        : ObjectAccess<Object>(target, typeByte, target.bus, target.address,
                               static_cast<uint8_t>(spi.bus)),
          mSpi(spi)
    {
    }

    unsigned calibrationEntries() const override { return kOutputs; }
    CalibrationUse calibrationUse(unsigned number) const override
    {
        return {"output " + std::to_string(number), true};
    }

    unsigned writeOptions() const override { return kOptionSpi | kOptionCode; }

    Setting write(const std::string& output, const std::string& value,
                  const IoOptions& options) override
    {
        const auto number = static_cast<unsigned>(wholeArgument("OUTPUT", output, 0, kOutputs - 1));
        const Quantity quantity = this->outputValue(std::to_string(number), value, options.code,
                                                    number, "mA", kMilliampDecimals);
        const OrvelLoopOut816Place_t place = OrvelLoopOut816OutputPlace(number);
        const unsigned chipSelect = mSpi.chipSelects[place.dac];
        OrvelSpiInterface converter(static_cast<uint8_t>(mSpi.bus), 1);
        checkResult(
            converter.Open(static_cast<uint8_t>(chipSelect), kSpiSpeedHz, kOrvelConverterSpiMode),
            "opening its converter on /dev/spidev" + std::to_string(mSpi.bus) + "." +
                std::to_string(chipSelect));
        checkResult(OrvelDac80508WriteValue(converter.GetControl(), place.channel,
                                            static_cast<uint32_t>(*quantity.code)),
                    "setting output " + quantity.name);
        return this->written(quantity);
    }

  private:
    SpiPlace mSpi;
};

// The default stack's converters: /dev/spidev1.4 and 1.5.
const SpiPlace kDefaultSpi8{1, {4}};
const SpiPlace kDefaultSpi16{1, {4, 5}};
} // namespace

std::unique_ptr<BoardAccess> makeLoopOutAccess(const BoardTarget& target, uint8_t typeByte,
                                               const IoOptions& options)
{
    if (typeCode(typeByte) == OVBC_TYP_LOOP_OUT8)
    {
        return std::make_unique<LoopOutAccess<OrvelBoardLoopOut8, 8>>(
            target, typeByte, spiPlace(options, kDefaultSpi8, "converter"));
    }
    return std::make_unique<LoopOutAccess<OrvelBoardLoopOut16, 16>>(
        target, typeByte, spiPlace(options, kDefaultSpi16, "Lo and Hi converters"));
}
} // namespace orvel
