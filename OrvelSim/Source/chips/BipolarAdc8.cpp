/*
 * Turns the stored input voltages into 16-bit codes in convert() and holds them, so frame() clocks
 * out the last conversion even if the inputs have changed since.
 */
#include "BipolarAdc8.hpp"

#include <algorithm>
#include <cmath>

namespace orvelsim
{
namespace
{
// Conversion time without oversampling, microseconds; each oversampling step doubles it.
constexpr double kConversionUs = 4.0;
} // namespace

void BipolarAdc8::setInputCode(int input, int code)
{
    mVolts.at(input) = code * fullScale() / 32768.0;
}

void BipolarAdc8::convert(double nowUs)
{
    for (int input = 0; input < kInputs; ++input)
    {
        const double code = std::round(mVolts[input] / fullScale() * 32768.0);
        // An input of 5 V on the ±5 V range scales to 32768, one above int16_t, so the clamp must
        // come before the cast.
        mResults[input] = static_cast<int16_t>(std::clamp(code, -32768.0, 32767.0));
    }
    // Oversampling 3 gives 4 x 8 = 32 microseconds.
    mBusyUntilUs = nowUs + kConversionUs * (1 << mOversampling);
    ++mConversions;
}

void BipolarAdc8::reset()
{
    // Input voltages and the conversion count survive a reset.
    mResults.fill(0);
    mRange10V = false;
    mOversampling = 0;
    mBusyUntilUs = 0;
}

Bytes BipolarAdc8::frame(const Bytes& mosi, const SpiFrameContext& /*context*/)
{
    Bytes miso(mosi.size(), 0x00);
    for (size_t i = 0; i < miso.size() && i < 2 * kInputs; ++i)
    {
        const auto code = static_cast<uint16_t>(mResults[i / 2]);
        miso[i] = static_cast<uint8_t>(i % 2 == 0 ? code >> 8 : code);
    }
    return miso;
}
} // namespace orvelsim
