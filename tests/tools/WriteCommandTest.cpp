// `orvel write` on the simulated Pi: the outputs of each board type set and read back from
// the models, the exact frames on the wire, the other outputs left as they were, and the
// exit status of every way it can fail.
#include "OrvelRun.hpp"

using namespace orveltest;

namespace
{
// The fixture is empty: the tests use OrvelCommandTest as it is, under their own suite name.
class WriteCommandTest : public OrvelCommandTest
{
};

TEST_F(WriteCommandTest, SetsTheAnalogueOutputsInVoltsOrCodes)
{
    // The factory scale is 13107 codes per volt, 65535 over 5 V. 2.5 V makes 32767.5, and the
    // fraction is dropped, not rounded: 32767.
    ASSERT_EQ(0, Orvel({"write", "0x20", "a", "2.5"})) << mErr;
    EXPECT_EQ("AIN8-AOUT2 board 0x20 on /dev/i2c-1: output A 2.5000 V (code 32767)\n", mOut);
    // With --code the number goes to the converter as given, and the JSON value then holds a code
    // and no volts. Output names are taken in either case.
    ASSERT_EQ(0, Orvel({"write", "0x20", "B", "13107", "--code", "--json"})) << mErr;
    EXPECT_EQ(
        (nlohmann::json{{"board", {{"adapter", 1}, {"address", 0x20}, {"type", "AIN8-AOUT2"}}},
                        {"output", "B"},
                        {"value", {{"code", 13107}}}}),
        Json());

    // Both runs are in the log, one frame each and in the order they were made, so the indices
    // below follow the order of the commands.
    const std::vector<Logged> frames = Transfers("/dev/spidev0.1");
    ASSERT_EQ(2u, frames.size());
    // The first byte selects the output, the next two are the code, high byte first: 32767 is
    // 0x7FFF, 13107 is 0x3333.
    EXPECT_EQ((Bytes{0x10, 0x7F, 0xFF}), frames[0].out); // load A
    EXPECT_EQ((Bytes{0x24, 0x33, 0x33}), frames[1].out); // load B
    // Setting an output must not touch the device on the other chip select.
    EXPECT_TRUE(Transfers("/dev/spidev0.0").empty());
    EXPECT_EQ(32767, BoardValue(1, 0x20, "output.a.code"));
    EXPECT_EQ(13107, BoardValue(1, 0x20, "output.b.code"));
}

TEST_F(WriteCommandTest, VoltsOnTheTenVoltRangeGiveHalfTheFactoryCode)
{
    // The factory entries are made for the 5 V range: on the 10 V range a code gives twice
    // the voltage, whether the range is set with --range or already the board's.
    ASSERT_EQ(0, Orvel({"write", "0x20", "a", "5", "--range", "10"})) << mErr;
    // At 10 V full scale a volt is 6553.5 codes, so 5 V gives 32767.5, cut to 32767: the code that
    // gave 2.5 V on the 5 V range.
    EXPECT_EQ("AIN8-AOUT2 board 0x20 on /dev/i2c-1: output A 5.0000 V (code 32767)\n", mOut);
    EXPECT_EQ(1, BoardValue(1, 0x20, "dac_range_10v"));
    // No --range this time: the command has to find out that the board is still on 10 V. 2.5 V
    // makes 16383.75, cut to 16383.
    ASSERT_EQ(0, Orvel({"write", "0x20", "b", "2.5"})) << mErr;
    EXPECT_EQ(16383, BoardValue(1, 0x20, "output.b.code"));
    // A user entry is made on the range its user drives: taken as it is.
    ASSERT_EQ(0, Orvel({"calibration", "0x20", "set", "9", "0", "6553.5"})) << mErr;
    // Entry 9 belongs to output b, as entry 8 does to output a. The user's 6553.5 codes per volt
    // already fit the 10 V range; halving them again would give 8191 here.
    ASSERT_EQ(0, Orvel({"write", "0x20", "b", "2.5"})) << mErr;
    EXPECT_EQ(16383, BoardValue(1, 0x20, "output.b.code"));
}

TEST_F(WriteCommandTest, SetsOneLoopOutputAndLeavesTheOthers)
{
    ASSERT_EQ(0, Orvel({"write", "0x23", "7", "12"})) << mErr;
    ASSERT_EQ(0, Orvel({"write", "0x23", "9", "4.0"})) << mErr;
    // mOut holds the output of the latest run only, so output 7 does not appear.
    EXPECT_EQ("LOOP-OUT16 board 0x23 on /dev/i2c-1: output 9 4.000 mA (code 10485)\n", mOut);
    // Through the factory calibration, 2621.44 codes per mA; one data-register frame each,
    // and no set-up frame (which would reset every output).
    const std::vector<Logged> lo = Transfers("/dev/spidev1.4");
    // The sixteen outputs are split over two devices: output 7 is channel 7 of the first, output 9
    // is channel 1 of the second.
    const std::vector<Logged> hi = Transfers("/dev/spidev1.5");
    ASSERT_EQ(1u, lo.size());
    ASSERT_EQ(1u, hi.size());
    // The first byte is 0x08 plus the channel, followed by the code, high byte first. 12 mA makes
    // 31457.28, cut to 31457 or 0x7AE1; 4 mA makes 10485.76, cut to 10485 or 0x28F5.
    EXPECT_EQ((Bytes{0x08 + 7, 0x7A, 0xE1}), lo[0].out); // 31457
    EXPECT_EQ((Bytes{0x08 + 1, 0x28, 0xF5}), hi[0].out); // 10485
    // Dropping the fraction loses less than one code, about 0.0004 mA, which the tolerance of
    // 0.001 mA covers.
    EXPECT_NEAR(12.0, BoardValue(1, 0x23, "output.7.ma"), 1e-3);
    EXPECT_NEAR(4.0, BoardValue(1, 0x23, "output.9.ma"), 1e-3);
}

TEST_F(WriteCommandTest, SwitchesDigitalOutputsOneByOneOrAllAtOnce)
{
    // The steps build on each other, so their order matters. Switching output 12 on keeps bit 3
    // (0x1008), "all" replaces the whole word and so clears bit 12 (0x00FF), and output 15 then
    // adds 0x8000.
    const struct
    {
        std::vector<std::string> arguments;
        int outputs;
    } steps[] = {
        {{"write", "0x24", "3", "on"}, 0x0008},  {{"write", "0x24", "12", "1"}, 0x1008},
        {{"write", "0x24", "3", "off"}, 0x1000}, {{"write", "0x24", "all", "0x00ff"}, 0x00FF},
        {{"write", "0x24", "15", "on"}, 0x80FF},
    };
    for (const auto& step : steps)
    {
        ASSERT_EQ(0, Orvel(step.arguments)) << mErr;
        // The whole output word is compared, so a step that disturbs another output fails too. The
        // third argument, the output's name, tells which step it was.
        EXPECT_EQ(step.outputs, BoardValue(1, 0x24, "outputs")) << step.arguments[2];
    }
    EXPECT_EQ("LOGIC16-24V board 0x24 on /dev/i2c-1: output 15 on\n", mOut);
}

TEST_F(WriteCommandTest, SwitchesThePowerBoardsV2AndFan)
{
    ASSERT_EQ(0, Orvel({"write", "0x25", "v2", "on"})) << mErr;
    EXPECT_EQ(1, BoardValue(1, 0x25, "v2.on"));
    // The JSON value is a boolean, whatever word the level was given as.
    ASSERT_EQ(0, Orvel({"write", "0x25", "v2", "off", "--json"})) << mErr;
    EXPECT_EQ(false, Json()["value"]);
    EXPECT_EQ(0, BoardValue(1, 0x25, "v2.on"));
    ASSERT_EQ(0, Orvel({"write", "0x25", "cpu-fan", "on"})) << mErr;
    EXPECT_EQ("ETH-POWER board 0x25 on /dev/i2c-1: output cpu-fan on\n", mOut);
    EXPECT_EQ(1, BoardValue(1, 0x25, "fan.cpu"));
    ASSERT_EQ(0, Orvel({"write", "0x25", "fan", "off"})) << mErr << "the first releases' name";
    EXPECT_EQ("ETH-POWER board 0x25 on /dev/i2c-1: output cpu-fan off\n", mOut);
    EXPECT_EQ(0, BoardValue(1, 0x25, "fan.cpu"));
    ASSERT_EQ(0, Orvel({"write", "0x25", "v2", "auto"})) << mErr;
    // V2 switch record: bit 1, on while V1 is above V2.
    const std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    // back() is the last transfer of all the runs above, so this holds only while "auto" ends with
    // the write of the switch record and reads nothing after it.
    EXPECT_EQ(Bytes{0x02}, transfers.back().out);
    EXPECT_EQ(35, transfers.back().reg);
}

TEST_F(WriteCommandTest, TakesTheNamesThatReadShows)
{
    // What a reading shows of the outputs, written back under the same names.
    ASSERT_EQ(0, Orvel({"write", "0x24", "outputs", "0x0102"})) << mErr;
    EXPECT_EQ("LOGIC16-24V board 0x24 on /dev/i2c-1: outputs 0x0102\n", mOut);
    ASSERT_EQ(0, Orvel({"read", "0x24", "--json"})) << mErr;
    const nlohmann::json logic = Json()["settings"];
    // The outputs are cleared in between, so the 0x0102 found at the end can only come from the
    // value written back.
    ASSERT_EQ(0, Orvel({"write", "0x24", "all", "0"})) << mErr << "the first releases' name";
    // Arguments are strings, so the number from the reading goes back in decimal, 258 for 0x0102.
    ASSERT_EQ(0, Orvel({"write", "0x24", "outputs", std::to_string(logic["outputs"].get<int>()),
                        "--json"}))
        << mErr;
    EXPECT_EQ("outputs", Json()["output"]);
    EXPECT_EQ(0x0102, BoardValue(1, 0x24, "outputs"));

    ASSERT_EQ(0, Orvel({"write", "0x25", "cpu-fan", "on", "--json"})) << mErr;
    // The name is taken from the command's own answer and used as the key in the reading, so the
    // two commands cannot drift apart unnoticed.
    const std::string written = Json()["output"];
    ASSERT_EQ(0, Orvel({"read", "0x25", "--json"})) << mErr;
    EXPECT_EQ(true, Json()["settings"][written]);

    // The AIN8-AOUT2's outputs by number, as its help says.
    ASSERT_EQ(0, Orvel({"write", "0x20", "0", "2.5"})) << mErr;
    ASSERT_EQ(0, Orvel({"write", "0x20", "1", "1000", "--code"})) << mErr;
    EXPECT_EQ(32767, BoardValue(1, 0x20, "output.a.code"));
    EXPECT_EQ(1000, BoardValue(1, 0x20, "output.b.code"));
}

TEST_F(WriteCommandTest, ExitStatusesOfItsFailures)
{
    // All of these are refused with status 2. The codes follow from the scales: 6 V times 13107 is
    // 78642, 11 V times 6553.5 is 72088 after the cut, and 25 mA times 2621.44 is 65536, just one
    // above the highest code.
    ExpectFailures({
        {"a code beyond 16 bits",
         {"write", "0x20", "a", "6"},
         2,
         "VALUE: 6.0000 V gives DAC code 78642 through calibration entry 8, outside the "
         "converter's 0 to 65535"},
        {"a negative code", {"write", "0x20", "a", "-1"}, 2, "gives DAC code -13107"},
        {"a refused value with a range",
         {"write", "0x20", "b", "11", "--range", "10"},
         2,
         "VALUE: 11.0000 V gives DAC code 72088"},
        {"a value beyond single precision",
         {"write", "0x20", "a", "1e39"},
         2,
         "VALUE: 1e39 lies beyond single precision"},
        {"a loop output beyond full scale",
         {"write", "0x23", "3", "25"},
         2,
         "VALUE: 25.0000 mA gives DAC code 65536 through calibration entry 3"},
        {"no such output",
         {"write", "0x20", "c", "1"},
         2,
         "OUTPUT: 'c' is not an output of an AIN8-AOUT2 (a or b)"},
        {"no number", {"write", "0x20", "a", "1x"}, 2, "VALUE: '1x' is not a number"},
        {"a code out of range",
         {"write", "0x20", "a", "70000", "--code"},
         2,
         "VALUE: 70000 is out of range (0 to 65535)"},
        {"a loop output beyond 15",
         {"write", "0x23", "16", "1"},
         2,
         "OUTPUT: 16 is out of range (0 to 15)"},
        {"no level", {"write", "0x24", "3", "half"}, 2, "VALUE: 'half' is no output level"},
        {"an option the board does not take",
         {"write", "0x24", "3", "on", "--code"},
         2,
         "--code does not apply to a LOGIC16-24V"},
        {"no such switch",
         {"write", "0x25", "v3", "on"},
         2,
         "OUTPUT: 'v3' is not an output of an ETH-POWER (v2 or cpu-fan)"},
        {"a board without outputs",
         {"write", "0x26", "0", "1"},
         2,
         "a TWIN-CAN-ISO has no outputs that orvel drives"},
        {"no value", {"write", "0x20", "a"}, 2, "VALUE is required"},
    });
    EXPECT_TRUE(Transfers("/dev/spidev0.1").empty()) << "nothing refused reached a converter";
    // One refused row asked for --range 10. The value must be checked before the range is
    // switched, or a refused command would still change what the board's outputs give.
    EXPECT_EQ(0, BoardValue(1, 0x20, "dac_range_10v")) << "nor the board's range";
    EXPECT_TRUE(Transfers("/dev/spidev1.4").empty());

    // The fault is set only after the checks for an empty log, since the command below does try a
    // transfer. Its arguments are valid, so the status is 1 and not 2.
    Fault("/dev/spidev1.4", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(1, Orvel({"write", "0x23", "7", "12"}));
    EXPECT_TRUE(Complained("orvel write: board 0x23 on /dev/i2c-1: setting output 7 failed: "
                           "result 5 (EIO, Input/output error)"))
        << mErr;
}
} // namespace
