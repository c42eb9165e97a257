// The AD7193 converters of a board with one or two of them: LO, and on the larger model
// HI. Each is wired where the board's scenario entry places it ("chips": {"adc_lo": {...},
// "adc_hi": {...}}), sees its analog pins through the board's front end, and offers its
// state to the control API as "adc.lo.<name>" and "adc.hi.<name>" (see Ad7193::value).
#pragma once

#include "../Connection.hpp"
#include "../Json.hpp"
#include "../chips/Ad7193.hpp"
#include "ModelContext.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvelsim
{
class Ad7193Pair
{
  public:
    static constexpr int kLo = 0;
    static constexpr int kHi = 1;

    // What pin `pin` of converter `adc` sees (see Ad7193::PinSource).
    using FrontEnd = std::function<double(int adc, int pin)>;

    Ad7193Pair(ModelContext& context, const Json& description, int converters, FrontEnd frontEnd);
    Ad7193Pair(const Ad7193Pair&) = delete;
    Ad7193Pair& operator=(const Ad7193Pair&) = delete;

    int count() const { return mCount; }
    Ad7193& adc(int adc) { return adc == kLo ? mLo : mHi; }
    const Ad7193& adc(int adc) const { return adc == kLo ? mLo : mHi; }

    // The die temperature of every converter (the board's temperature).
    void setCelsius(double celsius);
    // Power lost: every converter back to its power-on state.
    void reset();
    std::optional<double> value(const std::string& name);

  private:
    int mCount;
    Ad7193 mLo;
    Ad7193 mHi;
    // Dropped first, before the converters they wire.
    Connection mLoWire;
    Connection mHiWire;
};
} // namespace orvelsim
