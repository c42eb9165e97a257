// `orvel read` on the simulated Pi: each board type's inputs in engineering units, the
// options that go to the board first, readings on the simulated clock, what it sends on
// the wire, and the exit status of every way it can fail.
#include "OrvelRun.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>

using namespace orveltest;

namespace
{
// The register that starts a conversion on the AIN8-AOUT2, matched against `reg` of the logged I2C
// transfers. Action numbers belong to a board type: the board at 0x25 has its save action under
// the same 39, so this one must not be used to filter another board's transfers.
constexpr uint8_t kRunAction = 39;

class ReadCommandTest : public OrvelCommandTest
{
  protected:
    // The inputs of a --json reading by name.
    static std::map<std::string, nlohmann::json> Inputs(const nlohmann::json& reading)
    {
        // Keyed by name so that a test need not know the order of the inputs. Two inputs of one
        // name would leave the later one. A test that looks up a name the reading lacks gets a
        // null entry through operator[], and its `get<double>()` then throws instead of comparing.
        std::map<std::string, nlohmann::json> inputs;
        for (const nlohmann::json& input : reading["inputs"])
        {
            inputs[input["name"]] = input;
        }
        return inputs;
    }

    // The frames on a converter's chip select that read its GPOCON register.
    static size_t GpoconReads(const std::string& device)
    {
        size_t reads = 0;
        for (const Logged& frame : Transfers(device))
        {
            // The emptiness test comes first because `out[0]` of an empty frame would be out of
            // bounds. The first byte decides alone; what follows it in the frame is not looked at.
            reads += !frame.out.empty() && frame.out[0] == 0x68 ? 1 : 0;
        }
        return reads;
    }
};

// Whether `stamp` is ISO 8601 local time to the millisecond with the UTC offset `offset`.
bool IsLocalTime(const std::string& stamp, const std::string& offset)
{
    // A 'd' stands for any digit and every other character for itself, so the shape is checked and
    // not the ranges: a month of 99 would pass.
    const std::string form = "dddd-dd-ddTdd:dd:dd.ddd";
    // The order matters: comparing the sizes first keeps `substr` from throwing on a stamp shorter
    // than the form, and keeps the loop below within the stamp. With the offset "+05:30" the stamp
    // must have 23 + 6 = 29 characters.
    if (stamp.size() != form.size() + offset.size() || stamp.substr(form.size()) != offset)
    {
        return false;
    }
    for (size_t at = 0; at < form.size(); ++at)
    {
        // The cast is needed because `isdigit` is undefined for negative values, which a plain
        // char holds for bytes above 127 where char is signed.
        if (form[at] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[at])) == 0
                            : stamp[at] != form[at])
        {
            return false;
        }
    }
    return true;
}

// The seconds since the epoch of an ISO 8601 time with its offset, to the second.
std::time_t EpochOf(const std::string& stamp)
{
    // Relies on fixed positions, so the stamp must have passed IsLocalTime with an offset of the
    // form +hh:mm: 19 characters up to the seconds, the fraction skipped, the sign at 23, hours at
    // 24 and minutes at 27.
    std::tm fields{};
    strptime(stamp.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
    // The sign is applied to hours and minutes together: "-05:30" is -(5 * 3600 + 30 * 60) =
    // -19800 s, not five hours back and thirty minutes forward.
    const int sign = stamp[23] == '-' ? -1 : 1;
    const int offset =
        sign * (std::stoi(stamp.substr(24, 2)) * 3600 + std::stoi(stamp.substr(27, 2)) * 60);
    // `timegm` takes the fields as UTC whatever TZ holds; `mktime` would apply the zone the test
    // has set and count the offset twice. Local time is ahead of UTC by the offset, hence the
    // subtraction.
    return timegm(&fields) - offset;
}

// A time zone for one test, the one before it afterwards.
class TimeZone
{
  public:
    // Changes the environment of the whole process, so an object of this class must live until the
    // last command and check that depend on the zone.
    explicit TimeZone(const char* zone)
    {
        const char* before = std::getenv("TZ");
        // The old value is copied before `setenv`, which may invalidate the pointer `getenv`
        // returned.
        mBefore = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs on an early return from a failed ASSERT too, so the zone does not leak into the tests
    // that follow. `tzset` makes the C library take up the restored value.
    ~TimeZone()
    {
        mBefore ? setenv("TZ", mBefore->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back when the first of the two is destroyed, while the other
    // is still in use.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    // Empty when TZ was not set at all. That differs from TZ set to an empty string, so the
    // destructor has to unset the variable in the one case and set it in the other.
    std::optional<std::string> mBefore;
};

TEST_F(ReadCommandTest, ReadsTheAnalogueInputsInVolts)
{
    ASSERT_EQ(0, Orvel({"read", "0x20", "--json"})) << mErr;
    const nlohmann::json reading = Json();
    EXPECT_EQ((nlohmann::json{{"adapter", 1}, {"address", 0x20}, {"type", "AIN8-AOUT2"}}),
              reading["board"]);
    EXPECT_EQ((nlohmann::json{{"input-range", 5}, {"oversampling", 0}}), reading["settings"]);
    const double volts[] = {-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9}; // the default stack's
    ASSERT_EQ(8u, reading["inputs"].size());
    for (size_t input = 0; input < 8; ++input)
    {
        const nlohmann::json& entry = reading["inputs"][input];
        EXPECT_EQ(std::to_string(input), entry["name"]);
        EXPECT_EQ("V", entry["unit"]);
        // One code on the ±5 V range is 5 / 32768 = 0.00015 V, so the tolerance allows little more
        // than one code of rounding.
        EXPECT_NEAR(volts[input], entry["value"].get<double>(), 2e-4) << input;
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
    // Two bytes for each of the eight inputs.
    EXPECT_EQ(16u, frames[0].in.size());
    EXPECT_TRUE(Transfers("/dev/spidev0.1").empty());

    ASSERT_EQ(0, Orvel({"read", "0x20"}));
    // -4.5 V on ±5 V is -4.5 / 5 * 32768 = -29491.2, shown as code -29491.
    EXPECT_TRUE(Printed("AIN8-AOUT2 board 0x20 on /dev/i2c-1: input-range ±5 V, oversampling 0\n"
                        "  input    value  unit    code\n"
                        "  0      -4.5000  V     -29491\n"))
        << mOut;
}

TEST_F(ReadCommandTest, RangeAndOversamplingGoToTheBoardBeforeItIsRead)
{
    ASSERT_EQ(0, Orvel({"read", "0x20", "--range", "10", "--oversampling", "2", "--json"})) << mErr;
    // The option is given in volts, but the board holds a flag for the 10 V range. The simulated
    // board's own values are checked first, then what the command reports.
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
        // Channel n is bit n of the word: the low byte 0x5A is 0101 1010, so channels 1, 3, 4 and
        // 6 read 1 and channel 0 reads 0.
        EXPECT_EQ((0x3C5A >> channel) & 1, reading["inputs"][channel]["value"]) << channel;
    }

    ASSERT_EQ(0, Orvel({"read", "0x25", "--json"})) << mErr;
    reading = Json();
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
    // Shows how the `--sensor` forms are taken: "0,4=K" fills two places, the lower-case "j" comes
    // back as "J", "5-5" is a range of one input, and input 7, which no option names, stays raw.
    EXPECT_EQ((nlohmann::json{"K", "J", "rtd", "T", "K", "rtd", "N", "raw"}),
              reading["settings"]["sensors"]);
    EXPECT_NEAR(24.0, reading["settings"]["cold-junction"].get<double>(), 0.07);
    // Inputs 0 to 6 in order; input 7 is raw and is checked in mV below.
    const double celsius[] = {100.0, 250.5, 21.3, 60.0, 450.0, -40.0, 800.0};
    for (size_t input = 0; input < std::size(celsius); ++input)
    {
        EXPECT_EQ("°C", reading["inputs"][input]["unit"]);
        EXPECT_NEAR(celsius[input], reading["inputs"][input]["value"].get<double>(), 0.1) << input;
    }
    EXPECT_EQ("mV", reading["inputs"][7]["unit"]);
    EXPECT_NEAR(12.5, reading["inputs"][7]["value"].get<double>(), 1e-3);
    EXPECT_EQ(1, BoardValue(1, 0x21, "input.2.excited")) << "RTD inputs are excited";
    EXPECT_EQ(0, BoardValue(1, 0x21, "input.0.excited"));

    ASSERT_EQ(0, Orvel({"read", "0x22", "--json"})) << mErr;
    reading = Json();
    ASSERT_EQ(16u, reading["inputs"].size());
    for (int input = 0; input < 16; ++input)
    {
        EXPECT_EQ("mA", reading["inputs"][input]["unit"]);
        // The simulated currents spread evenly over 4 to 20 mA: input 0 carries 4 mA, input 3
        // carries 4 + 48 / 15 = 7.2 mA and input 15 carries 20 mA.
        EXPECT_NEAR(4.0 + 16.0 * input / 15.0, reading["inputs"][input]["value"].get<double>(),
                    2e-3)
            << input;
    }
}

TEST_F(ReadCommandTest, ReadsTheProbeInputsAsTheBoardSelectsTheirSensors)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // A board fresh from power-on selects no RTD: every input reads raw, in mV.
    ASSERT_EQ(0, Orvel({"read", "0x21", "--json"})) << mErr;
    const nlohmann::json fresh = Json();
    for (const nlohmann::json& input : fresh["inputs"])
    {
        EXPECT_EQ("mV", input["unit"]) << input["name"];
    }
    // With no `--sensor`, each of the two converters is asked once for its selection, not once per
    // input.
    EXPECT_EQ(1u, GpoconReads("/dev/spidev1.0"));
    EXPECT_EQ(1u, GpoconReads("/dev/spidev1.1"));

    // Inputs 2 and 5 switched to their RTDs (P2 of the Lo converter, P1 of the Hi one)
    // read in °C from then on, without --sensor; the read leaves them excited.
    ASSERT_EQ(0, Orvel({"read", "0x21", "--sensor", "2,5=rtd", "--sensor", "0=K"})) << mErr;
    // Cleared so that the first logged frame below belongs to the next read and not to the one
    // that switched the RTDs on.
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"read", "0x21", "--json"})) << mErr;
    nlohmann::json reading = Json();
    EXPECT_EQ((nlohmann::json{"raw", "raw", "rtd", "raw", "raw", "rtd", "raw", "raw"}),
              reading["settings"]["sensors"]);
    std::map<std::string, nlohmann::json> inputs = Inputs(reading);
    EXPECT_EQ("°C", inputs["2"]["unit"]);
    EXPECT_NEAR(21.3, inputs["2"]["value"].get<double>(), 0.1);
    EXPECT_EQ("°C", inputs["5"]["unit"]);
    EXPECT_NEAR(-40.0, inputs["5"]["value"].get<double>(), 0.1);
    // Input 0 was given type K in the command before, yet reads raw here: a thermocouple type has
    // to be named on every read, while an RTD selection stays on the board.
    EXPECT_EQ("mV", inputs["0"]["unit"]) << "the board keeps no thermocouple type";
    EXPECT_EQ(1, BoardValue(1, 0x21, "input.2.excited"));
    EXPECT_EQ(1, BoardValue(1, 0x21, "input.5.excited"));
    const std::vector<Logged> lo = Transfers("/dev/spidev1.0");
    ASSERT_FALSE(lo.empty());
    // The order is the point: the selection is kept in the converter's register, so it has to be
    // fetched before a reset can change it.
    EXPECT_EQ((Bytes{0x68, 0x00}), lo.front().out) << "GPOCON read before the converter's reset";
    // The first byte comes in while the command goes out, so the register is the second: 0x34 is
    // 0x30, the enable bits, plus 0x04 for P2.
    EXPECT_EQ((Bytes{0x00, 0x34}), lo.front().in) << "P2 set, P0 to P3 enabled";

    // --sensor overrides the board's selection, input by input.
    ASSERT_EQ(0, Orvel({"read", "0x21", "--sensor", "2=raw", "--json"})) << mErr;
    inputs = Inputs(Json());
    EXPECT_EQ("mV", inputs["2"]["unit"]);
    EXPECT_EQ("°C", inputs["5"]["unit"]);
    // The override is written to the board as well: input 2 loses its excitation, so a later read
    // without `--sensor` would no longer find an RTD selected there.
    EXPECT_EQ(0, BoardValue(1, 0x21, "input.2.excited"));

    // Every input named: the board's selection is not asked for.
    OrvelSimLogClear();
    // The range 0-7 covers the eight inputs. The log had to be cleared first, since the reads
    // above did ask for GPOCON.
    ASSERT_EQ(0, Orvel({"read", "0x21", "--sensor", "0-7=raw"})) << mErr;
    EXPECT_EQ(0u, GpoconReads("/dev/spidev1.0") + GpoconReads("/dev/spidev1.1"));
}

TEST_F(ReadCommandTest, ReadsTheAnalogueInputsInTheBoardsRange)
{
    // On the ±10 V range a code stands for twice the volts of the factory entries' ±5 V.
    ASSERT_EQ(0, Orvel({"read", "0x20", "--range", "10", "--json"})) << mErr;
    const double volts[] = {-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9}; // the default stack's
    const nlohmann::json reading = Json();
    for (size_t input = 0; input < 8; ++input)
    {
        const nlohmann::json& entry = reading["inputs"][input];
        // Twice the tolerance of the ±5 V test, as one code is now 10 / 32768 = 0.0003 V.
        EXPECT_NEAR(volts[input], entry["value"].get<double>(), 4e-4) << input;
        // For input 0, -4.5 / 10 * 32768 = -14745.6, half the code it has on ±5 V.
        EXPECT_NEAR(volts[input] / 10.0 * 32768, entry["code"].get<double>(), 1) << input;
    }
    // A user calibration reads as it is: it was made on the range in use.
    ASSERT_EQ(0, Orvel({"calibration", "0x20", "set", "7", "0", "0.0003"})) << mErr;
    ASSERT_EQ(0, Orvel({"read", "0x20", "--json"})) << mErr;
    const nlohmann::json input7 = Json()["inputs"][7];
    // The 4.9 V on input 7 is about code 16056 on ±10 V, and 16056 * 0.0003 = 4.817 V. That is far
    // enough from 4.9 to show that the user's factor was used, and a factor doubled for the range
    // would give 9.63.
    EXPECT_NEAR(input7["code"].get<double>() * 0.0003, input7["value"].get<double>(), 1e-6);
}

TEST_F(ReadCommandTest, SetsTheExpandersUpOnlyOnceAndLeavesTheOutputsAlone)
{
    ASSERT_EQ(0, Orvel({"read", "0x24"})) << mErr;
    // Taken from the first read, which finds the expanders not yet set up; the log is cleared
    // later, so the count must be stored here.
    const size_t setUpFrames = Transfers("/dev/spidev0.2").size();
    EXPECT_GE(setUpFrames, 11u) << "the board's set-up of both expanders";
    ASSERT_EQ(0, Orvel({"write", "0x24", "3", "on"})) << mErr;
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"read", "0x24"})) << mErr;
    // Output 3 is bit 3, 1 << 3 = 8, and must still be on after a second read.
    EXPECT_EQ(8, BoardValue(1, 0x24, "outputs"));
    for (const Logged& frame : Transfers("/dev/spidev0.2"))
    {
        // The mask drops bit 1, so 0x41 and 0x43 both pass, while 0x40 or 0x42, with the low bit
        // clear, fail.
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
        // Samples count from 1 but time counts from 0, so the three readings are stamped 0, 0.5
        // and 1.0 s.
        EXPECT_EQ(i + 1, readings[i]["sample"]);
        EXPECT_NEAR(0.5 * static_cast<double>(i), readings[i]["time_s"].get<double>(), 1e-3);
    }

    // `--count` works without `--watch` too, and the text form then heads each reading with its
    // number and time.
    ASSERT_EQ(0, Orvel({"read", "0x20", "--count", "2"}));
    EXPECT_TRUE(Printed("reading 1 at ")) << mOut;
    EXPECT_TRUE(Printed("reading 2 at ")) << mOut;
}

TEST_F(ReadCommandTest, StampsEachReadingWithTheWallClockInLocalTime)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // POSIX zone strings count westward, so -5:30 means 5 h 30 min ahead of UTC. The angle
    // brackets allow a zone name with a sign and digits.
    const TimeZone india("<+0530>-5:30");
    // The real clock brackets the run even though the pace is simulated, because the stamps come
    // from the wall clock. `std::time` and EpochOf both drop the fraction, so a stamp within the
    // first second still compares as not earlier than `before`.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(0, Orvel({"read", "0x24", "--watch", "1", "--count", "2", "--json"})) << mErr;
    const std::time_t after = std::time(nullptr);
    for (const nlohmann::json& reading : JsonLines(mOut))
    {
        const std::string stamp = reading["time"];
        ASSERT_TRUE(IsLocalTime(stamp, "+05:30")) << stamp;
        EXPECT_LE(before, EpochOf(stamp)) << stamp;
        EXPECT_GE(after, EpochOf(stamp)) << stamp << ": the offset is the local time's";
    }

    ASSERT_EQ(0, Orvel({"read", "0x24", "--count", "2"})) << mErr;
    const size_t at = mOut.find("reading 2 at ");
    ASSERT_NE(std::string::npos, at) << mOut;
    // 13 is the length of "reading 2 at "; the stamp runs from there to the end of the line.
    const std::string stamp = mOut.substr(at + 13, mOut.find('\n', at) - at - 13);
    EXPECT_TRUE(IsLocalTime(stamp, "+05:30")) << stamp;
}

TEST_F(ReadCommandTest, CsvIsAHeaderThenALinePerReading)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    const TimeZone utc("UTC0");
    ASSERT_EQ(0,
              Orvel({"read", "0x21", "--sensor", "0=K", "--watch", "2", "--count", "3", "--csv"}))
        << mErr;
    std::istringstream lines(mOut);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("time,0 (°C),1 (mV),2 (mV),3 (mV),4 (mV),5 (mV),6 (mV),7 (mV)", line);
    size_t rows = 0;
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
        {
            fields.push_back(cell);
        }
        // The time and eight inputs. A row with a missing or extra cell stops the test here,
        // before the fields are indexed.
        ASSERT_EQ(9u, fields.size()) << line;
        EXPECT_TRUE(IsLocalTime(fields[0], "+00:00")) << line;
        // Counts the digits after the point: "100.02" has 6 characters with the point at 3, and 6
        // - 3 - 1 = 2. The mV columns below must have four in the same way.
        EXPECT_EQ(2u, fields[1].size() - fields[1].find('.') - 1) << "°C to 0.01: " << line;
        EXPECT_NEAR(100.0, std::stod(fields[1]), 0.1) << line;
        for (size_t field = 2; field < fields.size(); ++field)
        {
            EXPECT_EQ(4u, fields[field].size() - fields[field].find('.') - 1) << line;
        }
        ++rows;
    }
    EXPECT_EQ(3u, rows);
    EXPECT_EQ("", mErr);
}

TEST_F(ReadCommandTest, ABoardSlowerThanTheWatchIsReadAtThePaceItKeepsSaidOnce)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // Sixteen conversions of 50 Hz sinc4 converters take the LOOP-IN16 over a second.
    ASSERT_EQ(0, Orvel({"read", "0x22", "--watch", "0.2", "--count", "4", "--json"})) << mErr;
    const std::string every = "reading every ";
    const size_t at = mErr.find(every);
    ASSERT_NE(std::string::npos, at) << mErr;
    // The pace as the command printed it, the text up to the next space. It is kept as text so
    // that the whole message can be rebuilt from it without rounding.
    const std::string kept =
        mErr.substr(at + every.size(), mErr.find(' ', at + every.size()) - at - every.size());
    // Comparing the whole of stderr, not a part of it, is what proves that the message came once
    // for four readings and that both figures in it agree.
    EXPECT_EQ("orvel read: board 0x22 on /dev/i2c-1: a reading takes " + kept +
                  " s, longer than the 0.2 s of --watch: reading every " + kept + " s\n",
              mErr)
        << "said once";
    const double seconds = std::stod(kept);
    EXPECT_GT(seconds, 0.2);
    const std::vector<nlohmann::json> readings = JsonLines(mOut);
    ASSERT_EQ(4u, readings.size());
    for (size_t i = 1; i < readings.size(); ++i)
    {
        // Readings fall at whole multiples of the printed pace, the first at 0. The tight
        // tolerance means that the printed figure is the interval in use and not a rounded one.
        EXPECT_NEAR(seconds * static_cast<double>(i), readings[i]["time_s"].get<double>(), 1e-6)
            << "reading " << i + 1 << " at the pace kept";
    }

    // A board that keeps the interval says nothing.
    ASSERT_EQ(0, Orvel({"read", "0x22", "--watch", "2", "--count", "2"})) << mErr;
    EXPECT_EQ("", mErr);
}

TEST_F(ReadCommandTest, ExitStatusesOfItsFailures)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // Each row has a label, the arguments, the exit status and a piece of the message. Status 2
    // goes with a command line that is wrong or does not suit the board, status 1 with a board
    // that does not answer, as with the device faults below.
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
        {"two forms of output",
         {"read", "0x20", "--csv", "--json"},
         2,
         "--csv and --json: one form of output at a time"},
        {"nobody there",
         {"read", "0x30"},
         1,
         "board 0x30 on /dev/i2c-1: does not answer: result 121 (EREMOTEIO"},
    });

    Fault("/dev/spidev0.0", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(1, Orvel({"read", "0x20"}));
    EXPECT_TRUE(Complained("opening the ADC on /dev/spidev0.0 failed: result 13 (EACCES")) << mErr;
    // The read must be without a `--sensor` for each input, as otherwise the selection is not
    // asked for and this failure could not come up in that step.
    Fault("/dev/spidev1.1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(1, Orvel({"read", "0x21"}));
    EXPECT_TRUE(Complained("reading the RTD selection on /dev/spidev1.1 failed: result 5 (EIO"))
        << mErr;
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // Narrowed to 41 on board 0x20, so that the start of the conversion under 39 still succeeds
    // and the error comes up in the wait that follows it.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x20, 41);
    EXPECT_EQ(1, Orvel({"read", "0x20"}));
    EXPECT_TRUE(Complained("waiting for the conversion failed: result 5 (EIO")) << mErr;
}
} // namespace
