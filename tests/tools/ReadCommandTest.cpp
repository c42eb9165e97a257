// `orvel read` on the simulated Pi: each board type's inputs in engineering units, the
// options that go to the board first, readings on the simulated clock, what it sends on
// the wire, and the exit status of every way it can fail.
#include "OrvelRun.hpp"

#include <cmath>

using namespace orveltest;

namespace
{
// Runs the read command against simulated boards and checks three things: what it prints, what
// reached the wire and what state the board was left in. Orvel() runs the tool and leaves its
// output in mOut and mErr, Json() parses that output, Transfers() returns logged bus traffic and
// BoardValue() asks the simulated board itself. The log keeps growing from one run to the next, so
// checks that count transfers come before a further run or after OrvelSimLogClear(). The constant
// is the register whose write starts a conversion, used to pick those writes out of the I2C log.
constexpr uint8_t kRunAction = 39;

class ReadCommandTest : public OrvelCommandTest
{
};

TEST_F(ReadCommandTest, ReadsTheAnalogueInputsInVolts)
{
    // ASSERT stops the test here, because parsing the output of a failed run would only hide the
    // error text that mErr holds.
    ASSERT_EQ(0, Orvel({"read", "0x20", "--json"})) << mErr;
    const nlohmann::json reading = Json();
    EXPECT_EQ((nlohmann::json{{"adapter", 1}, {"address", 0x20}, {"type", "AIN8-AOUT2"}}),
              reading["board"]);
    EXPECT_EQ((nlohmann::json{{"input-range", 5}, {"oversampling", 0}}), reading["settings"]);
    const double volts[] = {-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9}; // the default stack's
    // The size must be settled before the loop, since indexing a const json array past its end is
    // undefined behaviour.
    ASSERT_EQ(8u, reading["inputs"].size());
    for (size_t input = 0; input < 8; ++input)
    {
        const nlohmann::json& entry = reading["inputs"][input];
        EXPECT_EQ(std::to_string(input), entry["name"]);
        EXPECT_EQ("V", entry["unit"]);
        // At ±5 V one code is 5/32768 V, about 0.00015 V, so the tolerance allows little more than
        // one step of rounding.
        EXPECT_NEAR(volts[input], entry["value"].get<double>(), 2e-4) << input;
        // The raw code has no tolerance: it must equal the one the simulated board holds for that
        // input.
        EXPECT_EQ(BoardValue(1, 0x20, ("input." + std::to_string(input) + ".code").c_str()),
                  entry["code"].get<double>());
    }

    // One conversion started over I2C, one 16-byte ADC frame; the DAC is left alone.
    const std::vector<Logged> runs = [] {
        std::vector<Logged> writes;
        for (const Logged& t : Transfers("/dev/i2c-1"))
        {
            if (t.reg == kRunAction)
            {
                writes.push_back(t);
            }
        }
        return writes;
    }();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(Bytes{1}, runs[0].out);
    const std::vector<Logged> frames = Transfers("/dev/spidev0.0");
    ASSERT_EQ(1u, frames.size());
    // Eight inputs of two bytes each make the 16 bytes.
    EXPECT_EQ(16u, frames[0].in.size());
    EXPECT_TRUE(Transfers("/dev/spidev0.1").empty());

    // The table run comes after the wire checks because it starts a conversion of its own, which
    // would make the counts above two. Its first row follows from the range: -4.5 / 5 * 32768 is
    // -29491.2, shown as code -29491.
    ASSERT_EQ(0, Orvel({"read", "0x20"}));
    EXPECT_TRUE(Printed("AIN8-AOUT2 board 0x20 on /dev/i2c-1: input-range ±5 V, oversampling 0\n"
                        "  input    value  unit    code\n"
                        "  0      -4.5000  V     -29491\n"))
        << mOut;
}

TEST_F(ReadCommandTest, RangeAndOversamplingGoToTheBoardBeforeItIsRead)
{
    ASSERT_EQ(0, Orvel({"read", "0x20", "--range", "10", "--oversampling", "2", "--json"})) << mErr;
    // Asks the board rather than the tool, so an option that was only echoed in the output would
    // not pass. The JSON check below then covers the report.
    EXPECT_EQ(1, BoardValue(1, 0x20, "adc_range_10v"));
    EXPECT_EQ(2, BoardValue(1, 0x20, "oversampling"));
    EXPECT_EQ((nlohmann::json{{"input-range", 10}, {"oversampling", 2}}), Json()["settings"]);
}

TEST_F(ReadCommandTest, ReadsDigitalInputsAndPowerMeasurements)
{
    ASSERT_EQ(0, Orvel({"read", "0x24", "--json"})) << mErr;
    nlohmann::json reading = Json();
    EXPECT_EQ(0x3C5A, reading["settings"]["inputs"]); // the default stack's input word
    ASSERT_EQ(16u, reading["inputs"].size());
    for (int channel = 0; channel < 16; ++channel)
    {
        // Channel n is bit n of the word, lowest bit first. The low byte 0x5A has bits 1, 3, 4 and
        // 6 set, so channel 0 reads 0 and channel 1 reads 1.
        EXPECT_EQ((0x3C5A >> channel) & 1, reading["inputs"][channel]["value"]) << channel;
    }

    ASSERT_EQ(0, Orvel({"read", "0x25", "--json"})) << mErr;
    reading = Json();
    // Indexing by name keeps the checks independent of the order in which the board's inputs are
    // listed. A name that is absent yields a null entry, and the checks on it then fail.
    std::map<std::string, nlohmann::json> inputs;
    for (const nlohmann::json& input : reading["inputs"])
    {
        inputs[input["name"]] = input;
    }
    EXPECT_NEAR(48.2, inputs["v1"]["value"].get<double>(), 0.06);
    EXPECT_EQ("V", inputs["v1"]["unit"]);
    EXPECT_NEAR(5.08, inputs["5v"]["value"].get<double>(), 0.006);
    EXPECT_NEAR(1.35, inputs["5i"]["value"].get<double>(), 0.006);
    EXPECT_EQ("A", inputs["5i"]["unit"]);
    EXPECT_NEAR(38.5, inputs["temperature"]["value"].get<double>(), 0.2);
    EXPECT_EQ(1, inputs["power-signal"]["value"]);
    EXPECT_EQ(0, inputs["power-cycles"]["value"]);
    EXPECT_EQ(false, reading["settings"]["cpu-fan"]);
}

TEST_F(ReadCommandTest, ReadsTemperaturesWithTheSensorsGivenAndLoopCurrents)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // The default stack's PROBE8: thermocouples K, J, T, K, N, RTDs on 2 and 5, and 12.5 mV
    // on input 7.
    ASSERT_EQ(0, Orvel({"read", "0x21", "--sensor", "0,4=K", "--sensor", "1=j", "--sensor", "2=rtd",
                        "--sensor", "3=T", "--sensor", "5-5=rtd", "--sensor", "6=N", "--json"}))
        << mErr;
    nlohmann::json reading = Json();
    // Shows how the sensor options combine: a list sets inputs 0 and 4, lower-case j is reported
    // as J, 5-5 is a range of one input, and input 7, which no option names, stays raw.
    EXPECT_EQ((nlohmann::json{"K", "J", "rtd", "T", "K", "rtd", "N", "raw"}),
              reading["settings"]["sensors"]);
    EXPECT_NEAR(24.0, reading["settings"]["cold-junction"].get<double>(), 0.07);
    const double celsius[] = {100.0, 250.5, 21.3, 60.0, 450.0, -40.0, 800.0};
    // The table holds seven temperatures for inputs 0 to 6. Input 7 is raw and reports millivolts,
    // so it is checked separately below.
    for (size_t input = 0; input < std::size(celsius); ++input)
    {
        EXPECT_EQ("°C", reading["inputs"][input]["unit"]);
        EXPECT_NEAR(celsius[input], reading["inputs"][input]["value"].get<double>(), 0.1) << input;
    }
    EXPECT_EQ("mV", reading["inputs"][7]["unit"]);
    EXPECT_NEAR(12.5, reading["inputs"][7]["value"].get<double>(), 1e-3);
    // Input 2 was given as an RTD and input 0 as a thermocouple, so the pair shows that excitation
    // follows the sensor chosen for each input.
    EXPECT_EQ(1, BoardValue(1, 0x21, "input.2.excited")) << "RTD inputs are excited";
    EXPECT_EQ(0, BoardValue(1, 0x21, "input.0.excited"));

    ASSERT_EQ(0, Orvel({"read", "0x22", "--json"})) << mErr;
    reading = Json();
    ASSERT_EQ(16u, reading["inputs"].size());
    for (int input = 0; input < 16; ++input)
    {
        EXPECT_EQ("mA", reading["inputs"][input]["unit"]);
        // The expected currents climb evenly from 4 mA on input 0 to 20 mA on input 15, with input
        // 1 at about 5.067 mA. The 16.0 keeps the division in floating point; whole numbers would
        // truncate the steps.
        EXPECT_NEAR(4.0 + 16.0 * input / 15.0, reading["inputs"][input]["value"].get<double>(),
                    2e-3)
            << input;
    }
}

// The order of runs matters: the first read sets the expanders up, the write then turns an output
// on, and clearing the log leaves only the second read's frames to inspect. A repeated set-up
// would show there as frames that are not reads.
TEST_F(ReadCommandTest, SetsTheExpandersUpOnlyOnceAndLeavesTheOutputsAlone)
{
    ASSERT_EQ(0, Orvel({"read", "0x24"})) << mErr;
    const size_t setUpFrames = Transfers("/dev/spidev0.2").size();
    EXPECT_GE(setUpFrames, 11u) << "the board's set-up of both expanders";
    ASSERT_EQ(0, Orvel({"write", "0x24", "3", "on"})) << mErr;
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"read", "0x24"})) << mErr;
    // Channel 3 on is bit 3, so the output word is 8, and it must still be 8 after the read.
    EXPECT_EQ(8, BoardValue(1, 0x24, "outputs"));
    for (const Logged& frame : Transfers("/dev/spidev0.2"))
    {
        // The mask drops bit 1, so first bytes 0x41 and 0x43 both pass, while 0x40 or 0x42, with
        // the lowest bit clear, fails.
        EXPECT_EQ(0x41, frame.out[0] & 0xFD) << "reads only, once the expanders are set up";
    }
    EXPECT_TRUE(Printed("LOGIC16-24V board 0x24 on /dev/i2c-1: inputs 0x3c5a, outputs 0x0008"))
        << mOut;
}

TEST_F(ReadCommandTest, WatchTakesReadingsOnTheSimulatedClock)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    ASSERT_EQ(0, Orvel({"read", "0x25", "--watch", "0.5", "--count", "3", "--json"})) << mErr;
    const std::vector<nlohmann::json> readings = JsonLines(mOut);
    ASSERT_EQ(3u, readings.size());
    for (size_t i = 0; i < readings.size(); ++i)
    {
        // Samples count from 1 but time starts at 0, so the three readings are expected at 0, 0.5
        // and 1.0 s.
        EXPECT_EQ(i + 1, readings[i]["sample"]);
        EXPECT_NEAR(0.5 * static_cast<double>(i), readings[i]["time_s"].get<double>(), 1e-3);
    }

    // A count without a watch interval also repeats the reading, and the text output then numbers
    // each one.
    ASSERT_EQ(0, Orvel({"read", "0x20", "--count", "2"}));
    EXPECT_TRUE(Printed("reading 1 at ")) << mOut;
    EXPECT_TRUE(Printed("reading 2 at ")) << mOut;
}

TEST_F(ReadCommandTest, ExitStatusesOfItsFailures)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // Each row gives a label, the arguments, the exit status and a part of the error text. Status
    // 2 marks a command line that is refused; the last row gets 1 because its arguments are valid
    // but no board answers.
    ExpectFailures({
        {"a board without inputs", {"read", "0x23"}, 2, "a LOOP-OUT16 has no inputs"},
        {"an option the board does not take",
         {"read", "0x25", "--range", "10"},
         2,
         "--range does not apply to an ETH-POWER"},
        {"no such range", {"read", "0x20", "--range", "7"}, 2, "--range: 7 is not 5 or 10"},
        {"oversampling beyond 6",
         {"read", "0x20", "--oversampling", "7"},
         2,
         "--oversampling: 7 is out of range (0 to 6)"},
        {"no readings", {"read", "0x20", "--count", "0"}, 2, "--count: 0 is out of range"},
        {"no time", {"read", "0x20", "--watch", "0"}, 2, "--watch: 0 is not a time above 0"},
        {"not a time", {"read", "0x20", "--watch", "1s"}, 2, "--watch: '1s' is not a number"},
        {"one chip select of two",
         {"read", "0x20", "--cs", "0"},
         2,
         "--cs: the board takes the chip selects of its ADC,DAC"},
        {"no such SPI bus", {"read", "0x20", "--spi-bus", "2"}, 2, "--spi-bus: 2 is out of range"},
        {"an input the board lacks",
         {"read", "0x21", "--sensor", "8=K"},
         2,
         "--sensor: 8 is out of range (0 to 7)"},
        {"no such sensor",
         {"read", "0x21", "--sensor", "0=X"},
         2,
         "--sensor: '0=X': the sensor is raw, rtd or a thermocouple type"},
        {"no inputs named", {"read", "0x21", "--sensor", "K"}, 2, "'K' is not INPUTS=SENSOR"},
        {"sensors on a board without",
         {"read", "0x20", "--sensor", "0=K"},
         2,
         "--sensor does not apply to an AIN8-AOUT2"},
        {"nobody there",
         {"read", "0x30"},
         1,
         "board 0x30 on /dev/i2c-1: does not answer: result 121 (EREMOTEIO"},
    });

    // The arguments are valid in both runs below, so the failures come from the devices and the
    // status is 1. The message has to name the step that failed as well as the error number.
    Fault("/dev/spidev0.0", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(1, Orvel({"read", "0x20"}));
    EXPECT_TRUE(Complained("opening the ADC on /dev/spidev0.0 failed: result 13 (EACCES")) << mErr;
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // The last two arguments aim the fault at register 41 of board 0x20, so the run gets as far as
    // waiting for its conversion before it fails.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x20, 41);
    EXPECT_EQ(1, Orvel({"read", "0x20"}));
    EXPECT_TRUE(Complained("waiting for the conversion failed: result 5 (EIO")) << mErr;
}
} // namespace
