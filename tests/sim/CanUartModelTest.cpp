// The CAN-UART-ISO board model: the UART's full/half-duplex flag and saving it.
#include "RawDevices.hpp"
#include "SimTest.hpp"

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x27;
constexpr uint8_t kActFullHalfDuplex = 32;
constexpr uint8_t kActSave = 33;

// The scenario starts the flag at 1, so a first read of 1 shows that it was loaded and is not a
// default of 0.
class CanUartModelTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(boardJson("CAN-UART-ISO", kAddress, 1, R"("full_half_duplex": 1)")));
    }
};

TEST_F(CanUartModelTest, TheDuplexFlagIsKeptAsWrittenAndSurvivesOnlyWhenSaved)
{
    RawI2c board("/dev/i2c-1", kAddress);
    EXPECT_EQ((Bytes{1}), board.Read(kActFullHalfDuplex, 1)) << "the scenario's flag";
    // 0xA5 is neither 0 nor 1: the board stores the byte as it is and does not reduce it to a
    // flag.
    ASSERT_EQ(0, board.Write(kActFullHalfDuplex, {0xA5}));
    EXPECT_EQ((Bytes{0xA5}), board.Read(kActFullHalfDuplex, 1));
    ASSERT_EQ(0, board.Write(kActFullHalfDuplex, {1, 2})) << "taken, and dropped";
    EXPECT_EQ(0xA5, BoardValue(1, kAddress, "full_half_duplex"));

    ASSERT_EQ(0, board.Write(kActSave, {}));
    // The 0 comes after the save and is lost with the power, so 0xA5 returns.
    ASSERT_EQ(0, board.Write(kActFullHalfDuplex, {0}));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ((Bytes{0xA5}), board.Read(kActFullHalfDuplex, 1));
    EXPECT_EQ(-1, board.Write(34, {0})) << "no action 34";
}
} // namespace
