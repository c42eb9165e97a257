// `orvel calibration` on the simulated Pi: a board's entries shown, set and reset, what
// the board's calibration store then holds, and the exit status of every way it can fail.
#include "OrvelRun.hpp"

using namespace orveltest;

namespace
{
// Runs `orvel calibration` against the simulated boards and checks both sides of a change: what
// the command prints, and what the board's store holds afterwards, which Stored() reads without
// going through the command. The captured output and error text belong to the latest run, so each
// check has to follow its own Orvel() call. The failure test looks at the store too, because a
// refused command must leave it as it was.
class CalibrationCommandTest : public OrvelCommandTest
{
  protected:
    // The key is put together from its parts: entry 3 and "zero" give "calibration.3.zero", read
    // on adapter 1.
    static double Stored(int address, int entry, const char* field)
    {
        return BoardValue(1, address,
                          ("calibration." + std::to_string(entry) + "." + field).c_str());
    }
};

TEST_F(CalibrationCommandTest, ShowsEveryEntry)
{
    ASSERT_EQ(0, Orvel({"calibration", "0x23", "show", "--json"})) << mErr;
    const nlohmann::json entries = Json()["entries"];
    ASSERT_EQ(16u, entries.size());
    // The whole object is compared, so an extra or missing key fails as well. The span is a float
    // literal because 2621.44 as a double is a slightly different number.
    EXPECT_EQ((nlohmann::json{{"number", 15},
                              {"use", "output 15"},
                              {"direction", "output"},
                              {"zero", 0.0},
                              {"span", 2621.44f},
                              {"set", false}}),
              entries[15]);

    ASSERT_EQ(0, Orvel({"calibration", "0x25", "show"})) << mErr;
    EXPECT_TRUE(
        Printed("entry  use            zero          span  scaling                       held\n"
                "    0  v1                0         0.058  value = (code + zero) × span  "
                "default\n"))
        << mOut;
    EXPECT_TRUE(Printed("    4  5i           -112.5         0.005")) << mOut;
}

TEST_F(CalibrationCommandTest, SetsAndResetsEntriesOnTheBoard)
{
    ASSERT_EQ(0, Orvel({"calibration", "0x20", "set", "3", "-12", "0.5"})) << mErr;
    EXPECT_EQ("set calibration entry 3\n"
              "entry  use      zero  span  scaling                       held\n"
              "    3  input 3   -12   0.5  value = (code + zero) × span  user calibration\n",
              mOut);
    EXPECT_EQ(-12.0, Stored(0x20, 3, "zero"));
    EXPECT_EQ(0.5, Stored(0x20, 3, "span"));
    EXPECT_EQ(1, Stored(0x20, 3, "set"));
    // The mask has one bit per entry: entry 3 alone gives 1 << 3 = 8.
    EXPECT_EQ(1 << 3, BoardValue(1, 0x20, "calibration.mask"));

    ASSERT_EQ(0, Orvel({"calibration", "0x20", "default", "3", "--json"})) << mErr;
    EXPECT_EQ(false, Json()["entries"][0]["set"]);
    EXPECT_EQ(0.0, Stored(0x20, 3, "zero"));
    // Dividing by a power of two is exact in single precision, so no tolerance is needed.
    EXPECT_EQ(10.0f / 65536.0f, Stored(0x20, 3, "span"));
    EXPECT_EQ(0, BoardValue(1, 0x20, "calibration.mask"));

    // An entry is set first, or the checks below would pass even if default-all did nothing.
    ASSERT_EQ(0, Orvel({"calibration", "0x23", "set", "9", "100", "2000"})) << mErr;
    ASSERT_EQ(0, Orvel({"calibration", "0x23", "default-all"})) << mErr;
    EXPECT_EQ(0, BoardValue(1, 0x23, "calibration.mask"));
    EXPECT_EQ(1.0, Stored(0x23, 9, "span")) << "the driver's default for LOOP-OUT is the identity";
}

TEST_F(CalibrationCommandTest, ExitStatusesOfItsFailures)
{
    ExpectFailures({
        {"no action", {"calibration", "0x20"}, 2, "orvel calibration: no command given\n"},
        {"no such action",
         {"calibration", "0x20", "reset"},
         2,
         "orvel calibration: unknown command 'reset'\nTry 'orvel calibration --help'"},
        {"an entry the board lacks",
         {"calibration", "0x20", "default", "10"},
         2,
         "N: 10 is out of range (0 to 9)"},
        {"no number",
         {"calibration", "0x20", "set", "1", "zero", "1"},
         2,
         "ZERO: 'zero' is not a number"},
        {"no span", {"calibration", "0x20", "set", "1", "0"}, 2, "SPAN is required"},
        {"a zero beyond single precision",
         {"calibration", "0x20", "set", "1", "1e39", "1"},
         2,
         "ZERO: 1e39 lies beyond single precision"},
        {"a span beyond single precision",
         {"calibration", "0x20", "set", "1", "0", "-3.5e38"},
         2,
         "SPAN: -3.5e38 lies beyond single precision"},
        {"a board without calibration",
         {"calibration", "0x26", "show"},
         2,
         "a TWIN-CAN-ISO keeps no calibration entries"},
    });
    // The refused set commands all aimed at entry 1, so a write that slipped through would show
    // here.
    EXPECT_EQ(0, BoardValue(1, 0x20, "calibration.mask"));
    EXPECT_EQ(0.0, Stored(0x20, 1, "zero"));

    // The arguments are valid this time and the transfer itself fails, hence status 1 instead of
    // the 2 of a usage error.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, 0x20, 24, 0, 10);
    EXPECT_EQ(1, Orvel({"calibration", "0x20", "set", "2", "0", "1"}));
    EXPECT_TRUE(Complained("setting calibration entry 2 failed: result 121 (EREMOTEIO")) << mErr;
}
} // namespace
