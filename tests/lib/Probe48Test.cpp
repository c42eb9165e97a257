// PROBE4 / PROBE8 board driver against the simulated board: input selection, results filed
// by their channel, sensor types switched in hardware, the cold junction, degrees, and the
// chip-select and interrupt records. What it shares with the other boards (construct,
// calibration table, refusals, descriptors) and with the current-loop boards (converter
// set-up, calibration sequence, configuration, sampling) runs in the shared suites joined
// at the end of the file.
#include "Ad7193BoardSuite.hpp"
#include "BoardCalibrationSuite.hpp"
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "SimTest.hpp"

#include "OrvelAd7193.h"
#include "OrvelProbe48.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <unistd.h>

using namespace orveltest;

namespace
{
// The address goes into both the scenario's JSON and OrvelProbe48Construct, so the driver finds
// the simulated board only while the two agree.
constexpr uint16_t kBoard = 0x21;
// The same bus is also written as a literal 1 in Probe8Json, Value and the cold junction test, and
// as the path in kI2c. They have to change together.
constexpr uint_t kChannel = 1;
const char* const kI2c = "/dev/i2c-1";
// Millivolts per code for a unipolar 24-bit result over a 2500 mV span, so it holds only at gain
// 1, which StartWith configures. For example 7.5 mV is 7.5 * 16777216 / 2500 = 50331.648, filed as
// code 50332.
constexpr double kMillivoltsPerCode = 2500.0 / 16777216.0;

// A PROBE8 with its converters on /dev/spidev1.0 (LO) and 1.1 (HI), inputs as `fields`.
std::string Probe8Json(int address, const std::string& fields = "", const char* type = "PROBE8")
{
    // `fields` is spliced in as bare JSON members without braces. The separating comma is added
    // only when there are some, since a trailing comma would not be valid JSON.
    return boardJson(type, address, 1,
                     R"("chips": {"adc_lo": {"bus": 1, "cs": 0}, "adc_hi": {"bus": 1, "cs": 1}})" +
                         (fields.empty() ? "" : ", " + fields));
}

// Holds one board control and its two SPI controls. The helpers return void because ASSERT macros
// need that, and a failed ASSERT leaves only the helper: the calling test carries on with its next
// line.
class Probe48Test : public SimTest
{
  protected:
    // Each test begins with a PROBE8 whose inputs are not described. A test that needs sensors, or
    // a PROBE4, calls StartWith again, which replaces the whole scenario.
    void SetUp() override { StartWith(""); }

    void TearDown() override
    {
        // The SPI controls go before the base class takes the simulation down, in the reverse of
        // the order they were constructed in.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        SimTest::TearDown();
    }

    // The board described by `fields`, constructed with both converters set up (LO only
    // for a PROBE4) at filter word 1, the log cleared.
    void StartWith(const std::string& fields, const char* type = "PROBE8")
    {
        // On a second call within a test these still belong to the previous scenario, so they are
        // released before Start sets up the new one. On the first call they are still
        // zero-initialised.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        Start(pi4Scenario(Probe8Json(kBoard, fields, type)));
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0)); // conversions take the time slept
        ASSERT_EQ(0, OrvelSpiConstruct(&mLo, ORVEL_SPI_BUS_1, 0, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mLo, 0, 1000000, 0));
        ASSERT_EQ(0, OrvelSpiConstruct(&mHi, ORVEL_SPI_BUS_1, 0, nullptr));
        ASSERT_EQ(0, OrvelProbe48Construct(&mCtrl, kChannel, kBoard));
        // The board has to be constructed and the SPI device opened before a converter can be
        // initialised on it. LO goes first here and HI follows only on a PROBE8.
        ASSERT_EQ(0, OrvelProbe48Initialise(&mCtrl, &mLo, OV_PROBE_48_ADC_LO));
        if (std::string(type) == "PROBE8")
        {
            ASSERT_EQ(0, OrvelSpiOpen(&mHi, 1, 1000000, 0));
            ASSERT_EQ(0, OrvelProbe48Initialise(&mCtrl, &mHi, OV_PROBE_48_ADC_HI));
        }
        // Gain 1 keeps kMillivoltsPerCode valid, and filter word 1 gives the AD7193's shortest
        // conversions, so polling ends soon. Averaging, chop, notch and sinc3 are all off.
        ASSERT_EQ(0, OrvelProbe48SetConfigurationBoard(&mCtrl, 1, 1, 0, 0, 0, 0));
        // Clearing last keeps the set-up transfers out of the log, so a test can compare the
        // complete list of frames with what it expects.
        OrvelSimLogClear();
    }

    // Keeps only the bytes sent, one entry per transfer in order. Comparing the whole vector
    // therefore also checks that there was no additional transfer.
    static std::vector<Bytes> Frames(const char* node)
    {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(node))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // Reads the simulated board's own state, not the driver's, which gives a test an independent
    // value to hold the driver's result against.
    static double Value(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }

    // Converts the channels of `mask` continuously, filing each converter's results,
    // until `done` holds (or a bound far beyond the conversions' time has passed).
    void ConvertUntil(uint32_t mask, const std::function<bool()>& done)
    {
        // The channels are chosen before continuous mode starts, so the conversions that follow
        // belong to `mask`. The converters are left running when this returns.
        ASSERT_EQ(0, OrvelProbe48SelectInputs(&mCtrl, mask));
        ASSERT_EQ(0, OrvelProbe48SetSamplingModeBoard(&mCtrl, OVAD_ADC_CONTINUOUS));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            // Both converters are polled in each pass because they finish independently. A result
            // is read only once its converter reports ready, and AdcRead files it by the channel
            // it came from.
            for (int adc = 0; adc < mCtrl.numAdc; ++adc)
            {
                uint8_t ready = 0;
                const auto id = static_cast<OrvelProbe48Adc_t>(adc);
                ASSERT_EQ(0, OrvelProbe48IsReady(&mCtrl, id, &ready));
                if (ready == 1)
                {
                    ASSERT_EQ(0, OrvelProbe48AdcRead(&mCtrl, id));
                }
            }
            // Simulated conversions advance by the time slept, so this pause is what lets them
            // finish, besides easing the polling.
            usleep(100);
        }
        // Tells a satisfied condition from an expired bound: without it a timeout would go
        // unnoticed and the test would go on with old readings.
        ASSERT_TRUE(done());
    }

    // Converts the inputs of bit mask `inputs` until each has a new reading.
    void ReadInputs(uint32_t inputs)
    {
        // Unipolar results are 0 or more, so -1 can mark an input with no new reading. A true
        // reading of 0, such as an RTD input without excitation gives, still counts as new.
        for (int32_t& raw : mCtrl.readings.rawReading)
        {
            raw = -1;
        }
        ConvertUntil(inputs, [this, inputs] {
            for (int i = 0; i < 8; ++i)
            {
                if (((inputs >> i) & 1) != 0 && mCtrl.readings.rawReading[i] < 0)
                {
                    return false;
                }
            }
            return true;
        });
    }

    // Handed to mCtrl by address in StartWith, so the SPI controls live beside it in the fixture
    // for as long as a test uses the board.
    OrvelSpiCtrl_t mLo{};
    OrvelSpiCtrl_t mHi{};
    OrvelProbe48Ctrl_t mCtrl{};
};

// Mask bits 0 to 3 become channel bits 8 to 11 of LO, bits 4 to 7 the same bits of HI, and bits 16
// and 17 go to both. With 0x300A5, LO gets 5 as 0x0500 and HI gets A as 0x0A00, each with 0x030000
// and the kept 0x18.
TEST_F(Probe48Test, SelectInputsSplitsTheMaskBetweenTheConverters)
{
    struct Case
    {
        uint32_t mask;
        uint32_t lo;
        uint32_t hi;
    };
    const Case cases[] = {{0x10003, 0x010318, 0x010018},
                          {0x000F0, 0x000018, 0x000F18},
                          {0x300A5, 0x030518, 0x030A18}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // Starts with every channel bit set, so the expected values hold only if SelectInputs
        // clears the old selection. The low byte 0x18 has to survive, as it holds settings other
        // than channels.
        mCtrl.control[0].configValue = mCtrl.control[1].configValue = 0x03FF18;
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelProbe48SelectInputs(&mCtrl, c.mask));
        EXPECT_EQ(c.lo, mCtrl.control[0].configValue);
        EXPECT_EQ(c.hi, mCtrl.control[1].configValue);
        // 0x10 is the AD7193 command to write register 2, the configuration, and the 24-bit value
        // follows with its most significant byte first.
        const auto frame = [](uint32_t v) {
            return std::vector<Bytes>{{0x10, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}};
        };
        EXPECT_EQ(frame(c.lo), Frames("/dev/spidev1.0"));
        EXPECT_EQ(frame(c.hi), Frames("/dev/spidev1.1"));
    }
    // Mask 0x11 selects one input on each converter, so HI would have been written too. The error
    // from LO has to end the call before that and come back unchanged.
    Fault("/dev/spidev1.0", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
    OrvelSimLogClear();
    EXPECT_EQ(ETIMEDOUT, OrvelProbe48SelectInputs(&mCtrl, 0x11));
    EXPECT_TRUE(Frames("/dev/spidev1.1").empty()) << "HI only after LO succeeded";
}

TEST_F(Probe48Test, ResultsAreFiledByTheChannelTheyCameFrom)
{
    // Inputs 2 and 5 have different channel numbers on different converters, so filing by
    // converter or by channel alone would put at least one result in the wrong place.
    StartWith(R"("cold_junction": 25, "inputs": [{}, {}, {"sensor": "volts", "millivolts": 7.5},
                 {}, {}, {"sensor": "volts", "millivolts": 250.0}])");
    ReadInputs(0x24); // inputs 2 (LO CH2) and 5 (HI CH1)
    EXPECT_EQ(std::lround(7.5 / kMillivoltsPerCode), mCtrl.readings.rawReading[2]);
    EXPECT_EQ(std::lround(250.0 / kMillivoltsPerCode), mCtrl.readings.rawReading[5]);

    // The temperature sensor and the shorted input, of every converter.
    mCtrl.readings.temperature[0] = mCtrl.readings.shorted[1] = -1;
    // Bits 16 and 17 select the temperature sensor and the shorted input on both converters. One
    // result is awaited from each, LO's temperature and HI's short, which covers both indexes of
    // the readings.
    ConvertUntil(0x30000, [this] {
        return mCtrl.readings.temperature[0] >= 0 && mCtrl.readings.shorted[1] >= 0;
    });
    EXPECT_EQ(0, mCtrl.readings.shorted[1]) << "unipolar zero";
    // The AD7193 sensor gives 2815 codes per kelvin in bipolar mode and twice that in unipolar. At
    // 25 degrees that is 5630 * 298.15 = 1678584.5, hence the tolerance of one code.
    EXPECT_NEAR(2 * 2815 * (25 + 273.15), mCtrl.readings.temperature[0], 1.0);

    // CH4..CH7 are no inputs of this board: such a result is refused and not filed.
    const OrvelProbe48Readings_t before = mCtrl.readings;
    // Writes the configuration register directly, as SelectInputs has no mask bit for these
    // channels. 0x002000 is bit 13, which is channel bit 8 plus 5, so LO converts CH5.
    ASSERT_EQ(0, OrvelAd7193WriteReadRegister(&mLo, 0x10, 0x002018, nullptr, 3));
    ASSERT_EQ(0, OrvelAd7193SetSamplingMode(&mCtrl.control[0], OVAD_ADC_START));
    uint8_t ready = 0;
    // The poll count bounds the wait. If no result ever comes, the loop ends and the EINVAL check
    // below is what decides the test.
    for (int polls = 0; ready != 1 && polls < 100000; ++polls)
    {
        usleep(100);
        ASSERT_EQ(0, OrvelProbe48IsReady(&mCtrl, OV_PROBE_48_ADC_LO, &ready));
    }
    EXPECT_EQ(EINVAL, OrvelProbe48AdcRead(&mCtrl, OV_PROBE_48_ADC_LO));
    // Compares the whole readings structure, so a result filed under any input, temperature or
    // short would show.
    EXPECT_EQ(0, std::memcmp(&before, &mCtrl.readings, sizeof before));
}

// The default stack's inputs read back as the temperatures they were set to, within the
// conversions' error, once each input's sensor is set in software and hardware.
TEST_F(Probe48Test, InputsReadTheirSensorsTemperatures)
{
    StartWith(R"("cold_junction": 24, "inputs": [
        {"sensor": "thermocouple", "type": "K", "celsius": 100},
        {"sensor": "thermocouple", "type": "J", "celsius": 250.5},
        {"sensor": "rtd", "celsius": 21.3}, {},
        {"sensor": "thermocouple", "type": "N", "celsius": 800},
        {"sensor": "rtd", "celsius": -40}])");
    // The table has to be loaded before AdcToEng, which scales the raw codes with it.
    ASSERT_EQ(0, OrvelProbe48GetCalibrations(&mCtrl)) << "the factory calibration: mV per count";
    const std::tuple<int, OrvelAnlIpSensorType_t, OrvelCvtTcType_t, double> inputs[] = {
        {0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 100.0},
        {1, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J, 250.5},
        {2, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 21.3},
        {4, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_N, 800.0},
        {5, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, -40.0},
    };
    for (const auto& [input, sensor, type, celsius] : inputs)
    {
        // Compensation is asked for on every input, RTDs included. Their expected temperatures
        // show that the cold junction's 24 degrees are not added to an RTD.
        ASSERT_EQ(0,
                  OrvelProbe48SetInputType(&mCtrl, static_cast<uint8_t>(input), sensor, type, 1));
    }
    double cj = 0;
    // This also stores the temperature in mCtrl, from where EngToDeg takes it. Without this read
    // the thermocouples would be compensated with an old value.
    ASSERT_EQ(0, OrvelProbe48GetCjTemperature(&mCtrl, &cj));
    EXPECT_EQ(24.0, cj);
    // 0x37 is inputs 0, 1, 2, 4 and 5. Input 3 has no sensor described and is left out.
    ReadInputs(0x37);
    // AdcToEng turns raw codes into millivolts and EngToDeg turns those into degrees, so the order
    // matters.
    ASSERT_EQ(0, OrvelProbe48AdcToEng(&mCtrl));
    ASSERT_EQ(0, OrvelProbe48EngToDeg(&mCtrl));
    for (const auto& [input, sensor, type, celsius] : inputs)
    {
        SCOPED_TRACE(input);
        EXPECT_NEAR(celsius, mCtrl.readings.degReading[input], 0.06);
    }
    // With 1 mA the millivolts equal the ohms. At 21.3 degrees a 100 ohm platinum sensor has about
    // 108.3 ohms and so gives about 108.3 mV.
    EXPECT_NEAR(Value("input.2.millivolts"), mCtrl.readings.engReading[2], 1e-3)
        << "the RTD in ohms: 1 mA of excitation";

    // An RTD input left switched for a thermocouple has no excitation: it reads 0 mV,
    // which a type K thermocouple would give at the cold junction's temperature.
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 2, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 1));
    ReadInputs(0x04);
    ASSERT_EQ(0, OrvelProbe48AdcToEng(&mCtrl));
    ASSERT_EQ(0, OrvelProbe48EngToDeg(&mCtrl));
    EXPECT_NEAR(24.0, mCtrl.readings.degReading[2], 0.06);
}

// Works on input 3 of the control alone, writing its sensor, type, compensation bit and
// engineering value directly, so the conversion is checked without converters or calibration.
TEST_F(Probe48Test, DegreesFollowEachInputsSensor)
{
    struct Case
    {
        const char* what;
        OrvelAnlIpSensorType_t sensor;
        OrvelCvtTcType_t type;
        uint32_t applyCj;
        double eng;
        double degrees;
    };
    // Compensation adds voltages, not temperatures. A type K gives 1.000 mV at 25 degrees, so 1.0
    // mV measured becomes 2.0 mV, which is 49.48 degrees. Adding 25 to the uncompensated 24.98
    // would give 49.98 and fail.
    const Case cases[] = {
        {"type K, compensated", OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 1, 1.0, 49.48},
        {"type K, not compensated", OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 0, 1.0, 24.98},
        {"no thermocouple type", OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_NONE, 1, 1.0, NAN},
        {"RTD", OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0, 138.5055, 100.0},
        {"raw", OVANL_IPS_RAW, OVCVT_TC_TYPE_K, 1, 1234.5, 1234.5},
    };
    mCtrl.readings.cjTemperature = 25.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mCtrl.sensorType[3] = c.sensor;
        mCtrl.tcType[3] = c.type;
        // applyCj holds one bit per input, so the case's 0 or 1 moves to bit 3.
        mCtrl.applyCj = c.applyCj << 3;
        mCtrl.readings.engReading[3] = c.eng;
        ASSERT_EQ(0, OrvelProbe48EngToDeg(&mCtrl));
        // NaN needs its own check, since EXPECT_NEAR fails for any comparison with it.
        if (std::isnan(c.degrees))
        {
            EXPECT_TRUE(std::isnan(mCtrl.readings.degReading[3]));
        }
        else
        {
            EXPECT_NEAR(c.degrees, mCtrl.readings.degReading[3], 0.01);
        }
    }
    EXPECT_EQ(0u, OrvelSimLogCount()) << "no bus: the stored cold junction is used";
}

TEST_F(Probe48Test, TheColdJunctionIsASixteenthOfADegreeCount)
{
    // In sixteenths, 3.125 is 50 and -0.125 is -2, which also checks the sign. -40.03 is -640.48
    // and reads as -640, or -40.0. Sixteenths are exact in binary, so the results are compared for
    // equality.
    const std::pair<double, double> cases[] = {
        {3.125, 3.125}, {-0.125, -0.125}, {24.0, 24.0}, {-40.03, -40.0}};
    for (const auto& [boardCelsius, expected] : cases)
    {
        SCOPED_TRACE(boardCelsius);
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "cold_junction.celsius", boardCelsius));
        OrvelSimLogClear();
        double value = 99;
        ASSERT_EQ(0, OrvelProbe48GetCjTemperature(&mCtrl, &value));
        EXPECT_EQ(expected, value);
        EXPECT_EQ(expected, mCtrl.readings.cjTemperature);
        // The temperature is fetched as one two-byte read of register 32, and the I2C device is
        // closed again afterwards.
        const std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_TRUE(transfers[0].read);
        EXPECT_EQ(32, transfers[0].reg);
        EXPECT_EQ(2u, transfers[0].in.size());
        ExpectAllClosed(kI2c);
    }
    // A failed read keeps, and hands back, the temperature read before.
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
    // 99 would remain if the failed call did not write its output. The -40.0 expected here was
    // stored by the last case above, so reordering the cases changes it.
    double value = 99;
    EXPECT_EQ(EREMOTEIO, OrvelProbe48GetCjTemperature(&mCtrl, &value));
    EXPECT_EQ(-40.0, value);
    // A transfer cut short to a count of 1 gives EIO, where the refused one gave EREMOTEIO. The
    // null pointer checks that the output is optional.
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 1);
    EXPECT_EQ(EIO, OrvelProbe48GetCjTemperature(&mCtrl, nullptr));
    EXPECT_EQ(-40.0, mCtrl.readings.cjTemperature);
}

TEST_F(Probe48Test, InputTypesSwitchTheInputsHardware)
{
    // Each converter's pins P0 to P3 switch the excitation of its four inputs, in the low bits of
    // register 5, written with command 0x28. Input 4 is HI's first, so HI goes from 0x30 to 0x31.
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 4, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x30}}), Frames("/dev/spidev1.0"))
        << "LO rewritten as it was";
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x31}}), Frames("/dev/spidev1.1")) << "P0 of HI";
    EXPECT_EQ(1, Value("input.4.excited"));
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 2, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J, 1));
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 3, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 1));
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 3, OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE, 0));
    // Only input 2 still asks for compensation. Input 3 set its bit as an RTD, and the change to
    // raw with 0 cleared it, along with its excitation, which returns LO to 0x30.
    EXPECT_EQ(0x04u, mCtrl.applyCj);
    EXPECT_EQ(OVANL_IPS_THERMOCOUPLE, mCtrl.sensorType[2]);
    EXPECT_EQ(OVCVT_TC_TYPE_J, mCtrl.tcType[2]);
    EXPECT_EQ(0x30, mCtrl.control[0].gpoconValue);
    EXPECT_EQ(0x31, mCtrl.control[1].gpoconValue);

    // Several inputs at once, in hardware only.
    OrvelSimLogClear();
    // Inputs 0 and 7 are in both masks and input 1 only in the first. LO gets P0 for input 0,
    // giving 0x31, with input 1 off. HI adds P3 for input 7 to the P0 still set for input 4,
    // giving 0x39.
    ASSERT_EQ(0, OrvelProbe48SetInputTypeHw(&mCtrl, 0x83, 0x81));
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x31}}), Frames("/dev/spidev1.0"));
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x39}}), Frames("/dev/spidev1.1"));
    EXPECT_EQ(OVANL_IPS_RAW, mCtrl.sensorType[0]) << "the software types stay";

    // Inputs, sensors and types the board does not have.
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, OrvelProbe48SetInputType(&mCtrl, 8, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    EXPECT_EQ(EINVAL, OrvelProbe48SetInputType(&mCtrl, 0, OVANL_IPS_MAX, OVCVT_TC_TYPE_NONE, 0));
    EXPECT_EQ(EINVAL,
              OrvelProbe48SetInputType(&mCtrl, 0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_MAX, 0));
    // With a single converter, input 4 has no pin to switch and is refused. Input 3, the last one
    // left, sets P3 of LO: 0x30 plus 0x08 is 0x38.
    StartWith("", "PROBE4");
    EXPECT_EQ(EINVAL, OrvelProbe48SetInputType(&mCtrl, 4, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    ASSERT_EQ(0, OrvelProbe48SetInputType(&mCtrl, 3, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x38}}), Frames("/dev/spidev1.0"));
}

TEST_F(Probe48Test, ChipSelectAndInterruptRecordsOfOneOrTwoConverters)
{
    const uint8_t ids[4] = {1, 2, 3, 4};
    // Bit 7 of the first two bytes is set in the record and only the low four bits of the value
    // are kept here: 0xF5 is sent as 0x85. The four ids follow unchanged.
    ASSERT_EQ(0, OrvelProbe48SetCeDecode4(&mCtrl, 0x81, 0xF5, ids));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size()) << "CE0 only";
    EXPECT_EQ(18, transfers[0].reg);
    EXPECT_EQ((Bytes{0x81, 0x85, 1, 2, 3, 4}), transfers[0].out);

    OrvelSimLogClear();
    // One record per converter, register 18 for the first and 19 for the second, both with the
    // same ids. Values given without bit 7, such as 0x01, gain it, and 0x82 stays as it is.
    ASSERT_EQ(0, OrvelProbe48SetCeDecode8(&mCtrl, 0x01, 0x02, 0x82, 0x03, ids));
    transfers = Transfers(kI2c);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ((Bytes{0x81, 0x82, 1, 2, 3, 4}), transfers[0].out);
    EXPECT_EQ(19, transfers[1].reg);
    EXPECT_EQ((Bytes{0x82, 0x83, 1, 2, 3, 4}), transfers[1].out);

    // Both masks are sent low byte first, 0x0102 as 02 01. In the last byte, bit 0 belongs to the
    // first converter and bit 1 to the second, and each is set unless its argument is exactly 1: 0
    // and 2 both set it. The four-input form leaves the second mask and bit 1 at zero.
    const std::pair<std::function<int_t()>, Bytes> irqs[] = {
        {[&] { return OrvelProbe48SetIrq4(&mCtrl, 0x0102, 0); }, {0x02, 0x01, 0, 0, 0, 0x01}},
        {[&] { return OrvelProbe48SetIrq4(&mCtrl, 0x0102, 1); }, {0x02, 0x01, 0, 0, 0, 0x00}},
        {[&] { return OrvelProbe48SetIrq8(&mCtrl, 0x0001, 1, 0x0300, 0); },
         {0x01, 0, 0, 0x03, 0, 0x02}},
        {[&] { return OrvelProbe48SetIrq8(&mCtrl, 0x0001, 2, 0x0300, 1); },
         {0x01, 0, 0, 0x03, 0, 0x01}},
    };
    for (const auto& [run, record] : irqs)
    {
        OrvelSimLogClear();
        ASSERT_EQ(0, run());
        transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ(20, transfers[0].reg);
        EXPECT_EQ(record, transfers[0].out);
    }
}

// ---- The shared suites -----------------------------------------------------------------

struct Probe48Driver
{
    using Ctrl = OrvelProbe48Ctrl_t;

    // The shared suites reach the board through this struct's static members, so their names and
    // signatures have to match what the suites call.
    static std::string Board(int address) { return Probe8Json(address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_PROBE4, OVBC_TYP_PROBE8}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelProbe48Construct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelProbe48Destroy(p); }

    // The starting values are ones a successful call would not be expected to leave, so Untouched
    // shows whether a refused call wrote to its outputs. `ids` is input only.
    struct Outputs
    {
        uint8_t ready = 0xEE;
        double_t celsius = -99.0;
        const uint8_t ids[4] = {1, 2, 3, 4};

        bool Untouched() const { return ready == 0xEE && celsius == -99.0; }
    };

    // Some of the lambdas keep a reference to `o`, so the Outputs object has to outlive the
    // returned list.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"CalibrateBoard", false,
             [](Ctrl* p) {
                 return OrvelProbe48CalibrateBoard(p);
             }},
            {"SelectInputs", false,
             [](Ctrl* p) {
                 return OrvelProbe48SelectInputs(p, 0x11);
             }},
            {"SetConfiguration", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetConfiguration(p, OV_PROBE_48_ADC_LO, 1, 96, 0, 0, 0, 0);
             }},
            {"SetConfigurationBoard", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetConfigurationBoard(p, 1, 96, 0, 0, 0, 0);
             }},
            {"SetSamplingMode", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetSamplingMode(p, OV_PROBE_48_ADC_LO, OVAD_ADC_START);
             }},
            {"SetSamplingModeBoard", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetSamplingModeBoard(p, OVAD_ADC_START);
             }},
            {"IsReady", false,
             [&o](Ctrl* p) {
                 return OrvelProbe48IsReady(p, OV_PROBE_48_ADC_LO, &o.ready);
             }},
            {"AdcRead", false,
             [](Ctrl* p) {
                 return OrvelProbe48AdcRead(p, OV_PROBE_48_ADC_LO);
             }},
            {"AdcToEng", false,
             [](Ctrl* p) {
                 return OrvelProbe48AdcToEng(p);
             }},
            {"EngToDeg", false,
             [](Ctrl* p) {
                 return OrvelProbe48EngToDeg(p);
             }},
            {"GetCjTemperature", false,
             [&o](Ctrl* p) {
                 return OrvelProbe48GetCjTemperature(p, &o.celsius);
             }},
            {"SetInputType", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputType(p, 0, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0);
             }},
            {"SetInputTypeHw", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputTypeHw(p, 1, 1);
             }},
            {"SetCeDecode4", true,
             [&o](Ctrl* p) {
                 return OrvelProbe48SetCeDecode4(p, 1, 0, o.ids);
             }},
            {"SetCeDecode8", true,
             [&o](Ctrl* p) {
                 return OrvelProbe48SetCeDecode8(p, 1, 0, 2, 0, o.ids);
             }},
            {"SetIrq4", true,
             [](Ctrl* p) {
                 return OrvelProbe48SetIrq4(p, 1, 0);
             }},
            {"SetIrq8", true,
             [](Ctrl* p) {
                 return OrvelProbe48SetIrq8(p, 1, 0, 2, 0);
             }},
            {"GetCalibrations", false,
             [](Ctrl* p) {
                 return OrvelProbe48GetCalibrations(p);
             }},
            {"SetCalibration", false,
             [](Ctrl* p) {
                 return OrvelProbe48SetCalibration(p, 0, 1.0f, 2.0f);
             }},
            {"DefaultCalibration", false,
             [](Ctrl* p) {
                 return OrvelProbe48DefaultCalibration(p, 0);
             }},
            {"DefaultCalibrations", false,
             [](Ctrl* p) {
                 return OrvelProbe48DefaultCalibrations(p);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelProbe48Destroy(p);
             }},
        };
    }

    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs& o)
    {
        // The board's converters are 0 and 1, so 2 is the first index past them. The enumeration
        // has to be cast to, as it is given by number.
        const auto adc2 = static_cast<OrvelProbe48Adc_t>(2);
        return {
            {"configuration of converter 2", EINVAL,
             [adc2](Ctrl* p) {
                 return OrvelProbe48SetConfiguration(p, adc2, 1, 96, 0, 0, 0, 0);
             }},
            {"sampling of converter 2", EINVAL,
             [adc2](Ctrl* p) {
                 return OrvelProbe48SetSamplingMode(p, adc2, OVAD_ADC_START);
             }},
            {"sampling by GPIO", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48SetSamplingModeBoard(p, OVAD_ADC_START_GPIO);
             }},
            {"ready of a converter not set up", EINVAL,
             [&o](Ctrl* p) {
                 return OrvelProbe48IsReady(p, OV_PROBE_48_ADC_LO, &o.ready);
             }},
            {"read of a converter not set up", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48AdcRead(p, OV_PROBE_48_ADC_HI);
             }},
            {"input 8", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputType(p, 8, OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE, 0);
             }},
            {"input 4 of one converter", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputType(p, 4, OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE, 0);
             }},
            {"thermocouple type 9", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputType(p, 0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_MAX,
                                                 0);
             }},
            {"sensor type 3", EINVAL,
             [](Ctrl* p) {
                 return OrvelProbe48SetInputType(p, 0, OVANL_IPS_MAX, OVCVT_TC_TYPE_K, 0);
             }},
        };
    }

    // One calibration entry per input, numbered 0 to 7 across both converters.
    static constexpr uint8_t kCalibEntries = 8;
    // Null here goes with the two false constants below: this driver gives the calibration suite
    // no loaded flag to look at.
    static bool_t* LoadedFlag(Ctrl&) { return nullptr; }
    static constexpr bool kLoadSetsLoadedFlag = false;
    static constexpr bool kDefaultSetsLoadedFlag = false;
    static int_t GetCalibrations(Ctrl* p) { return OrvelProbe48GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelProbe48SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelProbe48DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelProbe48DefaultCalibrations(p); }
    static void GetDefaultCalibration(uint8_t number, OrvelAnlCalib_t* pEntry)
    {
        OrvelProbe48GetDefaultCalibration(number, pEntry);
    }
    static constexpr bool kScalingNeedsLoad = false;

    // Bus and chip select of each converter. They have to match adc_lo and adc_hi in Probe8Json,
    // which describes the board to the simulator.
    static constexpr std::pair<int, int> kLo{1, 0};
    static constexpr std::pair<int, int> kHi{1, 1};
    // The configuration with no channel selected, the same 0x18 that SelectInputs keeps in its low
    // byte.
    static constexpr uint32_t kConfig = 0x000018;
    // The same error that BadArguments expects when HI is read without having been set up.
    static constexpr int kUnusedAdcRead = EINVAL;
    // The suites name converters by plain integers so that they can serve several boards. This and
    // the wrappers below cast to this driver's enumeration and pass the result back unchanged.
    static int_t Initialise(Ctrl* p, OrvelSpiCtrl_t* pSpi, int adc)
    {
        return OrvelProbe48Initialise(p, pSpi, static_cast<OrvelProbe48Adc_t>(adc));
    }
    static int_t CalibrateBoard(Ctrl* p) { return OrvelProbe48CalibrateBoard(p); }
    static int_t SetConfiguration(Ctrl* p, int adc, uint8_t gain, uint16_t filter, uint8_t average,
                                  uint8_t chop, uint8_t notch, uint8_t sinc3)
    {
        return OrvelProbe48SetConfiguration(p, static_cast<OrvelProbe48Adc_t>(adc), gain, filter,
                                            average, chop, notch, sinc3);
    }
    static int_t SetConfigurationBoard(Ctrl* p, uint8_t gain, uint16_t filter, uint8_t average,
                                       uint8_t chop, uint8_t notch, uint8_t sinc3)
    {
        return OrvelProbe48SetConfigurationBoard(p, gain, filter, average, chop, notch, sinc3);
    }
    static int_t SetSamplingMode(Ctrl* p, int adc, OrvelAdcStartAction_t action)
    {
        return OrvelProbe48SetSamplingMode(p, static_cast<OrvelProbe48Adc_t>(adc), action);
    }
    static int_t SetSamplingModeBoard(Ctrl* p, OrvelAdcStartAction_t action)
    {
        return OrvelProbe48SetSamplingModeBoard(p, action);
    }
    static int_t IsReady(const Ctrl* p, int adc, uint8_t* pReady)
    {
        return OrvelProbe48IsReady(p, static_cast<OrvelProbe48Adc_t>(adc), pReady);
    }
    static int_t AdcRead(Ctrl* p, int adc)
    {
        return OrvelProbe48AdcRead(p, static_cast<OrvelProbe48Adc_t>(adc));
    }
};
} // namespace

// The prefix becomes part of the test names, and GoogleTest needs it to be unique for each suite
// within the program.
INSTANTIATE_TYPED_TEST_SUITE_P(Probe48, BoardConstructTest, Probe48Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe48, BoardCalibrationTest, Probe48Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe48, BoardRefusalTest, Probe48Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe48, BoardDescriptorTest, Probe48Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe48, Ad7193BoardTest, Probe48Driver);
