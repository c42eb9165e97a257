// The LOOP-IN8 / LOOP-IN16 board model: loop currents through the sense resistors to the
// converters' pseudo-differential inputs, and the factory calibration in milliamps.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <string>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x22;
constexpr uint32_t kPseudoUnipolar = 0x040008;
// Full scale is 2^24 codes for 25 mA, the current that drops the 2.5 V reference across 100 ohm.
constexpr double kMilliampsPerCode = 25.0 / 16777216.0;

// `fields` gets its leading comma only when it is not empty, since a trailing comma would break
// the JSON. Both converters are named for either board type.
std::string LoopInJson(const std::string& type, const std::string& fields = "")
{
    return boardJson(type, kAddress, 1,
                     R"("chips": {"adc_lo": {"bus": 1, "cs": 2}, "adc_hi": {"bus": 1, "cs": 3}})" +
                         (fields.empty() ? "" : ", " + fields));
}

class LoopInModelTest : public SimTest
{
  protected:
    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }

    // Both are built with the fixture, before a test body calls Start. Input 15 is channel 7 of
    // mHi, as mLo takes the first eight inputs.
    RawAd7193 mLo{"/dev/spidev1.2"};
    RawAd7193 mHi{"/dev/spidev1.3"};
};

TEST_F(LoopInModelTest, LoopCurrentsReachTheConvertersThroughTheSenseResistors)
{
    Start(pi4Scenario(LoopInJson("LOOP-IN16", R"("inputs": [4.0, 12.0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 20.0])")));
    EXPECT_EQ(2.0, Value("input.15.volts")) << "20 mA through 100 ohm";
    // 2.0 / 2.5 * 2^24 is 13421772.8, so the expected code is rounded, not truncated.
    EXPECT_EQ(13421773u, mHi.Convert(kPseudoUnipolar, 7)) << "2 V of the 2.5 V reference";
    EXPECT_NEAR(4.0, mLo.Convert(kPseudoUnipolar, 0) * kMilliampsPerCode, 1e-5);
    EXPECT_NEAR(12.0, mLo.Convert(kPseudoUnipolar, 1) * kMilliampsPerCode, 1e-5);

    // 26 mA drops 2.6 V, above the reference; the board value must still keep the current that was
    // set.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "input.1.milliamps", 26.0));
    EXPECT_EQ(0xFFFFFFu, mLo.Convert(kPseudoUnipolar, 1)) << "beyond 25 mA the code clips";
    EXPECT_EQ(26.0, Value("input.1.milliamps"));
}

TEST_F(LoopInModelTest, EachInputsFactoryCalibrationReadsMilliamps)
{
    const std::pair<const char*, int> boards[] = {{"LOOP-IN8", 8}, {"LOOP-IN16", 16}};
    for (const auto& [type, inputs] : boards)
    {
        SCOPED_TRACE(type);
        Start(pi4Scenario(LoopInJson(type)));
        for (int number = 0; number < 16; ++number)
        {
            // Entries past the board's inputs, 8 to 15 on a LOOP-IN8, must hold a span of 1.
            EXPECT_EQ(number < inputs ? static_cast<float>(kMilliampsPerCode) : 1.0f,
                      static_cast<float>(Value("calibration." + std::to_string(number) + ".span")))
                << number;
        }
    }
    // Nine currents for eight inputs must make the start fail.
    EXPECT_NE(0, OrvelSimStart(pi4Scenario(LoopInJson("LOOP-IN8", R"("inputs": [1, 2, 3, 4, 5,
                                                                   6, 7, 8, 9])"))
                                   .c_str()));
}
} // namespace
