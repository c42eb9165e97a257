// PROBE4/PROBE8 (temperature inputs) and LOOP-IN8/LOOP-IN16 (current-loop inputs): four or
// eight inputs on each of one or two AD7193 converters, the Lo converter on the first
// chip select and the Hi converter on the second.
//
// A reading takes one fresh result of each input: the converters run continuously over
// their enabled inputs in turn, so each is waited for and read as many times as it has
// inputs.
//
// What sits on a PROBE input is known to the board only by the converter's output pin of
// that input, which switches the RTD's excitation on: an input reads as an RTD (°C) where
// the pin is set, and as raw millivolts otherwise, unless --sensor names its sensor. The
// converters' set-up resets them, so the pins are read first and set again after it.
#include "BoardAccess.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelAd7193.h"
#include "OrvelBoardLoopIn16.hpp"
#include "OrvelBoardLoopIn8.hpp"
#include "OrvelBoardProbe4.hpp"
#include "OrvelBoardProbe8.hpp"
#include "OrvelConverterChannels.hpp"

#include <cctype>
#include <optional>

namespace orvel
{
namespace
{
constexpr unsigned kMostInputs = 16;
// Gain 1, filter word 96 (50 Hz output rate), no averaging or chopping, 50/60 Hz
// rejection, sinc4: the set-up of the examples.
constexpr uint8_t kGain = 1;
constexpr uint16_t kFilter = 96;
constexpr uint8_t kNotch = 1;

template <typename Object, unsigned kInputs, unsigned kConverters>
class Ad7193InputsAccess : public ObjectAccess<Object>
{
  public:
    static constexpr unsigned kInputsPerConverter = kInputs / kConverters;

    Ad7193InputsAccess(const BoardTarget& target, uint8_t typeByte, const SpiPlace& spi)
        : ObjectAccess<Object>(target, typeByte, target.bus, target.address,
                               static_cast<uint8_t>(spi.bus)),
          mSpi(spi)
    {
    }

    unsigned calibrationEntries() const override { return kInputs; }
    CalibrationUse calibrationUse(unsigned number) const override
    {
        return {"input " + std::to_string(number), false};
    }

    unsigned readOptions() const override { return kOptionSpi; }

    void startReading(const IoOptions& options) override
    {
        prepare(options);
        Object& board = this->mBoard;
        const auto lo = static_cast<uint8_t>(mSpi.chipSelects[0]);
        int result = 0;
        if constexpr (kConverters == 1)
        {
            result = board.Initialise(lo, kSpiSpeedHz);
        }
        else
        {
            result = board.Initialise(lo, static_cast<uint8_t>(mSpi.chipSelects[1]), kSpiSpeedHz);
        }
        checkResult(result, "setting up the converters on /dev/spidev" + std::to_string(mSpi.bus) +
                                "." + chipSelectsText());
        setUpInputs();
        checkResult(board.SelectInputs((1u << kInputs) - 1u), "selecting the inputs");
        checkResult(board.SetConfiguration(kGain, kFilter, 0, 0, kNotch, 0),
                    "configuring the converters");
        checkResult(board.SetSamplingMode(OVAD_ADC_CONTINUOUS), "starting the converters");
    }

    Reading readInputs() override
    {
        Object& board = this->mBoard;
        int32_t codes[kMostInputs] = {};
        double_t values[kMostInputs] = {};
        for (unsigned converter = 0; converter < kConverters; ++converter)
        {
            const auto adc = static_cast<typename Object::Adc>(converter);
            for (unsigned result = 0; result < kInputsPerConverter; ++result)
            {
                this->waitUntilReady(
                    [&board, adc](uint8_t* pReady) { return board.IsAdcReady(adc, pReady); },
                    "waiting for a conversion");
                checkResult(board.AdcRead(adc, codes, values), "reading the converters");
            }
        }
        return reading(codes, values);
    }

  protected:
    // Takes the options of the board's own, and what the board holds of them, before the
    // converters are set up.
    virtual void prepare(const IoOptions& /*options*/) {}
    // Sets the inputs up once the converters are.
    virtual void setUpInputs() {}
    virtual Reading reading(const int32_t* codes, const double_t* values) = 0;

    std::string chipSelectsText() const
    {
        std::string text;
        for (unsigned chipSelect : mSpi.chipSelects)
        {
            text += (text.empty() ? "" : ",") + std::to_string(chipSelect);
        }
        return text;
    }

    SpiPlace mSpi;
};

// LOOP-IN8/16: milliamps through the factory calibration.
template <typename Object, unsigned kInputs, unsigned kConverters>
class LoopInAccess : public Ad7193InputsAccess<Object, kInputs, kConverters>
{
  public:
    using Ad7193InputsAccess<Object, kInputs, kConverters>::Ad7193InputsAccess;

  protected:
    Reading reading(const int32_t* codes, const double_t* values) override
    {
        Reading reading;
        for (unsigned input = 0; input < kInputs; ++input)
        {
            reading.inputs.push_back({std::to_string(input), values[input], "mA", 3, codes[input]});
        }
        return reading;
    }
};

// What sits on a PROBE input: none (the calibrated value, millivolts), an RTD, or a
// thermocouple of a type.
struct Sensor
{
    OrvelAnlIpSensorType_t type = OVANL_IPS_RAW;
    OrvelCvtTcType_t thermocouple = OVCVT_TC_TYPE_NONE;
    std::string name = "raw";
};

const Sensor kRtd{OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, "rtd"};

// "K" (a thermocouple of type K), "rtd", "raw".
Sensor sensorNamed(const std::string& name, const std::string& given)
{
    static const char kTypes[] = "BEJKNRST"; // OVCVT_TC_TYPE_B to _T, in order
    std::string lower;
    for (char c : name)
    {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "raw" || lower == "rtd")
    {
        return lower == "rtd" ? kRtd : Sensor{};
    }
    const char* type = name.size() == 1 ? std::strchr(kTypes, std::toupper(name[0])) : nullptr;
    if (type == nullptr || *type == '\0')
    {
        failUsage("--sensor: '" + given +
                  "': the sensor is raw, rtd or a thermocouple type (B, E, J, K, N, R, S, T)");
    }
    return {OVANL_IPS_THERMOCOUPLE, static_cast<OrvelCvtTcType_t>(type - kTypes + 1),
            std::string(1, *type)};
}

// GPOCON: the general-purpose outputs' levels P0 to P3 in bits 0 to 3, P0 and P1 enabled
// by bit 4, P2 and P3 by bit 5.
constexpr unsigned kReadGpocon = 0x40u | (5u << 3);
constexpr uint32_t kGp10Enable = 0x10;
constexpr uint32_t kGp32Enable = 0x20;

// The pins of a converter that drive their RTD selection high, as a mask of its four
// inputs.
unsigned rtdPins(uint32_t gpocon)
{
    const uint32_t enabled =
        ((gpocon & kGp10Enable) != 0 ? 0x3u : 0u) | ((gpocon & kGp32Enable) != 0 ? 0xCu : 0u);
    return gpocon & enabled;
}

// PROBE4/8: degrees Celsius for thermocouples (compensated with the board's cold
// junction) and RTDs, millivolts for raw inputs.
template <typename Object, unsigned kInputs, unsigned kConverters>
class ProbeAccess : public Ad7193InputsAccess<Object, kInputs, kConverters>
{
  public:
    using Ad7193InputsAccess<Object, kInputs, kConverters>::Ad7193InputsAccess;

    unsigned readOptions() const override { return kOptionSpi | kOptionSensor; }

  protected:
    // --sensor INPUTS=SENSOR, INPUTS a number, a range (0-3) or a comma list of them; the
    // other inputs as the board's RTD selection has them.
    void prepare(const IoOptions& options) override
    {
        std::optional<Sensor> given[kInputs];
        for (const std::string& text : options.sensors)
        {
            const size_t equals = text.find('=');
            if (equals == std::string::npos)
            {
                failUsage("--sensor: '" + text + "' is not INPUTS=SENSOR");
            }
            const Sensor sensor = sensorNamed(text.substr(equals + 1), text);
            for (unsigned input : inputsNamed(text.substr(0, equals)))
            {
                given[input] = sensor;
            }
        }
        const unsigned rtds =
            std::all_of(std::begin(given), std::end(given),
                        [](const std::optional<Sensor>& s) { return s.has_value(); })
                ? 0u
                : boardRtds();
        for (unsigned input = 0; input < kInputs; ++input)
        {
            const bool rtd = ((rtds >> input) & 1u) != 0;
            mSensors[input] = given[input].value_or(rtd ? kRtd : Sensor{});
        }
    }

    // The inputs whose converter pin selects an RTD, bit n for input n.
    unsigned boardRtds() const
    {
        const SpiPlace& spi = this->mSpi;
        unsigned rtds = 0;
        for (unsigned converter = 0; converter < kConverters; ++converter)
        {
            const unsigned chipSelect = spi.chipSelects[converter];
            const std::string what = "reading the RTD selection on /dev/spidev" +
                                     std::to_string(spi.bus) + "." + std::to_string(chipSelect);
            OrvelSpiInterface channel(static_cast<uint8_t>(spi.bus), 1);
            checkResult(
                channel.Open(static_cast<uint8_t>(chipSelect), kSpiSpeedHz, kOrvelConverterSpiMode),
                what);
            uint32_t gpocon = 0;
            checkResult(
                OrvelAd7193WriteReadRegister(channel.GetControl(), kReadGpocon, 0, &gpocon, 1),
                what);
            rtds |= rtdPins(gpocon) << (converter * this->kInputsPerConverter);
        }
        return rtds;
    }

    // The sensors in the driver and in the inputs' hardware (an RTD is excited).
    void setUpInputs() override
    {
        for (unsigned input = 0; input < kInputs; ++input)
        {
            const Sensor& sensor = mSensors[input];
            checkResult(this->mBoard.SetInputType(static_cast<uint8_t>(input), sensor.type,
                                                  sensor.thermocouple,
                                                  sensor.type == OVANL_IPS_THERMOCOUPLE ? 1u : 0u),
                        "setting the sensor of input " + std::to_string(input));
        }
    }

    Reading reading(const int32_t* codes, const double_t* values) override
    {
        double_t degrees[kMostInputs] = {};
        double_t coldJunction = 0;
        checkResult(this->mBoard.GetDegValues(degrees), "converting to degrees");
        checkResult(this->mBoard.GetCjTemperature(&coldJunction),
                    "reading the cold-junction temperature");
        Json sensors = Json::array();
        std::string sensorsText;
        Reading reading;
        for (unsigned input = 0; input < kInputs; ++input)
        {
            const bool raw = mSensors[input].type == OVANL_IPS_RAW;
            reading.inputs.push_back({std::to_string(input), raw ? values[input] : degrees[input],
                                      raw ? "mV" : "°C", raw ? 4 : 2, codes[input]});
            sensors.push_back(mSensors[input].name);
            sensorsText += (input == 0 ? "" : " ") + mSensors[input].name;
        }
        reading.context = {{"cold-junction", fixedText(coldJunction, 2) + " °C", coldJunction},
                           {"sensors", sensorsText, sensors}};
        return reading;
    }

  private:
    std::vector<unsigned> inputsNamed(const std::string& text) const
    {
        std::vector<unsigned> inputs;
        size_t from = 0;
        while (from <= text.size())
        {
            const size_t comma = std::min(text.find(',', from), text.size());
            const std::string part = text.substr(from, comma - from);
            const size_t dash = part.find('-');
            const unsigned first = static_cast<unsigned>(
                wholeArgument("--sensor", part.substr(0, dash), 0, kInputs - 1));
            const unsigned last = dash == std::string::npos
                                      ? first
                                      : static_cast<unsigned>(wholeArgument(
                                            "--sensor", part.substr(dash + 1), first, kInputs - 1));
            for (unsigned input = first; input <= last; ++input)
            {
                inputs.push_back(input);
            }
            from = comma + 1;
        }
        return inputs;
    }

    Sensor mSensors[kInputs];
};

// The default stack's converters: PROBE8 on /dev/spidev1.0 and 1.1, LOOP-IN16 on 1.2
// and 1.3.
const SpiPlace kProbeSpi4{1, {0}};
const SpiPlace kProbeSpi8{1, {0, 1}};
const SpiPlace kLoopInSpi8{1, {2}};
const SpiPlace kLoopInSpi16{1, {2, 3}};
} // namespace

std::unique_ptr<BoardAccess> makeProbeAccess(const BoardTarget& target, uint8_t typeByte,
                                             const IoOptions& options)
{
    if (typeCode(typeByte) == OVBC_TYP_PROBE4)
    {
        return std::make_unique<ProbeAccess<OrvelBoardProbe4, 4, 1>>(
            target, typeByte, spiPlace(options, kProbeSpi4, "converter"));
    }
    return std::make_unique<ProbeAccess<OrvelBoardProbe8, 8, 2>>(
        target, typeByte, spiPlace(options, kProbeSpi8, "Lo and Hi converters"));
}

std::unique_ptr<BoardAccess> makeLoopInAccess(const BoardTarget& target, uint8_t typeByte,
                                              const IoOptions& options)
{
    if (typeCode(typeByte) == OVBC_TYP_LOOP_IN8)
    {
        return std::make_unique<LoopInAccess<OrvelBoardLoopIn8, 8, 1>>(
            target, typeByte, spiPlace(options, kLoopInSpi8, "converter"));
    }
    return std::make_unique<LoopInAccess<OrvelBoardLoopIn16, 16, 2>>(
        target, typeByte, spiPlace(options, kLoopInSpi16, "Lo and Hi converters"));
}
} // namespace orvel
