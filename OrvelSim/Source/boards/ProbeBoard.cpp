/*
 * Simulates the analog front end of a temperature board. The scenario fills a list of inputs, and
 * the converters call back for a pin's voltage, which is worked out from the input's sensor, the
 * cold junction and the converter's own output pins. A program that switches an output therefore
 * changes what the same input gives. Control names read and change the same state, and a change is
 * refused if it would put a sensor outside its curve.
 */
#include "ProbeBoard.hpp"

#include "../sensors/PlatinumRtd.hpp"
#include "ModelNames.hpp"

#include <algorithm>
#include <cmath>

namespace orvelsim
{
namespace
{
constexpr uint8_t kActColdJunction = 32;
constexpr int kInputsPerAdc = 4;
constexpr double kExcitationAmps = 1e-3;
constexpr double kThermocoupleLoopOhms = 10.0;
constexpr float kMillivoltsPerCode = 2500.0f / 16777216.0f; // 2.5 V reference, gain 1

// The cold-junction sensor: 1/16 degC per count in a 13-bit two's complement field.
constexpr double kCountsPerDegree = 16.0;
constexpr long kCountMin = -4096;
constexpr long kCountMax = 4095;
} // namespace

// The members are built in the order of their declaration, so the inputs and the cold junction
// exist before the converters receive a callback that reads them.
ProbeBoard::ProbeBoard(ModelContext& context, const Json& description, int converters)
    : mInputs(static_cast<size_t>(kInputsPerAdc * converters)),
      mColdJunction(jsonNumber(description, "cold_junction", 25.0)),
      mAdcs(context, description, converters,
            [this](int adc, int pin) { return pinVolts(adc, pin); })
{
    const Json inputs = description.value("inputs", Json::array());
    if (!inputs.is_array() || inputs.size() > mInputs.size())
    {
        throw SimError("inputs: at most " + std::to_string(mInputs.size()) + " inputs");
    }
    for (size_t input = 0; input < inputs.size(); ++input)
    {
        mInputs[input] = parseInput(inputs[input]);
    }
    mAdcs.setCelsius(mColdJunction);
}

ProbeBoard::Input ProbeBoard::parseInput(const Json& description)
{
    // Starts from the defaults, a voltage source of 0 mV at 25 degC, so a description needs to
    // name just what differs. The temperature is range-checked for the two temperature sensors and
    // not for a voltage.
    Input input;
    const std::string sensor = jsonString(description, "sensor", "volts");
    input.celsius = jsonNumber(description, "celsius", input.celsius);
    if (sensor == "thermocouple")
    {
        const std::string letter = jsonString(description, "type", "K");
        const std::optional<thermocouple::Type> type = thermocouple::typeNamed(letter);
        if (!type)
        {
            throw SimError("inputs: no thermocouple type \"" + letter +
                           "\" (B, E, J, K, N, R, S, T)");
        }
        input.sensor = Sensor::Thermocouple;
        input.type = *type;
        if (!thermocouple::inRange(input.type, input.celsius))
        {
            throw SimError("inputs: type " + letter + " does not reach " +
                           std::to_string(input.celsius) + " degC");
        }
    }
    else if (sensor == "rtd")
    {
        input.sensor = Sensor::Rtd;
        if (!rtd::inRange(input.celsius))
        {
            throw SimError("inputs: an RTD reads -200 to 850 degC");
        }
    }
    else if (sensor == "volts")
    {
        input.millivolts = jsonNumber(description, "millivolts", 0.0);
    }
    else
    {
        throw SimError("inputs: sensor \"" + sensor + "\" is not thermocouple, rtd or volts");
    }
    return input;
}

// The scale is in millivolts per code; as the excitation is 1 mA, the same figure reads ohms for
// an RTD. Numbers past the last input have no calibration.
std::optional<std::pair<float, float>> ProbeBoard::factoryCalibration(int number) const
{
    if (number < static_cast<int>(mInputs.size()))
    {
        return std::pair{0.0f, kMillivoltsPerCode};
    }
    return std::nullopt;
}

std::optional<Bytes> ProbeBoard::readAction(uint8_t action, size_t /*count*/)
{
    if (action != kActColdJunction)
    {
        return std::nullopt;
    }
    // At 25 degC the count is 400, and 400 * 8 = 3200 (0x0C80) goes out as 80 0C. The clamp comes
    // before the multiplication, so the product stays within -32768 to 32760 and fits the 16-bit
    // field. Multiplying by 8 leaves the low three bits zero for negative counts too.
    const long count = std::lround(mColdJunction * kCountsPerDegree);
    const auto field = static_cast<int16_t>(std::clamp(count, kCountMin, kCountMax) * 8);
    Bytes record(2);
    putLe16(record, 0, static_cast<uint16_t>(field));
    return record;
}

bool ProbeBoard::excited(int input) const
{
    // Input 5 is bit 1 of converter 1. An output that is not enabled reads as 0 here, whatever its
    // latch holds, so the input then counts as not excited.
    return (mAdcs.adc(input / kInputsPerAdc).outputs() >> (input % kInputsPerAdc)) & 1;
}

double ProbeBoard::millivolts(int input) const
{
    const Input& in = mInputs.at(input);
    // This is 1.0 or 0.0 millivolts per ohm, to be multiplied by the resistance the current flows
    // through: 110 ohms give 110 mV.
    const double excitationMillivolts = excited(input) ? kExcitationAmps * 1000.0 : 0.0;
    switch (in.sensor)
    {
    case Sensor::Thermocouple:
        // With the sensor at the cold junction's temperature the two references cancel, leaving 0
        // mV, or 1.0 * 10 = 10 mV while excited.
        return thermocouple::referenceMillivolts(in.type, in.celsius) -
               thermocouple::referenceMillivolts(in.type, mColdJunction) +
               excitationMillivolts * kThermocoupleLoopOhms;
    case Sensor::Rtd:
        return excitationMillivolts * rtd::ohms(in.celsius);
    case Sensor::Volts:
        break;
    }
    return in.millivolts;
}

double ProbeBoard::pinVolts(int adc, int pin) const
{
    // The positive leg of pair k is AIN(2k+1); the negative legs and AINCOM are at ground.
    if (pin % 2 == 0)
    {
        return 0.0;
    }
    // Pin 3 of converter 1 gives 1 * 4 + (3 - 1) / 2 = input 5.
    const int input = adc * kInputsPerAdc + (pin - 1) / 2;
    return millivolts(input) / 1000.0;
}

std::optional<double> ProbeBoard::getValue(const std::string& name)
{
    if (std::optional<EntryName> entry =
            numberedName(name, "input", static_cast<int>(mInputs.size())))
    {
        const Input& input = mInputs[entry->entry];
        if (entry->field == "sensor")
        {
            return static_cast<double>(input.sensor);
        }
        if (entry->field == "type")
        {
            // Control values count the types from 1, the enumeration from 0; setInput takes the 1
            // off again.
            return static_cast<double>(input.type) + 1;
        }
        if (entry->field == "celsius")
        {
            return input.celsius;
        }
        if (entry->field == "millivolts")
        {
            // Computed from the sensor and the excitation, so it can differ from the stored field,
            // which holds the setting of a voltage source.
            return millivolts(entry->entry);
        }
        if (entry->field == "ohms" && input.sensor == Sensor::Rtd)
        {
            return rtd::ohms(input.celsius);
        }
        if (entry->field == "excited")
        {
            return excited(entry->entry) ? 1 : 0;
        }
        return std::nullopt;
    }
    if (name == "cold_junction.celsius")
    {
        return mColdJunction;
    }
    // Names that are neither an input's nor the cold junction's are left to the converters.
    return mAdcs.value(name);
}

// Edits a copy and stores it after the range check, so a refused change leaves the input as it
// was. The order of settings matters: an input at 900 degC has to be brought to 850 or below
// before it can become an RTD.
bool ProbeBoard::setInput(Input& input, const std::string& field, double value)
{
    Input changed = input;
    // The comparison with the floor refuses fractions such as 1.5, which the cast would otherwise
    // cut down to a valid sensor.
    if (field == "sensor" && value >= 0 && value <= 2 && value == std::floor(value))
    {
        changed.sensor = static_cast<Sensor>(static_cast<int>(value));
    }
    else if (field == "type" && value >= 1 && value <= thermocouple::kTypes &&
             value == std::floor(value))
    {
        changed.type = static_cast<thermocouple::Type>(static_cast<int>(value) - 1);
    }
    else if (field == "celsius")
    {
        changed.celsius = value;
    }
    else if (field == "millivolts")
    {
        // Setting a voltage also replaces a thermocouple or RTD, whose curve would otherwise
        // decide the reading; its type and temperature stay stored.
        changed.sensor = Sensor::Volts;
        changed.millivolts = value;
    }
    else
    {
        return false;
    }
    // A sensor is only ever at a temperature its curve covers.
    if ((changed.sensor == Sensor::Thermocouple &&
         !thermocouple::inRange(changed.type, changed.celsius)) ||
        (changed.sensor == Sensor::Rtd && !rtd::inRange(changed.celsius)))
    {
        return false;
    }
    input = changed;
    return true;
}

bool ProbeBoard::setValue(const std::string& name, double value)
{
    if (std::optional<EntryName> entry =
            numberedName(name, "input", static_cast<int>(mInputs.size())))
    {
        return setInput(mInputs[entry->entry], entry->field, value);
    }
    if (name == "cold_junction.celsius")
    {
        mColdJunction = value;
        // The converters hold their own copy of the temperature, so it has to follow each change,
        // as it does in the constructor.
        mAdcs.setCelsius(value);
        return true;
    }
    return false;
}
} // namespace orvelsim
