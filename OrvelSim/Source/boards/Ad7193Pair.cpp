/*
 * Wires one or two converters to the board's front end and routes resets, temperature and named
 * values to them.
 */
#include "Ad7193Pair.hpp"

namespace orvelsim
{
Ad7193Pair::Ad7193Pair(ModelContext& context, const Json& description, int converters,
                       FrontEnd frontEnd)
    : mCount(converters)
{
    mLo.setPinSource([frontEnd](int pin) { return frontEnd(kLo, pin); });
    mLoWire = context.wireChip(description, "adc_lo", mLo);
    // On a one-converter board mHi still exists, but has neither pin source nor wire.
    if (mCount > 1)
    {
        mHi.setPinSource([frontEnd](int pin) { return frontEnd(kHi, pin); });
        mHiWire = context.wireChip(description, "adc_hi", mHi);
    }
}

void Ad7193Pair::setCelsius(double celsius)
{
    mLo.setDieCelsius(celsius);
    mHi.setDieCelsius(celsius);
}

void Ad7193Pair::reset()
{
    mLo.reset();
    mHi.reset();
}

std::optional<double> Ad7193Pair::value(const std::string& name)
{
    // The loop stops at the converter count, so "adc.hi.x" finds nothing on a one-converter board;
    // "adc.lo.x" asks LO for "x".
    for (int converter = kLo; converter < mCount; ++converter)
    {
        const std::string prefix = converter == kLo ? "adc.lo." : "adc.hi.";
        if (name.compare(0, prefix.size(), prefix) == 0)
        {
            return adc(converter).value(name.substr(prefix.size()));
        }
    }
    return std::nullopt;
}
} // namespace orvelsim
