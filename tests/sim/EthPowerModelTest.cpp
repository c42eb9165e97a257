// The ETH-POWER board model: its readings record, V2 and fans, and what it does on its own
// clock: the watchdog, power sequencing and over-temperature, with the Pi GPIO lines it
// watches and drives.
#include "DigitalPowerBoards.hpp"
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <memory>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x25;

enum Action : uint8_t
{
    kReadings = 32,
    kFan = 33,
    kOnOff = 34,
    kV2 = 35,
    kWatchdog = 36,
    kFeed = 37,
    kGpio = 38,
    kSave = 39
};

// The lines of the scenario.
constexpr int kV1Line = 4;
// These numbers follow the order of the board's six-byte GPIO record, {4, 22, 26, 27, 14, 15}.
// Once a test writes another record, the constants no longer name the lines the board uses.
constexpr int kPowerLine = 22;
constexpr int kFeedLine = 26;
constexpr int kSignalLine = 27;
constexpr int kCpuFanLine = 14;
constexpr int kPowerOffLine = 15;

class EthPowerModelTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(ethPowerJson(kAddress)));
        // The board's timers run on the simulated clock, which a test's sleeps move on.
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
        // Opened only after the scenario has started; a test that starts another scenario drops
        // this handle first.
        mI2c = std::make_unique<RawI2c>("/dev/i2c-1", kAddress);
    }

    int Write(uint8_t action, const Bytes& bytes) { return mI2c->Write(action, bytes); }
    Bytes Read(uint8_t action, uint8_t count) { return mI2c->Read(action, count); }
    // Reads the whole 17-byte record and keeps byte 0, where bit 0x01 means powered and bit 0x10
    // the watchdog signal. After an empty read, at() throws instead of yielding a made-up status.
    uint8_t Status() { return Read(kReadings, 17).at(0); }
    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }

    // ASSERT_EQ leaves only this helper: a refused name fails the test, but the lines after the
    // call still run.
    static void SetValue(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, name.c_str(), value)) << name;
    }

    // Sleeping is what lets the board's timers run here. The cast drops any fraction of a
    // microsecond.
    static void Advance(double seconds) { usleep(static_cast<useconds_t>(seconds * 1e6)); }

    std::unique_ptr<RawI2c> mI2c;
};

TEST_F(EthPowerModelTest, TheReadingsRecordCarriesEveryCountInItsPlace)
{
    // The two bytes of each count differ, so a swapped byte order would show: 0x0102 must arrive
    // as 0x02, 0x01.
    const std::pair<const char*, int> counts[] = {{"v1.raw", 0x0102},
                                                  {"vp.raw", 0x0506},
                                                  {"temperature.raw", 0x0508},
                                                  {"5v.raw", 0x0D0E},
                                                  {"5i.raw", 0x0F10}};
    for (const auto& [name, count] : counts)
    {
        SetValue(name, count);
    }
    SetValue("power_cycles", 0x0A09);
    SetValue("power_cycles.watchdog", 11);
    SetValue("power_cycles.over_temperature", 12);
    SetValue("status_bits", 0xFF);
    // Byte 0 is the status, 1-2 V1, 3-4 V2, 5-6 vp, 7-8 the temperature, 9-10 the power cycles, 11
    // and 12 those by watchdog and over-temperature, 13-14 5v, 15-16 5i. Bit 0x10 comes from the
    // watchdog's state, so status bits of 0xFF read back as 0xEF.
    EXPECT_EQ((Bytes{0xEF, 0x02, 0x01, 0x00, 0x00, 0x06, 0x05, 0x08, 0x05, 0x09, 0x0A, 11, 12, 0x0E,
                     0x0D, 0x10, 0x0F}),
              Read(kReadings, 17))
        << "status: powered, no watchdog signal; V2 switched off";
    EXPECT_EQ(-1, Write(kReadings, {0})) << "the readings are read only";
}

TEST_F(EthPowerModelTest, QuantitiesBecomeCountsThroughTheFactoryCalibration)
{
    SetValue("v1.volts", 11.6);
    EXPECT_EQ(200, Value("v1.raw")) << "0.058 V per count";
    // 4.9975 A / 0.005 is 999.5, and the offset of 112.5 counts makes it a whole 1112.
    SetValue("5i.amps", 4.9975);
    EXPECT_EQ(1112, Value("5i.raw")) << "5 mA per count from 112.5 counts";
    // 412.5 counts for 0.825 V is 2 mV per count; the tolerance accepts the half count rounded
    // either way.
    SetValue("temperature.degc", 25.0);
    EXPECT_NEAR(412.5, Value("temperature.raw"), 0.5) << "10 kohm of 40 kohm at 3.3 V: 0.825 V";
    SetValue("v1.raw", 70000);
    EXPECT_EQ(65535, Value("v1.raw")) << "the converter's range ends there";
    EXPECT_EQ(0.0, BoardValue(1, kAddress, "calibration.0.zero"));
    EXPECT_FLOAT_EQ(0.058f, static_cast<float>(BoardValue(1, kAddress, "calibration.0.span")));
    EXPECT_FLOAT_EQ(-112.5f, static_cast<float>(BoardValue(1, kAddress, "calibration.4.zero")));
}

TEST_F(EthPowerModelTest, V2CarriesItsVoltageOnlyWhileSwitchedOn)
{
    EXPECT_EQ(0, Value("v2.raw"));
    ASSERT_EQ(0, Write(kV2, {0x01}));
    EXPECT_EQ(207, Value("v2.raw")) << "12 V";
    ASSERT_EQ(0, Write(kV2, {0x02})); // on while V1 is above V2
    EXPECT_EQ(1, Value("v2.on"));
    // 11 V is below the 12 V of V2, so the conditional mode switches V2 off without another
    // command.
    SetValue("v1.volts", 11.0);
    EXPECT_EQ(0, Value("v2.on"));
    EXPECT_EQ(0, Value("v2.raw"));
}

TEST_F(EthPowerModelTest, TheFansFollowTheSettingTheLineAndTheTemperature)
{
    EXPECT_EQ((Bytes{0x00}), Read(kFan, 1));
    ASSERT_EQ(0, Write(kFan, {1}));
    EXPECT_EQ((Bytes{0x04}), Read(kFan, 1));
    // The setting goes back to 0 so that bit 0x04 can then come only from the line.
    ASSERT_EQ(0, Write(kFan, {0}));
    ASSERT_EQ(0, OrvelSimGpioSetInput(kCpuFanLine, 1));
    EXPECT_EQ((Bytes{0x04}), Read(kFan, 1)) << "its line asks for it";
    // With the line released as well, a reading of exactly 0x08 also shows that the CPU fan stays
    // off at 45 degC.
    ASSERT_EQ(0, OrvelSimGpioSetInput(kCpuFanLine, 0));
    SetValue("temperature.degc", 45.0);
    EXPECT_EQ((Bytes{0x08}), Read(kFan, 1)) << "the board fan runs from 45 degC";
}

TEST_F(EthPowerModelTest, AnUnfedWatchdogSignalsThenPowerCyclesThePi)
{
    // Bytes 0-3 are the power-on delay in seconds, low byte first, and bytes 4-7 the power-off
    // delay: here 3 s and none.
    ASSERT_EQ(0, Write(kOnOff, {3, 0, 0, 0, 0, 0, 0, 0}));
    // 5 s without a feed raise the signal; 2 s more cut the power.
    ASSERT_EQ(0, Write(kWatchdog, {5, 2}));
    Advance(4.9);
    ASSERT_EQ(0, Write(kFeed, {}));
    Advance(4.9);
    ASSERT_EQ(0, OrvelSimGpioSetInput(kFeedLine, 1)); // an edge on the feed line
    Advance(4.9);
    EXPECT_EQ(0, Value("watchdog.signal"));
    EXPECT_EQ(0, Level(kSignalLine));

    // Now 5.1 s since the last feed, the edge, but short of the 7 s at which power goes.
    Advance(0.2);
    EXPECT_EQ(0x11, Status() & 0x11) << "signalling, still powered";
    EXPECT_EQ(1, Level(kSignalLine));
    ASSERT_EQ(0, OrvelSimGpioSetInput(kFeedLine, 0));
    EXPECT_EQ(0, Value("watchdog.signal")) << "a feed calls it off";

    Advance(5.0 + 2.0);
    EXPECT_EQ(0, Value("power"));
    EXPECT_EQ(0, Level(kPowerLine));
    EXPECT_EQ(1, Value("power_cycles"));
    EXPECT_EQ(1, Value("power_cycles.watchdog"));
    Advance(3.0);
    EXPECT_EQ(1, Value("power")) << "on again after the power-on delay";
    const Bytes record = Read(kReadings, 17);
    EXPECT_EQ(0x01, record[0]) << "powered, the signal gone";
    EXPECT_EQ((Bytes{1, 0, 1, 0}), Bytes(record.begin() + 9, record.begin() + 13))
        << "one power cycle, by the watchdog";

    Advance(100.0); // unfed: a cycle every 5 + 2 + 3 s
    // Power came back at the start of these 100 s, so cuts fall at 7, 17, ... 97 s: ten more on
    // top of the first.
    EXPECT_EQ(11, Value("power_cycles.watchdog"));
}

// The board's next event waits in the simulator's queue: the program's calls to another
// board neither delay nor hurry it, and its line moves with no call to this board.
TEST_F(EthPowerModelTest, ItsWatchdogKeepsTimeWhileTheProgramTalksOnlyToAnotherBoard)
{
    constexpr int kOther = 0x24;
    mI2c.reset();
    Start(pi4Scenario(ethPowerJson(kAddress) + "," + logic16Json(kOther)));
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    MappedGpio mapping;
    const auto signal = [&mapping] {
        return (mapping.words()[13] >> kSignalLine) & 1u;
    };
    ASSERT_EQ(0, RawI2c("/dev/i2c-1", kAddress).Write(kWatchdog, {2, 1}));
    RawI2c other("/dev/i2c-1", kOther);
    // 199 polls of 10 ms end at 1.99 s, one poll short of the 2 s timeout.
    for (int poll = 0; poll < 199; ++poll)
    {
        usleep(10000);
        ASSERT_EQ(32u, other.Read(16, 32).size());
    }
    EXPECT_EQ(0u, signal()) << "1.99 s: not yet";
    usleep(10000);
    ASSERT_EQ(32u, other.Read(16, 32).size());
    EXPECT_EQ(1u, signal()) << "2 s: the watchdog signals";
}

TEST_F(EthPowerModelTest, APowerOffRequestSwitchesOffAfterItsDelay)
{
    ASSERT_EQ(0, Write(kOnOff, {10, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(1, Level(kPowerLine));
    ASSERT_EQ(0, OrvelSimGpioSetInput(kPowerOffLine, 1));
    // The status bit and the power line drop with the request, while the power itself lasts for
    // the 4 s delay.
    EXPECT_EQ(0x00, Status() & 0x01) << "a switch-off is pending";
    EXPECT_EQ(0, Level(kPowerLine));
    Advance(3.9);
    EXPECT_EQ(1, Value("power"));
    Advance(0.1);
    EXPECT_EQ(0, Value("power"));
    EXPECT_EQ(1, Value("power_cycles"));
    EXPECT_EQ(0, Value("power_cycles.watchdog"));
    Advance(10.0);
    EXPECT_EQ(1, Value("power"));
    EXPECT_EQ(0x01, Status() & 0x01);
    EXPECT_EQ(1, Value("power_cycles")) << "the line held active asks once";
}

TEST_F(EthPowerModelTest, OverTemperatureCyclesOnceUntilTheBoardCoolsDown)
{
    SetValue("temperature.degc", 85.0);
    EXPECT_EQ(1, Value("power_cycles.over_temperature"));
    EXPECT_EQ(1, Value("power")) << "no power-on delay: on again at once";
    SetValue("temperature.degc", 90.0);
    EXPECT_EQ(1, Value("power_cycles.over_temperature"));
    // Cooling to 79 degC arms the trip again, so 86 degC counts as a second cycle, where the step
    // from 85 to 90 did not.
    SetValue("temperature.degc", 79.0);
    SetValue("temperature.degc", 86.0);
    EXPECT_EQ(2, Value("power_cycles.over_temperature"));
    EXPECT_EQ(2, Value("power_cycles"));
}

TEST_F(EthPowerModelTest, LinesFollowTheGpioRecordAndItsInvertBits)
{
    EXPECT_EQ((Bytes{4, 22, 26, 27, 14, 15}), Read(kGpio, 6));
    EXPECT_EQ(1, Level(kV1Line)) << "V1 present";
    ASSERT_EQ(0, Write(kGpio, {0x80 | 5, 22, 26, 27, 14, 15}));
    EXPECT_EQ(0, Level(5)) << "inverted: low while V1 is present";
    // 35.9 V is too low to count as V1 present, so the inverted line goes high.
    SetValue("v1.volts", 35.9);
    EXPECT_EQ(1, Level(5));
    // Five bytes instead of six: the write itself succeeds, and only reading the record back shows
    // that nothing changed.
    ASSERT_EQ(0, Write(kGpio, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ((Bytes{0x85, 22, 26, 27, 14, 15}), Read(kGpio, 6)) << "a short record is dropped";
}

TEST_F(EthPowerModelTest, OnlySavedSettingsSurviveAPowerCycle)
{
    ASSERT_EQ(0, Write(kGpio, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(0, Write(kV2, {1}));
    ASSERT_EQ(0, Write(kSave, {}));
    ASSERT_EQ(0, Write(kGpio, {7, 7, 7, 7, 7, 7}));
    ASSERT_EQ(0, Write(kFan, {1}));
    // Set after the save and still kept, unlike the fan setting. The forced power cycle below does
    // not add to it.
    SetValue("power_cycles", 9);
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), Read(kGpio, 6));
    EXPECT_EQ(1, Value("v2.on"));
    EXPECT_EQ(0, Value("fan.cpu"));
    EXPECT_EQ(9, Value("power_cycles")) << "the counters are the board's own";
}
} // namespace
