// `orvel scan` on the simulated Pi: the default stack as a table and as JSON, one adapter
// or all of them, a board in its bootloader, and the failures it reports while it goes on.
#include "OrvelRun.hpp"
#include "RawDevices.hpp"

using namespace orveltest;

namespace
{
// Runs the scan command against the simulated stack of eight boards and compares its table and
// JSON with the boards' known identities. Further tests count the transfers a scan makes, put one
// board into its bootloader and make another fail. Together they fix a rule for the exit status: a
// bus or board that cannot be read gives 1, an argument out of range gives 2, and a board in its
// bootloader is still a success.
class ScanCommandTest : public OrvelCommandTest
{
};

TEST_F(ScanCommandTest, ListsTheDefaultStack)
{
    ASSERT_EQ(0, Orvel({"scan"})) << mErr;
    EXPECT_EQ("", mErr);
    EXPECT_TRUE(Printed("adapter  address  type          rev  serial            firmware")) << mOut;
    EXPECT_TRUE(Printed("      1  0x20     AIN8-AOUT2      3  A8A2-2310-004217  0x0104 (Oct 12 "
                        "2023)  0x0020  -"))
        << mOut;
    EXPECT_TRUE(Printed("0x27     CAN-UART-ISO    1  CNUA-2312-000123  0x0101 (Dec 11 2023)  "
                        "0x0027  SLAVE rev 1, CNUS-2312-000123, firmware 0x0100 (Dec 11 2023)"))
        << mOut;

    ASSERT_EQ(0, Orvel({"scan", "--json"}));
    const nlohmann::json boards = Json()["boards"];
    const char* const types[] = {"AIN8-AOUT2",  "PROBE8",    "LOOP-IN16",    "LOOP-OUT16",
                                 "LOGIC16-24V", "ETH-POWER", "TWIN-CAN-ISO", "CAN-UART-ISO"};
    // Checked before the loop because types[i] and boards[i] are indexed together, and neither may
    // be read past its end.
    ASSERT_EQ(std::size(types), boards.size());
    for (size_t i = 0; i < boards.size(); ++i)
    {
        EXPECT_EQ(1, boards[i]["adapter"]);
        // Boards come in address order from 0x20 to 0x27, so the index gives the address: entry 7
        // is 0x27, the board with a slave.
        EXPECT_EQ(0x20 + static_cast<int>(i), boards[i]["address"]);
        EXPECT_EQ(types[i], boards[i]["type"]);
        EXPECT_EQ(false, boards[i]["bootloader"]);
        EXPECT_EQ(0x20 + static_cast<int>(i), boards[i]["base_address"]);
    }
    EXPECT_EQ(0x0104, boards[0]["firmware_version"]);
    EXPECT_EQ("Oct 12 2023", boards[0]["firmware_date"]);
    // A board without a slave still carries the key, with null as its value.
    EXPECT_TRUE(boards[0]["slave"].is_null());
    EXPECT_EQ(true, boards[7]["with_slave"]);
    EXPECT_EQ("CNUS-2312-000123", boards[7]["slave"]["serial"]);
    EXPECT_EQ(0x0100, boards[7]["slave"]["firmware_version"]);
}

TEST_F(ScanCommandTest, AsksEveryAddressOfEachAdapterThatExists)
{
    ASSERT_EQ(0, Orvel({"scan", "--bus", "1"}));
    const size_t asked = Transfers("/dev/i2c-1").size();
    // 117 information records asked for; each board also gives its base address, the
    // board with a slave is asked for and gives its slave's record.
    EXPECT_EQ(117u + 8u + 2u, asked);
    // The bounds are inclusive and explain the 117 above: 0x77 - 0x03 + 1 is 119 - 3 + 1.
    // Addresses where nobody answers are logged too, or eight boards could not give that count.
    for (const Logged& transfer : Transfers("/dev/i2c-1"))
    {
        EXPECT_GE(transfer.address, 0x03);
        EXPECT_LE(transfer.address, 0x77);
    }

    // Bus 3 is a valid number whose device does not exist, so the scan tries it and fails with 1.
    // Bus 6 is refused as an argument.
    EXPECT_EQ(1, Orvel({"scan", "--bus", "3"}));
    EXPECT_TRUE(Complained("orvel scan: /dev/i2c-3: 2 (ENOENT, No such file or directory)"))
        << mErr;
    EXPECT_EQ(2, Orvel({"scan", "--bus", "6"}));
    EXPECT_TRUE(Complained("--bus: 6 is out of range (0 to 5)")) << mErr;
}

TEST_F(ScanCommandTest, ABoardInItsBootloaderHasNoFirmware)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    RawI2c("/dev/i2c-1", 0x20).Write(1, {6, 0, 0, 0}); // restart into the bootloader
    // Gives the board 20 ms to restart before the scan asks for its record.
    usleep(20000);
    ASSERT_EQ(0, Orvel({"scan", "--json"})) << mErr;
    const nlohmann::json board = Json()["boards"][0];
    EXPECT_EQ(true, board["bootloader"]);
    // Firmware version and base address are null rather than 0, so a script can tell an unknown
    // value from a real one.
    EXPECT_TRUE(board["firmware_version"].is_null());
    EXPECT_TRUE(board["base_address"].is_null());
    ASSERT_EQ(0, Orvel({"scan"}));
    EXPECT_TRUE(Printed("none (the board runs its bootloader)  -")) << mOut;
}

TEST_F(ScanCommandTest, AFailingBoardIsReportedAndTheOthersListed)
{
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x23, 16);
    EXPECT_EQ(1, Orvel({"scan", "--json"}));
    EXPECT_TRUE(Complained("orvel scan: board 0x23 on /dev/i2c-1: reading its information "
                           "record failed: result 5 (EIO, Input/output error)"))
        << mErr;
    // The fault on board 0x23 costs only that entry: the other seven of the eight are still
    // printed as valid JSON, although the exit status is 1.
    EXPECT_EQ(7u, Json()["boards"].size());
}
} // namespace
