/*
 * Holds one current per loop input and turns it into a sense voltage when a converter asks for a
 * pin. The converters get a callback to pinVolts() instead of stored voltages, so a current
 * changed through setValue() counts from the next time they ask. Names that are not inputs are
 * passed on to the converter pair for reading.
 */
#include "LoopInBoard.hpp"

#include "ModelNames.hpp"

namespace orvelsim
{
namespace
{
constexpr int kInputsPerAdc = 8;
constexpr double kSenseOhms = 100.0;
// Half scale, code 8388608, therefore reads 12.5 mA.
constexpr float kMilliampsPerCode = 25.0f / 16777216.0f; // 2.5 V over 100 ohm, gain 1
} // namespace

// mMilliamps is declared before mAdcs and so is sized first, which the callback relies on. The
// callback also ties the converters to this object's address.
LoopInBoard::LoopInBoard(ModelContext& context, const Json& description, int converters)
    : mMilliamps(static_cast<size_t>(kInputsPerAdc * converters), 0.0),
      mAdcs(context, description, converters,
            [this](int adc, int pin) { return pinVolts(adc, pin); })
{
    const Json inputs = description.value("inputs", Json::array());
    if (!inputs.is_array() || inputs.size() > mMilliamps.size())
    {
        throw SimError("inputs: at most " + std::to_string(mMilliamps.size()) + " loop currents");
    }
    // A shorter list is allowed; the inputs it leaves out keep 0 mA.
    for (size_t input = 0; input < inputs.size(); ++input)
    {
        if (!inputs[input].is_number())
        {
            throw SimError("inputs: loop currents are numbers of milliamps");
        }
        mMilliamps[input] = inputs[input].get<double>();
    }
}

std::optional<std::pair<float, float>> LoopInBoard::factoryCalibration(int number) const
{
    if (number < static_cast<int>(mMilliamps.size()))
    {
        return std::pair{0.0f, kMilliampsPerCode};
    }
    return std::nullopt;
}

double LoopInBoard::senseVolts(int input) const
{
    // For example, 20 mA is 0.02 A and gives 2 V over 100 ohm.
    return mMilliamps.at(input) / 1000.0 * kSenseOhms;
}

double LoopInBoard::pinVolts(int adc, int pin) const
{
    // AINCOM (pin 0) is grounded; AIN1..AIN8 carry inputs 0..7 of the converter.
    return pin == 0 ? 0.0 : senseVolts(adc * kInputsPerAdc + pin - 1);
}

std::optional<double> LoopInBoard::getValue(const std::string& name)
{
    if (std::optional<EntryName> entry =
            numberedName(name, "input", static_cast<int>(mMilliamps.size())))
    {
        if (entry->field == "milliamps")
        {
            return mMilliamps[entry->entry];
        }
        if (entry->field == "volts")
        {
            return senseVolts(entry->entry);
        }
        return std::nullopt;
    }
    return mAdcs.value(name);
}

bool LoopInBoard::setValue(const std::string& name, double value)
{
    std::optional<EntryName> entry =
        numberedName(name, "input", static_cast<int>(mMilliamps.size()));
    // Only the current can be set; the voltage is derived from it.
    if (entry && entry->field == "milliamps")
    {
        mMilliamps[entry->entry] = value;
        return true;
    }
    return false;
}
} // namespace orvelsim
