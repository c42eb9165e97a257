// LOOP-IN8 / LOOP-IN16: 8 or 16 current-loop inputs on one or two AD7193 converters (LO:
// inputs 0..7, HI: inputs 8..15).
//
// Each loop current flows to ground through the input's 100 ohm sense resistor, whose top
// is pin AIN(k+1), k = i mod 8 (channel CHk against AINCOM, which is grounded), of
// converter i div 8. 20 mA give 2 V; the converter's 2.5 V reference is full scale at
// 25 mA. Each input's factory calibration reads milliamps: 25 mA over 2^24 codes at gain 1.
// The board has no actions of its own.
//
// Scenario fields: "inputs": the loop currents in mA (unlisted inputs: 0 mA); "chips":
// {"adc_lo": {...}, "adc_hi": {...}} for the SPI wiring.
//
// Control names: "input.N.milliamps", "input.N.volts" (across the sense resistor, read
// only), and "adc.lo.<name>", "adc.hi.<name>".
#pragma once

#include "Ad7193Pair.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"

#include <vector>

namespace orvelsim
{
class LoopInBoard : public BoardModel
{
  public:
    LoopInBoard(ModelContext& context, const Json& description, int converters);

    void powerCycle() override { mAdcs.reset(); }
    std::optional<std::pair<float, float>> factoryCalibration(int number) const override;

    std::optional<double> getValue(const std::string& name) override;
    bool setValue(const std::string& name, double value) override;

  private:
    double senseVolts(int input) const;
    double pinVolts(int adc, int pin) const;

    std::vector<double> mMilliamps;
    Ad7193Pair mAdcs;
};
} // namespace orvelsim
