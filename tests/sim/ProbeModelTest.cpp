// The PROBE4 / PROBE8 board model: the cold-junction record, the sensors' signals at the
// converters' inputs, and the input switches that the converters' outputs drive.
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cmath>
#include <memory>
#include <string>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x21;
// Passed to Convert() as the configuration, which adds the channel's bit to it. The gain bits stay
// zero, which is gain 1.
constexpr uint32_t kUnipolar = 0x000008;
// 2500 mV spread over 2^24 codes is about 0.000149 mV a code, so code 8388608 stands for 1250 mV.
constexpr double kMillivoltsPerCode = 2500.0 / 16777216.0;

// Joins fields, raw JSON members, behind the two converters on bus 1. The comma is added only when
// there are fields, since a trailing one would break the JSON.
std::string ProbeJson(const std::string& type, const std::string& fields)
{
    return boardJson(type, kAddress, 1,
                     R"("chips": {"adc_lo": {"bus": 1, "cs": 0}, "adc_hi": {"bus": 1, "cs": 1}})" +
                         (fields.empty() ? "" : ", " + fields));
}

class ProbeModelTest : public SimTest
{
  protected:
    void StartProbe8(const std::string& fields = "")
    {
        Start(pi4Scenario(ProbeJson("PROBE8", fields)));
    }

    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // the old value.
    static void Set(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, name.c_str(), value)) << name;
    }
    static std::string Input(int input, const char* field)
    {
        // Input(5, "millivolts") gives "input.5.millivolts".
        return "input." + std::to_string(input) + "." + field;
    }

    // Construction just stores the node's name and opens nothing, so the converters can be members
    // that exist before a test starts its scenario.
    RawAd7193 mLo{"/dev/spidev1.0"};
    RawAd7193 mHi{"/dev/spidev1.1"};
};

TEST_F(ProbeModelTest, TheColdJunctionRecordCountsSixteenthsOfADegree)
{
    StartProbe8();
    RawI2c i2c("/dev/i2c-1", kAddress);
    // The count of sixteenths sits above three zero bits, low byte first. 3.125 is 50 sixteenths,
    // 50 << 3 is 0x0190, hence 90 01; -0.125 is -2, shifted 0xFFF0. 300 would need 4800 and stops
    // at 4095, shifted 0x7FF8.
    const std::pair<double, Bytes> cases[] = {
        {24.0, {0x00, 0x0C}},
        {3.125, {0x90, 0x01}},
        {-0.125, {0xF0, 0xFF}},
        {300.0, {0xF8, 0x7F}}, // beyond the 13-bit field: its largest count
    };
    for (const auto& [celsius, record] : cases)
    {
        SCOPED_TRACE(celsius);
        Set("cold_junction.celsius", celsius);
        EXPECT_EQ(record, i2c.Read(32, 2));
    }
}

TEST_F(ProbeModelTest, ThermocouplesGiveTheirItsNinetyEmfLessTheColdJunctions)
{
    // NIST Monograph 175 values at 100 degC: K 4.096 mV, J 5.269 mV, T 4.279 mV, N 2.774 mV.
    StartProbe8(R"("cold_junction": 0, "inputs": [
        {"sensor": "thermocouple", "type": "K", "celsius": 100},
        {"sensor": "thermocouple", "type": "J", "celsius": 100},
        {"sensor": "thermocouple", "type": "T", "celsius": 100},
        {"sensor": "thermocouple", "type": "N", "celsius": 100}])");
    const double nist[] = {4.096, 5.269, 4.279, 2.774};
    for (int input = 0; input < 4; ++input)
    {
        SCOPED_TRACE(input);
        // The table values have three decimals, so half a unit of the last one is allowed. For
        // type K, 4.096 mV is about code 27488 at the converter.
        EXPECT_NEAR(nist[input], Value(Input(input, "millivolts")), 0.0005);
        // The converter sees the EMF across its pair, at gain 1 against 2.5 V.
        EXPECT_NEAR(Value(Input(input, "millivolts")) / kMillivoltsPerCode,
                    mLo.Convert(kUnipolar, input), 0.5);
    }
    // Relative to a cold junction at 25 degC: E(100) - E(25) of type K.
    Set("cold_junction.celsius", 25.0);
    // The EMFs are subtracted, not the temperatures: 4.096230 - 1.000242 is 3.095988 mV, which
    // differs from the EMF at 75 degC.
    EXPECT_NEAR(4.096230 - 1.000242, Value(Input(0, "millivolts")), 1e-6);
    // The board's temperature is also its converters'.
    EXPECT_EQ(0x800000u + std::lround(2815 * (25 + 273.15)), mLo.Convert(0, 8));
}

TEST_F(ProbeModelTest, TheConvertersOutputsSwitchEachInputBetweenThermocoupleAndRtd)
{
    StartProbe8(R"("cold_junction": 25, "inputs": [
        {"sensor": "thermocouple", "type": "K", "celsius": 100},
        {"sensor": "rtd", "celsius": 100},
        {"sensor": "volts", "millivolts": 12.5}, {},
        {}, {"sensor": "rtd", "celsius": -50}])");
    const double emf = 4.096230 - 1.000242;
    // Bits 4 and 5 enable the outputs that the low bits set, so 0x0F acts like all low. 0x3F also
    // adds 10 mV to the thermocouple on input 0, while 0x32 excites the RTDs and leaves that input
    // alone.
    struct Case
    {
        const char* what;
        uint8_t loGpocon;
        uint8_t hiGpocon;
        double millivolts[3]; // inputs 0, 1, 2
        double hiRtd;         // input 5
    };
    // IEC 60751: 138.5055 ohm at 100 degC, 80.3063 ohm at -50 degC; 1 mA of excitation.
    const Case cases[] = {
        {"outputs off", 0x0F, 0x0F, {emf, 0.0, 12.5}, 0.0},
        {"all low", 0x30, 0x30, {emf, 0.0, 12.5}, 0.0},
        {"all high", 0x3F, 0x3F, {emf + 10.0, 138.5055, 12.5}, 80.3063},
        {"as wired", 0x32, 0x32, {emf, 138.5055, 12.5}, 80.3063},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // 0x28 is a write to register 5 (5 << 3), one byte wide.
        mLo.Write(0x28, c.loGpocon, 1);
        mHi.Write(0x28, c.hiGpocon, 1);
        for (int input = 0; input < 3; ++input)
        {
            EXPECT_NEAR(c.millivolts[input], Value(Input(input, "millivolts")), 1e-4) << input;
        }
        EXPECT_NEAR(c.hiRtd, Value(Input(5, "millivolts")), 1e-4);
        // Input 5 is channel 1 of the second converter, because the first one has inputs 0 to 3.
        EXPECT_NEAR(c.hiRtd, mHi.Convert(kUnipolar, 1) * kMillivoltsPerCode, 1e-3);
    }
}

TEST_F(ProbeModelTest, EachInputsFactoryCalibrationReadsMillivolts)
{
    StartProbe8();
    for (int number = 0; number < 8; ++number)
    {
        // Both sides are rounded to float, so the comparison asks for single precision and not for
        // identical doubles.
        EXPECT_EQ(static_cast<float>(kMillivoltsPerCode),
                  static_cast<float>(Value("calibration." + std::to_string(number) + ".span")));
    }
    Start(pi4Scenario(ProbeJson("PROBE4", "")));
    EXPECT_EQ(static_cast<float>(kMillivoltsPerCode),
              static_cast<float>(Value("calibration.3.span")));
    EXPECT_EQ(1.0, Value("calibration.4.span")) << "a PROBE4 has four inputs";
    double mode = 0;
    EXPECT_NE(0, OrvelSimBoardGetValue(1, kAddress, "adc.hi.mode", &mode)) << "and one converter";
}

TEST_F(ProbeModelTest, SensorsAreOnlyEverAtTemperaturesTheirCurvesCover)
{
    StartProbe8(R"("inputs": [{"sensor": "thermocouple", "type": "B", "celsius": 600}])");
    // 600 degC suits both types, so the change is accepted. The limit then follows the new type:
    // 1400 is above the 1372 where K ends, though B reaches 1820.
    Set(Input(0, "type"), 4); // K
    EXPECT_EQ(4, Value(Input(0, "type")));
    EXPECT_NE(0, OrvelSimBoardSetValue(1, kAddress, Input(0, "celsius").c_str(), 1400.0));
    EXPECT_NE(0, OrvelSimBoardSetValue(1, kAddress, Input(0, "type").c_str(), 9.0));
    Set(Input(0, "sensor"), 2); // an RTD at 600 degC
    EXPECT_NE(0, OrvelSimBoardSetValue(1, kAddress, Input(0, "celsius").c_str(), 900.0));
    // Setting the voltage directly replaces the sensor, whose number goes from 2 to 0.
    Set(Input(0, "millivolts"), -3.0);
    EXPECT_EQ(0, Value(Input(0, "sensor")));

    // In order: an unknown type, a temperature above type T's 400 degC, one below the RTD's -200
    // degC, an unknown sensor, and nine inputs on a board with eight.
    const char* const refused[] = {
        R"("inputs": [{"sensor": "thermocouple", "type": "Q"}])",
        R"("inputs": [{"sensor": "thermocouple", "type": "T", "celsius": 500}])",
        R"("inputs": [{"sensor": "rtd", "celsius": -250}])",
        R"("inputs": [{"sensor": "strain"}])",
        R"("inputs": [{}, {}, {}, {}, {}, {}, {}, {}, {}])",
    };
    for (const char* fields : refused)
    {
        SCOPED_TRACE(fields);
        EXPECT_NE(0, OrvelSimStart(pi4Scenario(ProbeJson("PROBE8", fields)).c_str()));
    }
}

TEST_F(ProbeModelTest, APowerCycleResetsTheConverters)
{
    StartProbe8();
    // Differs from the 0x080060 expected after the power cycle, so the later read shows a real
    // reset.
    mHi.Write(0x08, 0x580001);
    mHi.Write(0x28, 0x3F, 1);
    // Checked first, because without excitation now the 0 after the power cycle would prove
    // nothing.
    ASSERT_EQ(1, Value(Input(4, "excited")));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ(0x080060u, mHi.Read(1, 3));
    EXPECT_EQ(0, Value(Input(4, "excited")));
}
} // namespace
