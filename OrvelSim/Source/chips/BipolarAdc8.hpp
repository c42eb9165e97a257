// The AIN8-AOUT2 board's ADC: eight bipolar 16-bit inputs sampled simultaneously.
//
// A conversion (started by its CONVST input) samples all eight inputs at once and keeps
// the codes until the next one; the chip is busy for a conversion time that doubles
// with each oversampling step. Reading the chip clocks out the eight codes, input 0
// first, each as 16-bit two's complement, most significant byte first. Full scale is
// ±5 V or ±10 V: code = V / full scale × 32768, rounded and clipped to the 16 bits.
#pragma once

#include "SpiChip.hpp"

#include <array>

namespace orvelsim
{
class BipolarAdc8 : public SpiChip
{
  public:
    static constexpr int kInputs = 8;

    void setInputVolts(int input, double volts) { mVolts.at(input) = volts; }
    double inputVolts(int input) const { return mVolts.at(input); }
    // Sets the input to the voltage that converts to exactly `code` on the present range.
    void setInputCode(int input, int code);
    void setRange10V(bool range10V) { mRange10V = range10V; }
    void setOversampling(int oversampling) { mOversampling = oversampling; }

    // Samples every input now (`nowUs` on the monotonic clock).
    void convert(double nowUs);
    bool busy(double nowUs) const { return nowUs < mBusyUntilUs; }
    // When the last conversion ends (or ended).
    double busyUntilUs() const { return mBusyUntilUs; }
    int16_t result(int input) const { return mResults.at(input); }
    uint64_t conversions() const { return mConversions; }
    void reset();

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

  private:
    double fullScale() const { return mRange10V ? 10.0 : 5.0; }

    std::array<double, kInputs> mVolts{};
    std::array<int16_t, kInputs> mResults{};
    bool mRange10V = false;
    int mOversampling = 0;
    double mBusyUntilUs = 0;
    uint64_t mConversions = 0;
};
} // namespace orvelsim
