// PROBE4 / PROBE8: four or eight temperature inputs on one or two AD7193 converters (LO:
// inputs 0..3, HI: inputs 4..7), and a cold-junction sensor read by the management
// microcontroller.
//
// Input i is the differential pair AIN(2k+1) - AIN(2k+2), k = i mod 4 (channel CHk), of
// converter i div 4; the negative leg sits at ground. Output P(k) of that converter switches
// the input's front end: low (the pull-down's level when the output is off), the sensor
// is connected straight to the pair, for a thermocouple or a voltage; high, a 1 mA
// excitation current flows through the sensor, for an RTD. So a thermocouple gives its
// EMF on the low setting, and its EMF plus the excitation across its 10 ohm loop on the
// high one; an RTD gives nothing without excitation and R x 1 mA with it; a voltage source
// gives its voltage either way. A thermocouple's EMF is that of its type (ITS-90 reference
// functions) at its temperature, less that at the cold junction, which is the board's
// temperature. Each input's factory calibration reads the pair in millivolts (or, with
// the excitation, in ohms): 2.5 V over 2^24 codes at gain 1.
//
// Action 32, read, 2 bytes: the cold-junction temperature, little-endian, as a 13-bit two's
// complement count of 1/16 degC in bits 15..3.
//
// Scenario fields: "inputs": a list of {"sensor": "thermocouple", "type": "K",
// "celsius": t}, {"sensor": "rtd", "celsius": t} or {"sensor": "volts", "millivolts": v}
// (unlisted inputs: 0 mV); "cold_junction": the board's temperature in degC (25 by
// default); "chips": {"adc_lo": {...}, "adc_hi": {...}} for the SPI wiring.
//
// Control names: "input.N.sensor" (0 voltage, 1 thermocouple, 2 RTD), "input.N.type"
// (thermocouple type 1 to 8: B, E, J, K, N, R, S, T), "input.N.celsius", "input.N.millivolts"
// (set: the input becomes a voltage source; read: what its pair carries now),
// "input.N.ohms" (an RTD's resistance), "input.N.excited" (1 while switched to RTD),
// "cold_junction.celsius", and "adc.lo.<name>", "adc.hi.<name>".
#pragma once

#include "../sensors/Thermocouples.hpp"
#include "Ad7193Pair.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"

#include <vector>

namespace orvelsim
{
class ProbeBoard : public BoardModel
{
  public:
    ProbeBoard(ModelContext& context, const Json& description, int converters);

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    void powerCycle() override { mAdcs.reset(); }
    std::optional<std::pair<float, float>> factoryCalibration(int number) const override;

    std::optional<double> getValue(const std::string& name) override;
    bool setValue(const std::string& name, double value) override;

  private:
    enum class Sensor
    {
        Volts = 0,
        Thermocouple = 1,
        Rtd = 2
    };
    struct Input
    {
        Sensor sensor = Sensor::Volts;
        thermocouple::Type type = thermocouple::Type::K;
        double celsius = 25.0;
        double millivolts = 0.0;
    };

    static Input parseInput(const Json& description);
    bool excited(int input) const;
    double millivolts(int input) const;
    double pinVolts(int adc, int pin) const;
    bool setInput(Input& input, const std::string& field, double value);

    std::vector<Input> mInputs;
    double mColdJunction = 25.0;
    Ad7193Pair mAdcs;
};
} // namespace orvelsim
