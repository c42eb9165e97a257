/*
 * Holds a fixed table of board types with their inputs and outputs, and finds entries in it by
 * name. makeBoardTypes() builds the table on the first call of boardTypes(), and the other lookups
 * search it or one of its entries. A channel's position in its list is the index that callers get,
 * so the order of the lists matters as much as the names.
 */
#include "BoardCatalog.hpp"

#include "OrvelBoardCommon.h"

#include <algorithm>
#include <cctype>

namespace orvel::gateway
{
namespace
{
// Names the inputs by their position, so input "3" has index 3.
std::vector<InputChannel> numberedInputs(unsigned count, InputKind kind, const std::string& unit)
{
    std::vector<InputChannel> inputs;
    for (unsigned input = 0; input < count; ++input)
    {
        inputs.push_back({std::to_string(input), kind, unit});
    }
    return inputs;
}

// Copies the pattern and replaces its name, so unit, range and choices are the same for each
// output.
std::vector<OutputChannel> numberedOutputs(unsigned count, const OutputChannel& each)
{
    std::vector<OutputChannel> outputs;
    for (unsigned output = 0; output < count; ++output)
    {
        OutputChannel numbered = each;
        numbered.name = std::to_string(output);
        outputs.push_back(numbered);
    }
    return outputs;
}

// The 4-20 mA loop outputs take 0 to 24 mA on their converters' scale.
const OutputChannel kLoopOutput{"", OutputKind::Analogue, "mA", 0, 24, {}};
// A choice's position is its number: "off" is 0 and "on" is 1.
const OutputChannel kLevelOutput{"", OutputKind::Level, "", 0, 1, {"off", "on"}};

// Type names must be in upper case and channel names in lower case, because the lookups fold the
// wanted name that way and then compare exactly. The number after the channel lists is spiChips; a
// final true sets sensors.
std::vector<BoardType> makeBoardTypes()
{
    const OutputChannel voltOutput{"", OutputKind::Analogue, "V", 0, 10, {}};
    OutputChannel outputA = voltOutput;
    outputA.name = "a";
    OutputChannel outputB = voltOutput;
    outputB.name = "b";
    return {
        {"AIN8-AOUT2",
         OVBC_TYP_AIN8_AOUT2,
         numberedInputs(8, InputKind::Analogue, "V"),
         {outputA, outputB},
         2},
        {"LOGIC16-24V", OVBC_TYP_LOGIC16_24V, numberedInputs(16, InputKind::Level, ""),
         numberedOutputs(16, kLevelOutput), 1},
        {"ETH-POWER",
         OVBC_TYP_ETH_POWER,
         {{"v1", InputKind::Analogue, "V"},
          {"v2", InputKind::Analogue, "V"},
          {"vp", InputKind::Analogue, "V"},
          {"5v", InputKind::Analogue, "V"},
          {"5i", InputKind::Analogue, "A"},
          {"temperature", InputKind::Analogue, "°C"},
          {"power-signal", InputKind::Count, ""},
          {"t2-signal", InputKind::Count, ""},
          {"watchdog-signal", InputKind::Count, ""},
          {"power-cycles", InputKind::Count, ""},
          {"watchdog-power-cycles", InputKind::Count, ""},
          {"over-temperature-power-cycles", InputKind::Count, ""}},
         {{"v2", OutputKind::Choice, "", 0, 2, {"off", "on", "auto"}},
          {"fan", OutputKind::Choice, "", 0, 1, {"off", "on"}}},
         0},
        {"LOOP-IN8", OVBC_TYP_LOOP_IN8, numberedInputs(8, InputKind::Analogue, "mA"), {}, 1},
        {"LOOP-IN16", OVBC_TYP_LOOP_IN16, numberedInputs(16, InputKind::Analogue, "mA"), {}, 2},
        {"LOOP-OUT8", OVBC_TYP_LOOP_OUT8, {}, numberedOutputs(8, kLoopOutput), 1},
        {"LOOP-OUT16", OVBC_TYP_LOOP_OUT16, {}, numberedOutputs(16, kLoopOutput), 2},
        {"PROBE4", OVBC_TYP_PROBE4, numberedInputs(4, InputKind::Analogue, "°C"), {}, 1, true},
        {"PROBE8", OVBC_TYP_PROBE8, numberedInputs(8, InputKind::Analogue, "°C"), {}, 2, true},
    };
}

// Folds just the wanted name, not the listed ones: "V2" becomes "v2", which is index 1 among
// ETH-POWER's inputs and 0 among its outputs.
template <typename Channel>
std::optional<unsigned> indexNamed(const std::vector<Channel>& channels, const std::string& name)
{
    const std::string wanted = lowerCase(name);
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (channels[i].name == wanted)
        {
            return static_cast<unsigned>(i);
        }
    }
    return std::nullopt;
}
} // namespace

std::string lowerCase(std::string text)
{
    // Taken as unsigned char because tolower() is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const std::vector<BoardType>& boardTypes()
{
    // Built once, also when several threads call at the same time, and not changed afterwards, so
    // pointers and references into it stay valid.
    static const std::vector<BoardType> types = makeBoardTypes();
    return types;
}

// The pointer leads into the shared table; the caller does not own it.
const BoardType* boardTypeNamed(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const BoardType& type : boardTypes())
    {
        if (type.name == upper)
        {
            return &type;
        }
    }
    return nullptr;
}

std::string boardTypeList()
{
    std::string list;
    for (const BoardType& type : boardTypes())
    {
        list += (list.empty() ? "" : ", ") + type.name;
    }
    return list;
}

std::optional<unsigned> inputIndex(const BoardType& type, const std::string& name)
{
    return indexNamed(type.inputs, name);
}

std::optional<unsigned> outputIndex(const BoardType& type, const std::string& name)
{
    return indexNamed(type.outputs, name);
}

// Brings a name to its one stored form: "RAW" gives "raw" and "k" gives "K". The length test comes
// first, so an empty name or "kj" gives nullopt.
std::optional<std::string> sensorNamed(const std::string& name)
{
    const std::string lower = lowerCase(name);
    if (lower == "raw" || lower == "rtd")
    {
        return lower;
    }
    if (lower.size() == 1 && std::string("bejknrst").find(lower[0]) != std::string::npos)
    {
        return std::string(1, static_cast<char>(std::toupper(lower[0])));
    }
    return std::nullopt;
}

// Expects the form that sensorNamed() returns, as the comparison is case-sensitive.
std::string sensorUnit(const std::string& sensor)
{
    return sensor == "raw" ? "mV" : "°C";
}
} // namespace orvel::gateway
