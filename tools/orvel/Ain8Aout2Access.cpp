// AIN8-AOUT2: eight bipolar inputs on the board's ADC, outputs A and B on its DAC, and
// the converters' settings in its management microcontroller.
//
// The factory calibration of an input reads the ±5 V range (10 V over the 65536 codes),
// that of an output drives the 5 V range (65535 codes over 5 V); on a 10 V range each code
// stands for twice that, so an input read through its factory entry is scaled to the
// board's range, and an output written through one takes half the codes per volt. A user
// calibration is taken as it is: it was made on the range its user reads or drives.
#include "BoardAccess.hpp"
#include "Failure.hpp"
#include "Text.hpp"

#include "OrvelBoardAin8Aout2.hpp"

#include <cctype>

namespace orvel
{
namespace
{
constexpr unsigned kInputs = 8;
constexpr unsigned kOutputs = 2;
constexpr unsigned kFirstOutputEntry = 8; // calibration entries 8 and 9: outputs A and B
constexpr uint8_t kNoChipSelect = 255;    // a converter that Initialise leaves closed
const SpiPlace kDefaultSpi{0, {0, 1}};    // ADC, DAC
constexpr int kVoltDecimals = 4;
constexpr double kFactoryRangeVolts = 5.0; // the range that the factory entries are made for

// Any number other than 10 selects the 5 V range, so a value has to be checked before it gets
// here.
OrvelBcRange_t rangeOf(unsigned volts)
{
    return volts == 10 ? OVBC_RNG_10V : OVBC_RNG_5V;
}

unsigned voltsOf(OrvelBcRange_t range)
{
    return range == OVBC_RNG_10V ? 10 : 5;
}

std::string outputName(unsigned output)
{
    return std::string(1, static_cast<char>('A' + output));
}

class Ain8Aout2Access : public ObjectAccess<OrvelBoardAin8Aout2>
{
  public:
    Ain8Aout2Access(const BoardTarget& target, uint8_t typeByte, const SpiPlace& spi)
        : ObjectAccess(target, typeByte, target.bus, target.address, static_cast<uint8_t>(spi.bus)),
          mSpi(spi)
    {
    }

    unsigned calibrationEntries() const override { return kFirstOutputEntry + kOutputs; }

    CalibrationUse calibrationUse(unsigned number) const override
    {
        if (number < kInputs)
        {
            return {"input " + std::to_string(number), false};
        }
        // The flag tells outputs from inputs. Entry 9, for example, is 9 - 8 = 1, output B.
        // Numbers from calibrationEntries() upwards have no meaning here.
        return {"output " + outputName(number - kFirstOutputEntry), true};
    }

    std::vector<Setting> settings() override
    {
        OrvelBcRange_t outputRange = OVBC_RNG_5V;
        uint8_t convst = 0;
        uint8_t port = 0;
        uint32_t periodUs = 0;
        uint8_t pin = 0;
        checkResult(mBoard.GetOutputRange(&outputRange), "reading the output range");
        checkResult(mBoard.GetAdcConvstSource(&convst), "reading the CONVST source");
        checkResult(mBoard.GetExtPort(&port), "reading the external port");
        checkResult(mBoard.GetTimedAdc(&periodUs, &pin), "reading the timed sampling");
        // The input range and oversampling come first, from the same helper that supplies the
        // context of a reading, so both places show them alike.
        std::vector<Setting> settings = inputSettings();
        settings.push_back({"output-range", "0 to " + std::to_string(voltsOf(outputRange)) + " V",
                            voltsOf(outputRange)});
        settings.push_back({"convst-source", hexText(convst, 2), convst});
        settings.push_back({"external-port", hexText(port, 2), port});
        // A period of 0 means that timed sampling is off, and pin 0 that no GPIO pin is used: a
        // period of 1000 with pin 0 reads "every 1000 µs, no GPIO pin". The JSON value keeps both
        // raw numbers even when the text is just "off".
        settings.push_back({"timed-sampling",
                            periodUs == 0
                                ? "off"
                                : "every " + std::to_string(periodUs) + " µs, " +
                                      (pin == 0 ? "no GPIO pin" : "GPIO " + std::to_string(pin)),
                            {{"period_us", periodUs}, {"gpio_pin", pin}}});
        return settings;
    }

    unsigned readOptions() const override
    {
        return kOptionSpi | kOptionRange | kOptionOversampling;
    }
    unsigned writeOptions() const override { return kOptionSpi | kOptionRange | kOptionCode; }

    void startReading(const IoOptions& options) override
    {
        if (options.rangeVolts)
        {
            checkResult(mBoard.SetInputRange(rangeOf(*options.rangeVolts)),
                        "setting the input range");
        }
        if (options.oversampling)
        {
            checkResult(mBoard.SetAdcOsBits(static_cast<uint8_t>(*options.oversampling)),
                        "setting the oversampling");
        }
        mContext = inputSettings();
        mRangeScale = static_cast<double>(mContext[0].value.get<unsigned>()) / kFactoryRangeVolts;
        checkResult(mBoard.Initialise(static_cast<uint8_t>(mSpi.chipSelects[0]), kNoChipSelect,
                                      kSpiSpeedHz),
                    "opening the ADC on /dev/spidev" + std::to_string(mSpi.bus) + "." +
                        std::to_string(mSpi.chipSelects[0]));
    }

    Reading readInputs() override
    {
        checkResult(mBoard.SetSamplingMode(OVAD_ADC_START, ORVEL_GPIO_PIN_NONE),
                    "starting a conversion");
        waitUntilReady([this](uint8_t* pReady) { return mBoard.IsAdcReady(pReady); },
                       "waiting for the conversion");
        int32_t codes[kInputs] = {};
        double_t volts[kInputs] = {};
        checkResult(mBoard.AdcRead(codes, volts), "reading the ADC");
        const OrvelAnlCalibs_t& table = *mBoard.GetCalibrationsPtr();
        Reading reading{mContext, {}};
        for (unsigned input = 0; input < kInputs; ++input)
        {
            const bool factory = table.calibration[input].setFlg != 1;
            reading.inputs.push_back({std::to_string(input),
                                      volts[input] * (factory ? mRangeScale : 1.0), "V",
                                      kVoltDecimals, codes[input]});
        }
        return reading;
    }

    Setting write(const std::string& output, const std::string& value,
                  const IoOptions& options) override
    {
        const unsigned number = outputNumber(output);
        const unsigned entry = kFirstOutputEntry + number;
        // A factory entry takes volts on the 5 V range; on the 10 V range each code gives
        // twice the voltage, so the entry's counts per volt are halved there (a user entry
        // was made on the range its user drives).
        OrvelBcRange_t range = OVBC_RNG_5V;
        if (options.rangeVolts)
        {
            range = rangeOf(*options.rangeVolts);
        }
        else
        {
            checkResult(mBoard.GetOutputRange(&range), "reading the output range");
        }
        const bool factory = mBoard.GetCalibrationsPtr()->calibration[entry].setFlg != 1;
        const double spanScale = factory ? kFactoryRangeVolts / voltsOf(range) : 1.0;
        const Quantity quantity = outputValue(outputName(number), value, options.code, entry,
                                              "V", kVoltDecimals, spanScale);
        if (options.rangeVolts)
        {
            checkResult(mBoard.SetOutputRange(range), "setting the output range");
        }
        checkResult(mBoard.Initialise(kNoChipSelect, static_cast<uint8_t>(mSpi.chipSelects[1]),
                                      kSpiSpeedHz),
                    "opening the DAC on /dev/spidev" + std::to_string(mSpi.bus) + "." +
                        std::to_string(mSpi.chipSelects[1]));
        checkResult(
            mBoard.SetValue(static_cast<uint8_t>(number), static_cast<int32_t>(*quantity.code)),
            "setting output " + quantity.name);
        return written(quantity);
    }

    void save() override { checkResult(mBoard.SaveSettings(), "saving the settings"); }

  private:
    // The settings an input reading depends on: the range first.
    std::vector<Setting> inputSettings()
    {
        OrvelBcRange_t range = OVBC_RNG_5V;
        uint8_t oversampling = 0;
        checkResult(mBoard.GetInputRange(&range), "reading the input range");
        checkResult(mBoard.GetAdcOsBits(&oversampling), "reading the oversampling");
        // Each setting has a name, a text for people and a value for JSON, such as "±5 V" and 5.
        return {{"input-range", "±" + std::to_string(voltsOf(range)) + " V", voltsOf(range)},
                {"oversampling", std::to_string(oversampling), oversampling}};
    }

    // OUTPUT: a or b (either case), or 0 or 1.
    unsigned outputNumber(const std::string& output) const
    {
        // An empty name or one of several characters falls through to the failure below, which
        // must not return, as there is no number to give back.
        if (output.size() == 1)
        {
            // The cast comes first because tolower is undefined for negative values, which a plain
            // char can hold.
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(output[0])));
            if (c == 'a' || c == '0')
            {
                return 0;
            }
            if (c == 'b' || c == '1')
            {
                return 1;
            }
        }
        failUsage("OUTPUT: '" + output + "' is not an output of an AIN8-AOUT2 (a or b)");
    }

    SpiPlace mSpi;
    std::vector<Setting> mContext;
    double mRangeScale = 1.0; // the input range over the factory entries' 5 V
};
} // namespace

std::unique_ptr<BoardAccess> makeAin8Aout2Access(const BoardTarget& target, uint8_t typeByte,
                                                 const IoOptions& options)
{
    // The place needs two chip selects in the order ADC, DAC, because reading uses the first and
    // writing the second.
    return std::make_unique<Ain8Aout2Access>(target, typeByte,
                                             spiPlace(options, kDefaultSpi, "ADC,DAC"));
}
} // namespace orvel
