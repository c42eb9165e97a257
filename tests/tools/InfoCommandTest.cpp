// `orvel info` on the simulated Pi: what a board holds, decoded, as text and as JSON; a
// board in its bootloader; and the exit status of every way it can fail.
#include "OrvelRun.hpp"
#include "RawDevices.hpp"

using namespace orveltest;

namespace
{
class InfoCommandTest : public OrvelCommandTest
{
  protected:
    // An AIN8-AOUT2 whose records and settings hold something to decode.
    void StartConfiguredBoard()
    {
        // The six ce0 numbers are printed in order as used, polarity and four ids, so 129 becomes
        // polarity 0x81. The first four irqs numbers are two words, low byte first: 1, 0 is IRQ0
        // 0x0001 and 2, 0 is IRQ1 0x0002. The last two are in-control 0 and out-control 5.
        Start(pi4Scenario(ain8Aout2Json(
            0x20, R"("settings": {"ce0": [3, 129, 1, 2, 3, 4], "irqs": [1, 0, 2, 0, 0, 5],
                                  "specific": [1, 2, 3, 4, 5, 6, 7, 8]},
                     "calibrations": [{"number": 3, "zero": -12.0, "span": 0.5, "set": true}])")));
        RawI2c board("/dev/i2c-1", 0x20);
        // The scenario above does not give these two settings, so they are written to the running
        // board. A failing ASSERT leaves only this helper, and the calling test would go on with a
        // board set up in part.
        ASSERT_EQ(0, board.Write(35, {2})); // oversampling
        ASSERT_EQ(0, board.Write(36, {1})); // inputs on the 10 V range
    }
};

TEST_F(InfoCommandTest, ShowsTheRecordsSettingsAndCalibrationOfABoard)
{
    StartConfiguredBoard();
    ASSERT_EQ(0, Orvel({"info", "0x20"})) << mErr;
    // Every text ends in its newline, so extra words at the end of a line fail the match. Entry 9
    // has no calibration of its own and shows the default span 13107, which takes 5 V to 0 + 5 ×
    // 13107 = code 65535.
    for (const char* line : {
             "board 0x20 on /dev/i2c-1\n",
             "  type            AIN8-AOUT2 (type byte 0x03)\n",
             "  firmware        0x0104 (Jan 05 2024)\n",
             "  CE0             used 0x03, polarity 0x81, ids 0x01 0x02 0x03 0x04\n",
             "  interrupts      IRQ0 0x0001 active high, open drain; IRQ1 0x0002 active low, "
             "push-pull; in-control 0x00, out-control 0x05\n",
             "  board-specific  0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08\n",
             "AIN8-AOUT2 settings\n",
             "  input-range     ±10 V\n",
             "  oversampling    2\n",
             "      3  input 3    -12            0.5  value = (code + zero) × span  user "
             "calibration\n",
             "      9  output B     0          13107  code = zero + value × span    default\n",
         })
    {
        EXPECT_TRUE(Printed(line)) << line << "\n" << mOut;
    }

    // 1:0x20 spells out the adapter and reaches the same board as the bare 0x20 above. JSON
    // carries plain numbers where the text has hex or units: 129 for 0x81, 10 for ±10 V.
    ASSERT_EQ(0, Orvel({"info", "1:0x20", "--json"}));
    const nlohmann::json info = Json();
    EXPECT_EQ("SN-0123456789ABC", info["serial"]);
    EXPECT_EQ((nlohmann::json{{"used", 3}, {"polarity", 129}, {"ids", {1, 2, 3, 4}}}), info["ce0"]);
    EXPECT_EQ(1, info["irq"]["irq0_used"]);
    EXPECT_EQ(true, info["irq"]["irq0_open_drain"]);
    EXPECT_EQ(10, info["settings"]["input-range"]);
    EXPECT_EQ(5, info["settings"]["output-range"]);
    EXPECT_EQ((nlohmann::json{{"period_us", 0}, {"gpio_pin", 0}}),
              info["settings"]["timed-sampling"]);
    ASSERT_EQ(10u, info["calibration"].size());
    EXPECT_EQ((nlohmann::json{{"number", 3},
                              {"use", "input 3"},
                              {"direction", "input"},
                              {"zero", -12.0},
                              {"span", 0.5},
                              {"set", true}}),
              info["calibration"][3]);
    // The JSON number is narrowed to float first, and dividing by a power of two loses no digits,
    // so exact equality holds.
    EXPECT_EQ(10.0f / 65536.0f, info["calibration"][0]["span"].get<float>());
}

TEST_F(InfoCommandTest, NamesThePiTheBoardSitsOn)
{
    // In a new-style revision code bits 20 to 22 give the memory as 256 MB shifted left: c03111
    // has 4 there, so 4096 MB, d04170 has 5 and e04190 has 6. The code 000e lacks the new-style
    // flag, bit 23, and is expected as Unknown with null memory. Without any code the whole JSON
    // value is null.
    const struct
    {
        const char* pi;
        const char* line;
        nlohmann::json json;
    } cases[] = {
        {R"({"revision": "c03111"})",
         "Pi: Pi 4B, revision code c03111, 4096 MB\n",
         {{"model", "Pi 4B"}, {"revision_code", "0xc03111"}, {"memory_mb", 4096}}},
        {R"({"revision": "d04170"})",
         "Pi: Pi 5, revision code d04170, 8192 MB\n",
         {{"model", "Pi 5"}, {"revision_code", "0xd04170"}, {"memory_mb", 8192}}},
        {R"({"revision": "e04190"})",
         "Pi: Pi 500, revision code e04190, 16384 MB\n",
         {{"model", "Pi 500"}, {"revision_code", "0xe04190"}, {"memory_mb", 16384}}},
        {R"({"revision": "000e"})",
         "Pi: Unknown, revision code 00000e\n",
         {{"model", "Unknown"}, {"revision_code", "0x00000e"}, {"memory_mb", nullptr}}},
        {R"({"revision": "c03111", "cpuinfo": null})",
         "Pi: not identified (no revision code in /proc/cpuinfo)\n", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pi);
        Start(std::string(R"({"pi": )") + c.pi + R"(, "boards": [)" + ain8Aout2Json(0x20) + "]}");
        ASSERT_EQ(0, Orvel({"info", "0x20"})) << mErr;
        // Position 0 requires the Pi line to come first, with the board line directly after it.
        // The text shows the code bare, the JSON with a 0x prefix.
        EXPECT_EQ(0u, mOut.find(std::string(c.line) + "board 0x20 on /dev/i2c-1\n")) << mOut;
        ASSERT_EQ(0, Orvel({"info", "0x20", "--json"})) << mErr;
        EXPECT_EQ(c.json, Json()["pi"]);
    }
}

TEST_F(InfoCommandTest, DecodesEachBoardTypesOwnSettings)
{
    ASSERT_EQ(0, Orvel({"info", "0x25", "--json"})) << mErr;
    nlohmann::json settings = Json()["settings"];
    // The default stack wires ETH-POWER's signals to GPIO 4, 22, 26, 27, 14 and 15.
    EXPECT_EQ((nlohmann::json{{"gpio", 26}, {"inverted", false}}), settings["gpio-watchdog-feed"]);
    EXPECT_EQ(false, settings["cpu-fan"]);
    EXPECT_EQ(6u, Json()["calibration"].size());

    ASSERT_EQ(0, Orvel({"info", "0x27", "--json"}));
    EXPECT_EQ(0, Json()["settings"]["full-half-duplex"]);
    EXPECT_EQ("CNUS-2312-000123", Json()["slave"]["serial"]);
    EXPECT_TRUE(Json()["calibration"].empty());
}

TEST_F(InfoCommandTest, ABoardInItsBootloaderShowsItsIdentityOnly)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // Command 6 sends the board into its bootloader; the pause below gives it time to get there.
    RawI2c("/dev/i2c-1", 0x23).Write(1, {6, 0, 0, 0});
    usleep(20000);
    // The command just written is logged too; unless it is cleared, the loop below would fail on
    // register 1.
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"info", "0x23"})) << mErr;
    EXPECT_TRUE(Printed("firmware  none (the board runs its bootloader)")) << mOut;
    EXPECT_TRUE(Printed("The board runs its bootloader")) << mOut;
    for (const Logged& transfer : Transfers("/dev/i2c-1"))
    {
        EXPECT_TRUE(transfer.reg == 16 || transfer.reg == 7) << "asked only who it is";
    }
}

TEST_F(InfoCommandTest, ExitStatusesOfItsFailures)
{
    // Status 2 stands for a refused argument, status 1 for a bus or board that failed: 6:0x20 is
    // out of range and gives 2, while 4:0x20 is well formed and gives 1 because that adapter does
    // not exist.
    ExpectFailures({
        {"no address", {"info"}, 2, "ADDR is required"},
        {"an address beyond 7 bits",
         {"info", "0x80"},
         2,
         "ADDR: 0x80 is out of range (0x3 to 0x77)"},
        {"an adapter beyond 5", {"info", "6:0x20"}, 2, "ADDR: 6 is out of range (0 to 5)"},
        {"no number", {"info", "0x2g"}, 2, "ADDR: '0x2g' is not a whole number"},
        {"an adapter without an address", {"info", "1:"}, 2, "ADDR: '' is not a whole number"},
        {"nobody there",
         {"info", "0x30"},
         1,
         "orvel info: board 0x30 on /dev/i2c-1: does not answer: result 121 (EREMOTEIO, Remote "
         "I/O error)"},
        {"no such adapter",
         {"info", "4:0x20"},
         1,
         "board 0x20 on /dev/i2c-4: reading its information record failed: result 2 (ENOENT, No "
         "such file or directory)"},
    });

    // One NACK on register 18 is enough to fail the command, and the message must name the record
    // being read, not just the board.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, 0x20, 18);
    EXPECT_EQ(1, Orvel({"info", "0x20"}));
    EXPECT_TRUE(Complained("board 0x20 on /dev/i2c-1: reading the CE0 record failed: result 121 "
                           "(EREMOTEIO, Remote I/O error)"))
        << mErr;
}
} // namespace
