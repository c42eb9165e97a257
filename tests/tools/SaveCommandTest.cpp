// `orvel save` on the simulated Pi: the board's save action, settings that then outlast a
// power cycle, and the boards that have none.
#include "OrvelRun.hpp"

using namespace orveltest;

namespace
{
class SaveCommandTest : public OrvelCommandTest
{
};

TEST_F(SaveCommandTest, SavedSettingsOutlastAPowerCycle)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    ASSERT_EQ(0, Orvel({"settings", "0x20", "ce0", "--used", "0x01"})) << mErr;
    ASSERT_EQ(0, Orvel({"read", "0x20", "--oversampling", "3"})) << mErr;
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"save", "0x20"})) << mErr;
    EXPECT_EQ("AIN8-AOUT2 board 0x20 on /dev/i2c-1: settings saved\n", mOut);
    const std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(40, transfers.back().reg); // the save action, no data
    EXPECT_TRUE(transfers.back().out.empty());

    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, 0x20));
    usleep(100000); // the application starts again
    EXPECT_EQ(3, BoardValue(1, 0x20, "oversampling"));
    EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0}), BoardBytes(1, 0x20, "ce0"));
}

TEST_F(SaveCommandTest, EachBoardWithASaveActionTakesIt)
{
    for (const auto& [address, action] : {std::pair{"0x25", 39}, {"0x27", 33}})
    {
        OrvelSimLogClear();
        ASSERT_EQ(0, Orvel({"save", address, "--json"})) << mErr;
        EXPECT_EQ(true, Json()["saved"]);
        EXPECT_EQ(action, Transfers("/dev/i2c-1").back().reg) << address;
    }
    EXPECT_EQ(2, Orvel({"save", "0x23"}));
    EXPECT_TRUE(Complained("a LOOP-OUT16 has no save action")) << mErr;
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, 0x20, 40);
    EXPECT_EQ(1, Orvel({"save", "0x20"}));
    EXPECT_TRUE(Complained("saving the settings failed: result 121 (EREMOTEIO")) << mErr;
}
} // namespace
