// ETH-POWER board driver against the simulated board: the readings record and its scaling,
// the fans, V2, the power sequencing delays, the watchdog, the GPIO assignments and the
// save action, each with its exact record on I2C. What every board driver shares runs in
// the shared suites, joined at the end.
#include "BoardCalibrationSuite.hpp"
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "CalibrationChecks.hpp"
#include "DigitalPowerBoards.hpp"
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelEthPower.h"

#include <cerrno>
#include <cmath>

using namespace orveltest;

namespace
{
constexpr uint16_t kBoard = 0x25;
// The channel given to Construct and the device node below name the same bus; the log and the
// faults go by the node.
constexpr uint_t kChannel = 1;
const char* const kI2c = "/dev/i2c-1";

class EthPowerTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(ethPowerJson(kBoard)));
        ASSERT_EQ(0, OrvelEthPowerConstruct(&mCtrl, kChannel, kBoard));
        // Drops whatever Construct sent, so that the first ExpectSingleWrite of a test sees only
        // the call under test.
        OrvelSimLogClear();
    }

    static double Value(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }

    static void SetValue(const std::string& name, double value)
    {
        // A failure here ends this helper only; the calling test runs on with the old value.
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, name.c_str(), value)) << name;
    }

    // The only transfer logged: a write of `bytes` to action `reg`.
    static void ExpectSingleWrite(int reg, const Bytes& bytes)
    {
        // Needs a log cleared since the last transfer, because it demands exactly one entry. The
        // ASSERT on the size also guards the indexing below it.
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_FALSE(transfers[0].read);
        EXPECT_EQ(reg, transfers[0].reg);
        EXPECT_EQ(bytes, transfers[0].out);
    }

    OrvelEthPowerCtrl_t mCtrl{};
};

TEST_F(EthPowerTest, ReadingsTakeEveryFieldOfTheRecord)
{
    // Status 0x05 (powered, and bit 2 from the board), V1 16: the record starts 05 10 00.
    SetValue("status_bits", 0x04);
    // V2 is left out on purpose of the checks: its count stays 0 and shows up as the second entry
    // of `expected` below.
    const std::pair<const char*, int> counts[] = {{"v1.raw", 16},
                                                  {"vp.raw", 0xFFFF},
                                                  {"5v.raw", 900},
                                                  {"5i.raw", 1112},
                                                  {"temperature.raw", 700}};
    for (const auto& [name, count] : counts)
    {
        SetValue(name, count);
    }
    SetValue("power_cycles", 0x1234);
    SetValue("power_cycles.watchdog", 7);
    SetValue("power_cycles.over_temperature", 3);
    ASSERT_EQ(0, OrvelEthPowerGetReadings(&mCtrl));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(32, transfers[0].reg);
    // Counts travel low byte first, so 16 arrives as 10 00 after the status byte.
    EXPECT_EQ((Bytes{0x05, 0x10, 0x00}),
              Bytes(transfers[0].in.begin(), transfers[0].in.begin() + 3));

    const OrvelEthPowerReadings_t& r = mCtrl.readings;
    EXPECT_EQ(5, r.supplyStatus);
    // The order is that of the record, not of the list above. 0xFFFF has to come out as 65535:
    // read as a signed 16-bit number it would be -1.
    const int32_t expected[6] = {16, 0, 0xFFFF, 900, 1112, 700};
    for (int measure = 0; measure < 6; ++measure)
    {
        EXPECT_EQ(expected[measure], r.rawReading[measure]) << "measurement " << measure;
    }
    EXPECT_EQ(0x1234, r.powerCycles);
    EXPECT_EQ(7, r.powerCyclesWdog);
    EXPECT_EQ(3, r.powerCyclesOverTemp);
}

TEST_F(EthPowerTest, RawToEngScalesWithTheTableAndTheTemperatureThroughItsNtc)
{
    SetValue("v1.raw", 200);
    SetValue("5i.raw", 1112);
    SetValue("temperature.degc", 25.0);
    // RawToEng works on what these two calls left in the control record, so both must run first;
    // the empty log afterwards shows that it fetches nothing itself.
    ASSERT_EQ(0, OrvelEthPowerGetCalibrations(&mCtrl)); // the board's factory entries
    ASSERT_EQ(0, OrvelEthPowerGetReadings(&mCtrl));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelEthPowerRawToEng(&mCtrl));
    EXPECT_EQ(0u, OrvelSimLogCount());
    const OrvelEthPowerReadings_t& r = mCtrl.readings;
    // The span is stored as a float, so the exact product is built from 0.058f widened to double;
    // 200 counts then give 11.6 only to within the float's rounding, as the next line allows.
    EXPECT_DOUBLE_EQ(200.0 * static_cast<double>(0.058f), r.engReading[0]);
    EXPECT_NEAR(11.6, r.engReading[0], 1e-6);
    // The zero is added before the span multiplies: (1112 - 112.5) * 0.005 = 4.9975.
    EXPECT_NEAR(4.9975, r.engReading[4], 1e-6);
    EXPECT_NEAR(25.0, r.engReading[5], 0.1) << "the NTC, whatever entry 5 holds";
    // The 5 V count was not set by this test, so this is the simulated board's own value. One
    // count is about 0.0056 V, and the tolerance is roughly half of that.
    EXPECT_NEAR(5.08, r.engReading[3], 0.003);

    // A count below the offset gives a negative result, (112 - 112.5) * 0.005 = -0.0025, and is
    // not clamped to zero.
    mCtrl.readings.rawReading[4] = 112;
    // An entry that would put the temperature far off if it were applied; the result must stay at
    // 25 degrees.
    mCtrl.calibrations.calibration[5] = OrvelAnlCalib_t{1, 1000.0f, 1000.0f};
    ASSERT_EQ(0, OrvelEthPowerRawToEng(&mCtrl));
    EXPECT_NEAR(-0.0025, r.engReading[4], 1e-9);
    EXPECT_NEAR(25.0, r.engReading[5], 0.1);
}

TEST_F(EthPowerTest, AFailedReadLeavesTheReadingsCleared)
{
    ASSERT_EQ(0, OrvelEthPowerGetReadings(&mCtrl));
    const struct
    {
        int kind;
        long value;
        // A refused transfer keeps its own errno, whereas a read that ends after 16 bytes has none
        // and is reported as EIO.
        int expected;
    } cases[] = {{ORVELSIM_FAULT_NACK, 0, EREMOTEIO}, {ORVELSIM_FAULT_COUNT, 16, EIO}};
    for (const auto& c : cases)
    {
        // Fills the record with leftovers first; without that, AllZero could pass on a record the
        // call never touched.
        Scribble(mCtrl.readings);
        Fault(kI2c, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, kBoard, 32);
        EXPECT_EQ(c.expected, OrvelEthPowerGetReadings(&mCtrl));
        EXPECT_TRUE(AllZero(mCtrl.readings));
    }
}

TEST_F(EthPowerTest, FanStatesAreBitsTwoAndThreeOfTheFanByte)
{
    struct Case
    {
        uint8_t setting;
        double degC;
        uint8_t cpu, board;
    };
    // The CPU fan follows bit 0 of the setting, even within 7, while the board fan follows the
    // temperature alone: off at 30 degrees, on at 50, whatever was set.
    const Case cases[] = {{0, 30.0, 0, 0}, {1, 30.0, 1, 0}, {0, 50.0, 0, 1}, {7, 50.0, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.setting) << ", " << c.degC << " degC");
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelEthPowerSetFanState(&mCtrl, c.setting));
        // Checked before GetFanState runs, since its read would add a second transfer to the log.
        // Setting 7 goes out whole, without masking.
        ExpectSingleWrite(33, {c.setting});
        SetValue("temperature.degc", c.degC);
        // 9 is neither of the two possible results, so an output that was not written would show.
        // A fan that is on must read as 1, not as the bit's weight of 4 or 8.
        uint8_t cpu = 9;
        uint8_t board = 9;
        ASSERT_EQ(0, OrvelEthPowerGetFanState(&mCtrl, &cpu, &board));
        EXPECT_EQ(c.cpu, cpu);
        EXPECT_EQ(c.board, board);
    }
    // The outputs are cleared before anything is checked.
    uint8_t cpu = 9;
    uint8_t board = 9;
    EXPECT_EQ(EIO, OrvelEthPowerGetFanState(nullptr, &cpu, &board));
    EXPECT_EQ(0, cpu);
    EXPECT_EQ(0, board);
}

TEST_F(EthPowerTest, SettingsRecordsGoOutAsTheBoardTakesThem)
{
    ASSERT_EQ(0, OrvelEthPowerSetPowerOnOff(&mCtrl, 60, 300));
    // Two 32-bit numbers, low byte first: 60 is 3C 00 00 00, and 300 = 0x012C is 2C 01 00 00.
    ExpectSingleWrite(34, {0x3C, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00});
    EXPECT_EQ(60, Value("on_delay_s"));
    EXPECT_EQ(300, Value("off_delay_s"));

    const struct
    {
        uint8_t v2On, v1GtV2On, byte;
    } v2[] = {{1, 0, 0x01}, {0, 1, 0x02}, {1, 1, 0x03}, {2, 1, 0x02}, {1, 255, 0x01}, {0, 0, 0}};
    for (const auto& c : v2)
    {
        SCOPED_TRACE(testing::Message() << int(c.v2On) << ", " << int(c.v1GtV2On));
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelEthPowerSetV2(&mCtrl, c.v2On, c.v1GtV2On));
        ExpectSingleWrite(35, {c.byte});
    }

    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelEthPowerSetWatchdog(&mCtrl, 30, 5));
    ExpectSingleWrite(36, {30, 5});
    EXPECT_EQ(30, Value("watchdog.time_s"));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelEthPowerWatchdogReset(&mCtrl));
    // An action without data: the register number is the whole message, as with the save action 39
    // below.
    ExpectSingleWrite(37, {});
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelEthPowerSaveSettings(&mCtrl));
    ExpectSingleWrite(39, {});
    // The delay was already 300 before the save, so only its value after a power cycle tells that
    // it was stored and not merely in force.
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(300, Value("off_delay_s")) << "saved";
}

TEST_F(EthPowerTest, GpioAssignmentsTravelInRecordOrder)
{
    // Six different values, so that two swapped fields would be noticed. 0x85 and 0x9B have bit 7
    // set and must pass through unchanged in both directions.
    ASSERT_EQ(0, OrvelEthPowerSetGpioPins(&mCtrl, 0x85, 6, 26, 0x9B, 13, 16));
    ExpectSingleWrite(38, {0x85, 6, 26, 0x9B, 13, 16});
    uint8_t pins[6] = {};
    ASSERT_EQ(0, OrvelEthPowerGetGpioPins(&mCtrl, &pins[0], &pins[1], &pins[2], &pins[3], &pins[4],
                                          &pins[5]));
    EXPECT_EQ((Bytes{0x85, 6, 26, 0x9B, 13, 16}), Bytes(pins, pins + 6));

    // A failed read: the first three are cleared, the others left as they were.
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, kBoard, 38);
    EXPECT_EQ(EREMOTEIO, OrvelEthPowerGetGpioPins(&mCtrl, &pins[0], &pins[1], &pins[2], &pins[3],
                                                  &pins[4], &pins[5]));
    EXPECT_EQ((Bytes{0, 0, 0, 0x9B, 13, 16}), Bytes(pins, pins + 6));
    // The failed read has already zeroed the first three bytes, so the array is refilled;
    // otherwise the zeros expected below could be left over from that call.
    std::fill(pins, pins + 6, 0xEE);
    EXPECT_EQ(EIO, OrvelEthPowerGetGpioPins(nullptr, &pins[0], &pins[1], &pins[2], &pins[3],
                                            &pins[4], &pins[5]));
    EXPECT_EQ((Bytes{0, 0, 0, 0xEE, 0xEE, 0xEE}), Bytes(pins, pins + 6)) << "even when refused";
}

TEST_F(EthPowerTest, DefaultCalibrationsHaveTheirExactBitPatterns)
{
    // The bits of 0.058f, the span shared by the first three voltages. Comparing bit patterns
    // catches a constant that is off by one rounding step, which a comparison with a tolerance
    // would let through.
    const uint32_t voltsSpan = 0x3D6D9168;
    const struct
    {
        uint8_t number;
        uint32_t zero, span;
    } cases[] = {{0, 0, voltsSpan},  {1, 0, voltsSpan},           {2, 0, voltsSpan},
                 {3, 0, 0x3BB64812}, {4, 0xC2E10000, 0x3BA3D70A}, {5, 0, 0x3F800000},
                 {6, 0, 0x3F800000}, {255, 0, 0x3F800000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.number));
        // All three fields start with values that no default has, so each must be overwritten, the
        // leading 1 included, which has to become 0.
        OrvelAnlCalib_t entry{1, 9.0f, 9.0f};
        OrvelEthPowerGetDefaultCalibration(c.number, &entry);
        ExpectEntry(entry, 0, c.zero, c.span);
    }
}
} // namespace

// ---- The shared driver suites ---------------------------------------------------------------

struct EthPowerDriver
{
    using Ctrl = OrvelEthPowerCtrl_t;

    static std::string Board(int address) { return ethPowerJson(address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_ETH_POWER}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelEthPowerConstruct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelEthPowerDestroy(p); }

    // GetFanState and GetGpioPins clear their outputs (the first three of the pins) before
    // they check anything (tested above); the outputs here are the ones that stay.
    struct Outputs
    {
        uint8_t cleared[5] = {};
        uint8_t pins[3] = {0xEE, 0xEE, 0xEE};

        // Looks at `pins` alone: the bytes in `cleared` are zeroed even by a refused call and can
        // tell nothing about a refusal.
        bool Untouched() const { return pins[0] == 0xEE && pins[1] == 0xEE && pins[2] == 0xEE; }
    };

    // Some of the lambdas hold a reference to `o`, so the Outputs object must outlive the returned
    // list.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"GetReadings", true,
             [](Ctrl* p) {
                 return OrvelEthPowerGetReadings(p);
             }},
            {"RawToEng", false,
             [](Ctrl* p) {
                 return OrvelEthPowerRawToEng(p);
             }},
            {"GetFanState", true,
             [&o](Ctrl* p) {
                 return OrvelEthPowerGetFanState(p, &o.cleared[0], &o.cleared[1]);
             }},
            {"SetFanState", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetFanState(p, 1);
             }},
            {"SetPowerOnOff", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetPowerOnOff(p, 1, 2);
             }},
            {"SetV2", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetV2(p, 1, 0);
             }},
            {"SetWatchdog", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetWatchdog(p, 10, 2);
             }},
            {"WatchdogReset", true,
             [](Ctrl* p) {
                 return OrvelEthPowerWatchdogReset(p);
             }},
            {"GetGpioPins", true,
             [&o](Ctrl* p) {
                 // The first three pins go to `cleared` and the last three to `pins`, matching
                 // what the call zeroes before its checks. Moving one across would make
                 // Untouched() report a change after a proper refusal.
                 return OrvelEthPowerGetGpioPins(p, &o.cleared[2], &o.cleared[3], &o.cleared[4],
                                                 &o.pins[0], &o.pins[1], &o.pins[2]);
             }},
            {"SetGpioPins", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetGpioPins(p, 1, 2, 3, 4, 5, 6);
             }},
            {"SaveSettings", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSaveSettings(p);
             }},
            {"GetCalibrations", true,
             [](Ctrl* p) {
                 return OrvelEthPowerGetCalibrations(p);
             }},
            {"SetCalibration", true,
             [](Ctrl* p) {
                 return OrvelEthPowerSetCalibration(p, 0, 1.0f, 2.0f);
             }},
            {"DefaultCalibration", true,
             [](Ctrl* p) {
                 return OrvelEthPowerDefaultCalibration(p, 0);
             }},
            {"DefaultCalibrations", true,
             [](Ctrl* p) {
                 return OrvelEthPowerDefaultCalibrations(p);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelEthPowerDestroy(p);
             }},
        };
    }

    // The list is empty because no argument value is put forward as refused; fan setting 7, for
    // one, is sent as given.
    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs&) { return {}; }

    // Entries 0 to 5, one for each raw reading; it has to change together with the table of
    // defaults tested above.
    static constexpr uint8_t kCalibEntries = 6;
    // Returns the address and not the value, so that a caller can set the flag as well as read it.
    static bool_t* LoadedFlag(Ctrl& c) { return &c.calibrationsLoadedFlg; }
    // This constant and the next differ on purpose: they describe loading and restoring defaults
    // separately, so one must not be copied from the other.
    static constexpr bool kLoadSetsLoadedFlag = false;
    static constexpr bool kDefaultSetsLoadedFlag = true;
    static int_t GetCalibrations(Ctrl* p) { return OrvelEthPowerGetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelEthPowerSetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelEthPowerDefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelEthPowerDefaultCalibrations(p); }
    // Unlike its neighbours it takes no control record and returns no status: it only fills in the
    // entry it is handed.
    static void GetDefaultCalibration(uint8_t number, OrvelAnlCalib_t* pEntry)
    {
        OrvelEthPowerGetDefaultCalibration(number, pEntry);
    }
    static constexpr bool kScalingNeedsLoad = false;
};

// The suites take everything they need from the static members of EthPowerDriver, so a member that
// is renamed or has a different signature shows up as a compile error in the suite that uses it.
// The first argument becomes part of the test names.
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, BoardConstructTest, EthPowerDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, BoardCalibrationTest, EthPowerDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, BoardRefusalTest, EthPowerDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, BoardDescriptorTest, EthPowerDriver);
