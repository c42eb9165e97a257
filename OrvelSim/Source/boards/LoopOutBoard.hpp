// LOOP-OUT8 and LOOP-OUT16: 8 or 16 current-loop outputs, eight per DAC80508 converter.
//
// Output n is channel n mod 8 of the Lo converter (n < 8) or of the Hi converter. Each
// channel's voltage drives the board's voltage-to-current stage, which sinks 1 mA of loop
// current per 100 mV (a 100 ohm sense resistor): the DAC's 0 to 2.5 V span gives 0 to 25 mA,
// room for 4-20 mA with over-range and fault levels on either side. The stage saturates at
// 25 mA. The board has no actions of its own; its factory calibration takes milliamps
// (2621.44 codes per mA).
//
// Control names: "output.<n>.code" (the active code), ".register" (the buffer), ".volts",
// ".ma" (loop current); "dac.<k>.sync", ".config", ".gain", ".brdcast", ".status",
// ".device_id" (registers of converter k, 0 = Lo, 1 = Hi), ".mode" (SPI mode of its last
// frame) and ".frames".
//
// Scenario fields: "chips": {"dac_lo": {"bus", "cs", "sub_address", "variant"}} and, on a
// LOOP-OUT16, "dac_hi" likewise.
#pragma once

#include "../Connection.hpp"
#include "../chips/Dac80508.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"

#include <array>

namespace orvelsim
{
template <int kConverters> class LoopOutBoard : public BoardModel
{
  public:
    static constexpr int kOutputs = kConverters * Dac80508::kOutputs;

    LoopOutBoard(ModelContext& context, const Json& description);

    void powerCycle() override;
    std::optional<std::pair<float, float>> factoryCalibration(int number) const override;
    std::optional<double> getValue(const std::string& name) override;

  private:
    const Dac80508& converterOf(int output) const { return mDacs[output / Dac80508::kOutputs]; }
    double loopMilliamps(int output) const;

    std::array<Dac80508, kConverters> mDacs;
    // Dropped first, before the chips they wire.
    std::array<Connection, kConverters> mWires;
};

using LoopOut8Board = LoopOutBoard<1>;
using LoopOut16Board = LoopOutBoard<2>;
} // namespace orvelsim
