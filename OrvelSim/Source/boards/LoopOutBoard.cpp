/*
 * Maps the board's outputs onto one or two DAC chips and derives each loop current from the chip's
 * output voltage at the moment it is read. The board stores no output state of its own: the Pi
 * writes the chips over SPI, and getValue() looks at their codes, registers and voltages. Output
 * numbers are split by division into converter and channel, in the same order as kRoles lists the
 * converters.
 */
#include "LoopOutBoard.hpp"

#include "ModelNames.hpp"

#include <algorithm>
#include <utility>

namespace orvelsim
{
namespace
{
// The scenario roles of the converters: Lo (outputs 0..7), then Hi (outputs 8..15).
constexpr const char* kRoles[] = {"dac_lo", "dac_hi"};

constexpr double kMilliampsPerVolt = 10.0; // 100 ohm sense resistor
constexpr double kMaxMilliamps = 25.0;
// 65536 codes span 2.5 V, that is 25 mA.
constexpr float kCodesPerMilliamp = 2621.44f;

// The converter registers a control name can read.
struct RegisterName
{
    const char* name;
    int address;
};

const RegisterName kRegisterNames[] = {{"device_id", 0x1}, {"sync", 0x2},    {"config", 0x3},
                                       {"gain", 0x4},      {"brdcast", 0x6}, {"status", 0x7}};

// Returns a reference into the description, or to an empty object that lives as long as the
// program, so the result stays valid without a copy. A missing or malformed "chips" counts as no
// entry.
const Json& chipEntry(const Json& description, const char* role)
{
    static const Json kNone = Json::object();
    auto chips = description.find("chips");
    if (chips == description.end() || !chips->is_object() || !chips->contains(role))
    {
        return kNone;
    }
    return (*chips)[role];
}

// Expands to one constructor call for each converter, so that each chip is built in place from its
// own scenario entry.
template <size_t... I>
std::array<Dac80508, sizeof...(I)> makeConverters(const Json& description,
                                                  std::index_sequence<I...>)
{
    return {Dac80508(chipEntry(description, kRoles[I]))...};
}
} // namespace

template <int kConverters>
LoopOutBoard<kConverters>::LoopOutBoard(ModelContext& context, const Json& description)
    : mDacs(makeConverters(description, std::make_index_sequence<kConverters>{}))
{
    for (int converter = 0; converter < kConverters; ++converter)
    {
        // The connection is kept in a member because the wiring has to last as long as the board.
        mWires[converter] = context.wireChip(description, kRoles[converter], mDacs[converter]);
    }
}

template <int kConverters> void LoopOutBoard<kConverters>::powerCycle()
{
    for (Dac80508& dac : mDacs)
    {
        dac.reset();
    }
}

template <int kConverters>
std::optional<std::pair<float, float>>
LoopOutBoard<kConverters>::factoryCalibration(int number) const
{
    if (number < kOutputs)
    {
        // No zero offset, only a span: 10 mA correspond to about 26214 codes.
        return std::pair{0.0f, kCodesPerMilliamp};
    }
    return std::nullopt;
}

template <int kConverters> double LoopOutBoard<kConverters>::loopMilliamps(int output) const
{
    const double volts = converterOf(output).outputVolts(output % Dac80508::kOutputs);
    // The clamp is the stage's saturation: 0.4 V gives 4 mA, while 3 V would give 30 mA and is
    // held at 25 mA.
    return std::min(volts * kMilliampsPerVolt, kMaxMilliamps);
}

template <int kConverters>
std::optional<double> LoopOutBoard<kConverters>::getValue(const std::string& name)
{
    if (std::optional<EntryName> output = numberedName(name, "output", kOutputs))
    {
        const Dac80508& dac = converterOf(output->entry);
        const int channel = output->entry % Dac80508::kOutputs;
        if (output->field == "code")
        {
            // The active code and the buffer register are separate names because they can differ
            // while a written value waits to be taken over.
            return dac.activeCode(channel);
        }
        if (output->field == "register")
        {
            // The channel registers follow each other from address 0x8: output 10 is channel 2 of
            // converter 1, register 0xA.
            return dac.readRegister(0x8 + channel);
        }
        if (output->field == "volts")
        {
            return dac.outputVolts(channel);
        }
        if (output->field == "ma")
        {
            return loopMilliamps(output->entry);
        }
        return std::nullopt;
    }
    if (std::optional<EntryName> converter = numberedName(name, "dac", kConverters))
    {
        const Dac80508& dac = mDacs[converter->entry];
        if (converter->field == "mode")
        {
            return dac.lastMode();
        }
        if (converter->field == "frames")
        {
            return static_cast<double>(dac.frames());
        }
        for (const RegisterName& reg : kRegisterNames)
        {
            if (converter->field == reg.name)
            {
                return dac.readRegister(reg.address);
            }
        }
    }
    // Also reached by a "dac" name whose field matches no register.
    return std::nullopt;
}

// The member templates are defined in this source file, so each converter count in use must be
// instantiated here. A larger count would also need its role in kRoles.
template class LoopOutBoard<1>;
template class LoopOutBoard<2>;
} // namespace orvelsim
