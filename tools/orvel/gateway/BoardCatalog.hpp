// What the gateway serves of each board type: the inputs that a reading gives (by the
// names of the board's access in orvel, "0", "v1") and the outputs that may be written,
// known without the board, so that a configuration and its register map can be checked
// and printed on any machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvel::gateway
{
enum class InputKind
{
    Analogue, // a measured quantity in a unit, with the converter's code behind it
    Level,    // a digital input: 0 or 1
    Count     // a count or a signal the board reports: a whole number
};

struct InputChannel
{
    std::string name;
    InputKind kind;
    std::string unit; // the unit of an analogue input (PROBE inputs: by their sensor)
};

enum class OutputKind
{
    Analogue, // a value in `unit`, turned into a DAC code through the output's calibration
    Level,    // a digital output: on or off
    Choice    // one of `choices`, by name or by its number in the list
};

struct OutputChannel
{
    std::string name;
    OutputKind kind;
    std::string unit; // an analogue output's
    double low = 0;   // an analogue output's usual range, for dashboards
    double high = 0;
    std::vector<std::string> choices; // a choice output's, in number order; "off" and "on"
                                      // for a level
};

struct BoardType
{
    std::string name;  // "PROBE8", as orvel names the type
    unsigned typeCode; // OVBC_TYP_...
    std::vector<InputChannel> inputs;
    std::vector<OutputChannel> outputs;
    unsigned spiChips = 0; // the chip selects it takes (ADC, DAC, converters, expanders)
    bool sensors = false;  // its inputs take a sensor type (PROBE4/8)
};

// Names of types, inputs, outputs and choices are taken in any case: "ON", "V1".
std::string lowerCase(std::string text);

// The board types the gateway serves.
const std::vector<BoardType>& boardTypes();
// The type named `name` (as orvel names it, any case); null when none is.
const BoardType* boardTypeNamed(const std::string& name);
// "AIN8-AOUT2, PROBE4, ..."
std::string boardTypeList();

// The index of the input or output named `name`; nullopt when the type has none of
// that name.
std::optional<unsigned> inputIndex(const BoardType& type, const std::string& name);
std::optional<unsigned> outputIndex(const BoardType& type, const std::string& name);

// A PROBE input's sensor: "raw", "rtd" or a thermocouple type letter ("K"), as orvel
// read's --sensor takes it; nullopt when `name` is none of them.
std::optional<std::string> sensorNamed(const std::string& name);
// The unit of a PROBE input with that sensor: "mV" raw, "°C" otherwise.
std::string sensorUnit(const std::string& sensor);
} // namespace orvel::gateway
