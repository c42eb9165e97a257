// The LOOP-OUT8 and LOOP-OUT16 board models: their converters on the board's chip
// selects, each output's loop current through the voltage-to-current stage, the factory
// calibration in milliamps, and a power cycle.
#include "RawDevices.hpp"
#include "SimTest.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x23;
const char* const kLo = "/dev/spidev1.4";
const char* const kHi = "/dev/spidev1.5";

class LoopOutModelTest : public SimTest
{
  protected:
    // Each test begins with the sixteen-output board; one that needs another type calls Start
    // again in its body.
    void SetUp() override { Start(pi4Scenario(loopOutJson("LOOP-OUT16", kAddress))); }

    // One frame is the register byte followed by the 16-bit value, high byte first. Channel n of a
    // converter is written at register 0x8 + n.
    static void Write(const char* node, uint8_t reg, uint16_t data)
    {
        SpiExchange(node, {reg, static_cast<uint8_t>(data >> 8), static_cast<uint8_t>(data)});
    }

    // `output` counts across the whole board, so outputs 8 to 15 are channels 0 to 7 of the
    // converter at kHi.
    static double Output(int output, const char* field)
    {
        const std::string name = "output." + std::to_string(output) + "." + field;
        return BoardValue(1, kAddress, name.c_str());
    }
};

TEST_F(LoopOutModelTest, EachOutputDrivesItsLoopCurrentThroughTheStage)
{
    Write(kLo, 0x8 + 0, 0x0000);
    // 10486 / 65536 * 2.5 V is 0.40001 V, and the stage gives 10 mA per volt, hence the tolerances
    // below.
    Write(kLo, 0x8 + 2, 10486); // 0.4 V: 4 mA
    Write(kLo, 0x8 + 7, 0xFFFF);
    Write(kHi, 0x8 + 3, 0x8000); // output 11: channel 3 of the Hi converter
    EXPECT_EQ(0.0, Output(0, "ma"));
    EXPECT_NEAR(4.0, Output(2, "ma"), 1e-3);
    EXPECT_NEAR(0.4, Output(2, "volts"), 1e-4);
    EXPECT_NEAR(25.0, Output(7, "ma"), 1e-3);
    EXPECT_EQ(0x8000, Output(11, "code"));
    EXPECT_EQ(12.5, Output(11, "ma"));
    EXPECT_EQ(0.0, Output(3, "ma")) << "channel 3 of the Lo converter is another output";
    EXPECT_EQ(10486, Output(2, "register"));

    // Buffer gain 2 doubles the voltage, but the stage saturates at 25 mA.
    Write(kHi, 0x4, 0x0008);
    // Output 11 is not written again: the new gain acts on the code it already holds, taking 1.25
    // V to 2.5 V.
    EXPECT_EQ(2.5, Output(11, "volts"));
    EXPECT_EQ(25.0, Output(11, "ma"));
    EXPECT_EQ(0x0008, BoardValue(1, kAddress, "dac.1.gain"));
    EXPECT_EQ(0x0000, BoardValue(1, kAddress, "dac.0.gain"));
    EXPECT_EQ(0x0816, BoardValue(1, kAddress, "dac.1.device_id"));
}

TEST_F(LoopOutModelTest, TheFactoryCalibrationTakesMilliamps)
{
    for (int number : {0, 15})
    {
        SCOPED_TRACE(number);
        const std::string entry = "calibration." + std::to_string(number);
        EXPECT_EQ(0.0, BoardValue(1, kAddress, (entry + ".zero").c_str()));
        // 65536 codes over 25 mA is 2621.44 codes per milliamp. That has no exact binary form, so
        // both sides are compared as floats.
        EXPECT_EQ(2621.44f, static_cast<float>(BoardValue(1, kAddress, (entry + ".span").c_str())));
    }
    // 12 mA through the calibration is code 31457, which drives 12 mA within a code.
    Write(kLo, 0x8 + 1, static_cast<uint16_t>(12.0f * 2621.44f));
    EXPECT_NEAR(12.0, Output(1, "ma"), 25.0 / 65536);
}

TEST_F(LoopOutModelTest, ALoopOut8HasEightOutputsOnOneConverter)
{
    // This replaces the LOOP-OUT16 that SetUp started.
    Start(pi4Scenario(loopOutJson("LOOP-OUT8", kAddress)));
    EXPECT_EQ(-1, open(kHi, O_RDWR)) << "no Hi converter";
    EXPECT_EQ(ENOENT, errno);
    Write(kLo, 0x8 + 7, 0x4000);
    EXPECT_EQ(6.25, Output(7, "ma"));
    double value = 0;
    // The getter is called directly because its error return is what is tested: names beyond the
    // eight outputs and the single converter must be refused.
    EXPECT_NE(0, OrvelSimBoardGetValue(1, kAddress, "output.8.ma", &value));
    EXPECT_NE(0, OrvelSimBoardGetValue(1, kAddress, "dac.1.sync", &value));
    EXPECT_EQ(1.0f, static_cast<float>(BoardValue(1, kAddress, "calibration.8.span")))
        << "entries beyond its outputs are the identity";
}

TEST_F(LoopOutModelTest, APowerCycleResetsTheConvertersAndTheBoardHasNoActionsOfItsOwn)
{
    Write(kLo, 0x8 + 4, 0x3000);
    // Both writes leave values that differ from those expected after the power cycle, so a
    // register that was not reset would show.
    Write(kHi, 0x2, 0x00FF);
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ(0.0, Output(4, "code"));
    EXPECT_EQ(0xFF00, BoardValue(1, kAddress, "dac.1.sync"));

    RawI2c board("/dev/i2c-1", kAddress);
    EXPECT_EQ(-1, board.Write(32, {1}));
    EXPECT_EQ(EREMOTEIO, errno);
}
} // namespace
