// The ETH-POWER board object against the simulated board: construction, measurements
// scaled with a table loaded at their first use, the status, the cached GPIO assignments
// changed one at a time, and the settings operations. What it shares with the other board
// classes runs in the suites of BoardClassSuites.hpp, joined at the end.
#include "BoardClassSuites.hpp"
#include "DigitalPowerBoards.hpp"
#include "PiKinds.hpp"
#include "SimTest.hpp"

#include "OrvelBoardEthPower.hpp"
#include "OrvelPiGpio.hpp"

#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x20;
// Action holding the six GPIO assignments; the same number serves reads and writes, so it selects
// both the transfers to fail and those to inspect.
constexpr int kGpioAction = 38;
// Assignments the simulated board starts with, in record order: V1, power on/off, watchdog,
// watchdog signal, CPU fan, power off. None has bit 7 set, so no signal starts inverted.
const Bytes kScenarioPins{4, 22, 26, 27, 14, 15};

struct EthPowerClass
{
    using Board = OrvelBoardEthPower;
    static constexpr const char* kType = "ETH-POWER";
    static constexpr std::array<std::pair<int, int>, 0> kSpiChannels = {};
    static constexpr uint8_t kCalibrations = 6;
    static constexpr bool kReadsTableWhenBuilt = false;

    static std::string Description(int address, const std::string& extra)
    {
        return ethPowerJson(address, extra);
    }
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, address);
    }
    static int_t Initialise(Board&) { return 0; }
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"SetGpioPinV1",
             [](Board& b) {
                 return b.SetGpioPinV1(4, 0);
             }},
            {"WatchdogReset",
             [](Board& b) {
                 return b.WatchdogReset();
             }},
            {"GetCalibrations",
             [](Board& b) {
                 return b.GetCalibrations();
             }},
        };
    }
    static std::vector<BoardCall<Board>> Readings()
    {
        return {
            {"GetValues",
             [](Board& b) {
                 return b.GetValues();
             }},
            {"GetValues(eng)",
             [](Board& b) {
                 double_t values[6] = {};
                 return b.GetValues(values);
             }},
            {"GetStatus",
             [](Board& b) {
                 uint8_t power = 0, t2 = 0, watchdog = 0, wdogCycles = 0, overTemp = 0;
                 uint16_t cycles = 0;
                 return b.GetStatus(&power, &t2, &watchdog, &cycles, &wdogCycles, &overTemp);
             }},
        };
    }
};

class BoardEthPowerTest : public BoardClassFixture<EthPowerClass>
{
  protected:
    void SetUp() override { Start(Scenario()); }

    static std::unique_ptr<OrvelBoardEthPower> Make() { return EthPowerClass::Make(kAddress); }

    static void SetValue(const std::string& name, double value)
    {
        // A fatal assertion leaves only this helper, not the calling test, so a name the simulator
        // refuses is reported and the test carries on.
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, name.c_str(), value)) << name;
    }

    // The six assignment bytes the object hands out.
    static Bytes Pins(OrvelBoardEthPower& board, int_t expected = 0)
    {
        // The 0xEE filler differs from the bytes used in these tests, so a caller can tell outputs
        // that were left alone from outputs that were written. The result is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        uint8_t pins[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(expected,
                  board.GetGpioPins(&pins[0], &pins[1], &pins[2], &pins[3], &pins[4], &pins[5]));
        return Bytes(pins, pins + 6);
    }

    // Makes the next transfers on the assignment action fail with EREMOTEIO, whether they read or
    // write. Arm it directly before the call meant to fail, since the fault is spent by the first
    // matching transfer.
    static void NackGpio(int times = 1)
    {
        Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, times, kAddress,
              kGpioAction);
    }
};

TEST_F(BoardEthPowerTest, ConstructionReadsTheGpioAssignmentsButNotTheTable)
{
    auto board = Make();
    EXPECT_EQ(0, board->GetConstructResult());
    std::vector<Logged> i2c = Transfers("/dev/i2c-1");
    // Construction costs exactly three transfers, the first on 16 and the last on the assignments.
    // An added table read would break this count as well as the check on TableReads.
    ASSERT_EQ(3u, i2c.size());
    EXPECT_EQ(16, i2c[0].reg);
    EXPECT_EQ(kGpioAction, i2c[2].reg);
    EXPECT_EQ(0u, TableReads());
    EXPECT_EQ(kScenarioPins, Pins(*board));

    NackGpio();
    auto withoutPins = Make();
    // A failed read of the assignments becomes the construct result, as the object then has no
    // valid cache to build single changes on.
    EXPECT_EQ(EREMOTEIO, withoutPins->GetConstructResult());
}

// A new object's first measurement loads the calibration table first: scaled with the
// empty table it would read 0 V and 0 A.
TEST_F(BoardEthPowerTest, TheFirstMeasurementLoadsTheTableAndEveryOneReadsTheBoardAfresh)
{
    auto board = Make();
    // Drops the construction transfers, so the counts below belong to the measurements alone.
    OrvelSimLogClear();
    double_t values[6] = {};
    ASSERT_EQ(0, board->GetValues(values));
    EXPECT_EQ(size_t{EthPowerClass::kCalibrations}, TableReads());
    EXPECT_NEAR(48.2, values[0], 0.03);
    EXPECT_EQ(0.0, values[1]) << "V2 is switched off";
    EXPECT_NEAR(47.9, values[2], 0.03);
    EXPECT_NEAR(5.08, values[3], 0.003);
    EXPECT_NEAR(1.35, values[4], 0.003);
    EXPECT_NEAR(38.5, values[5], 0.2);

    // Changing the board between two calls shows that the second one reads it again: raw 200 must
    // arrive, and scales to 11.6 with the table already loaded.
    SetValue("v1.raw", 200);
    int32_t raw[6] = {};
    ASSERT_EQ(0, board->GetValues(raw));
    EXPECT_EQ(200, raw[0]);
    EXPECT_EQ(200, board->GetValuesPtr()->rawReading[0]);
    EXPECT_NEAR(11.6, board->GetValuesPtr()->engReading[0], 1e-6);
    EXPECT_EQ(size_t{EthPowerClass::kCalibrations}, TableReads()) << "loaded once";
    // One read for each of the two GetValues calls; GetValuesPtr hands out the stored readings
    // without a transfer.
    EXPECT_EQ(2u, ActionTransfers(32, true).size());
}

TEST_F(BoardEthPowerTest, AFailedMeasurementCopiesNothing)
{
    auto board = Make();
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, kAddress, 32);
    double_t values[6] = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(EREMOTEIO, board->GetValues(values));
    EXPECT_EQ(-7.0, values[0]);
    EXPECT_EQ(-7.0, values[5]);

    // Action 24 carries the table reads. The fault can be armed before the object is built because
    // construction does not touch the table, so it is still waiting when GetValues loads it.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, kAddress, 24);
    auto fresh = Make();
    OrvelSimLogClear();
    EXPECT_EQ(ETIMEDOUT, fresh->GetValues(values)) << "no table, no values";
    // The table failure ends the call before the measurement is even requested.
    EXPECT_TRUE(ActionTransfers(32, true).empty());
    EXPECT_EQ(-7.0, values[0]);
}

TEST_F(BoardEthPowerTest, StatusGivesTheSignalsAndCountsOfFreshReadings)
{
    auto board = Make();
    SetValue("status_bits", 0x02); // T2
    // 300 does not fit in a byte, so a count cut to eight bits would come back as 44.
    SetValue("power_cycles", 300);
    SetValue("power_cycles.watchdog", 4);
    SetValue("power_cycles.over_temperature", 2);
    uint8_t power = 9, t2 = 9, watchdog = 9, wdogCycles = 9, overTemp = 9;
    uint16_t cycles = 9;
    ASSERT_EQ(0, board->GetStatus(&power, &t2, &watchdog, &cycles, &wdogCycles, &overTemp));
    EXPECT_EQ(1, power);
    EXPECT_EQ(1, t2);
    EXPECT_EQ(0, watchdog);
    EXPECT_EQ(300, cycles);
    EXPECT_EQ(4, wdogCycles);
    EXPECT_EQ(2, overTemp);

    // The status comes from the same action as the measurements, 32, so failing that one read must
    // fail GetStatus and leave the refilled 9s in place.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, kAddress, 32);
    power = t2 = watchdog = wdogCycles = overTemp = 9;
    cycles = 9;
    EXPECT_EQ(EREMOTEIO, board->GetStatus(&power, &t2, &watchdog, &cycles, &wdogCycles, &overTemp));
    EXPECT_EQ((Bytes{9, 9, 9, 9, 9}), (Bytes{power, t2, watchdog, wdogCycles, overTemp}));
    EXPECT_EQ(9, cycles);
}

// The signals and counts are not scaled: the status reads the readings record alone,
// also while the calibration entries cannot be read, and keeps the measurements of the
// record scaled once the table is loaded.
TEST_F(BoardEthPowerTest, StatusNeedsNoCalibrationTable)
{
    auto board = Make();
    SetValue("power_cycles", 300);
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, -1, kAddress, 24);
    OrvelSimLogClear();
    uint8_t power = 9, t2 = 9, watchdog = 9, wdogCycles = 9, overTemp = 9;
    uint16_t cycles = 9;
    ASSERT_EQ(0, board->GetStatus(&power, &t2, &watchdog, &cycles, &wdogCycles, &overTemp));
    EXPECT_EQ(300, cycles);
    std::vector<Logged> i2c = Transfers("/dev/i2c-1");
    ASSERT_EQ(1u, i2c.size()) << "the readings record alone";
    EXPECT_EQ(32, i2c[0].reg);
    EXPECT_EQ(ETIMEDOUT, board->GetValues()) << "measurements are scaled";

    OrvelSimFaultClear();
    ASSERT_EQ(0, board->GetValues());
    SetValue("v1.raw", 200);
    ASSERT_EQ(0, board->GetStatus(&power, &t2, &watchdog, &cycles, &wdogCycles, &overTemp));
    EXPECT_EQ(200, board->GetValuesPtr()->rawReading[0]);
    EXPECT_NEAR(11.6, board->GetValuesPtr()->engReading[0], 1e-6);
}

// Each single change writes the whole record: the new byte in its place (line in bits 0
// to 6, bit 7 for an inverted signal), the other five from the cache.
TEST_F(BoardEthPowerTest, OneAssignmentChangesAndAllSixAreWritten)
{
    auto board = Make();
    using Change = std::function<int_t(OrvelBoardEthPower&)>;
    const struct
    {
        const char* name;
        Change change;
        size_t role;
        uint8_t byte;
    } cases[] = {
        {"V1", [](OrvelBoardEthPower& b) { return b.SetGpioPinV1(5, 0); }, 0, 5},
        {"power on/off", [](OrvelBoardEthPower& b) { return b.SetGpioPinPowerOnOff(6, 1); }, 1,
         0x86},
        {"watchdog", [](OrvelBoardEthPower& b) { return b.SetGpioPinWatchdog(0x9A, 0); }, 2, 0x1A},
        {"watchdog signal", [](OrvelBoardEthPower& b) { return b.SetGpioPinWatchdogSignal(17, 1); },
         3, 0x91},
        {"CPU fan", [](OrvelBoardEthPower& b) { return b.SetGpioPinCpuFan(13, 2); }, 4, 0x8D},
        {"power off", [](OrvelBoardEthPower& b) { return b.SetGpioPinPowerOff(0x85); }, 5, 0x05},
    };
    Bytes expected = kScenarioPins;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvelSimLogClear();
        ASSERT_EQ(0, c.change(*board));
        expected[c.role] = c.byte;
        std::vector<Logged> writes = ActionTransfers(kGpioAction, false);
        ASSERT_EQ(1u, writes.size());
        EXPECT_EQ(expected, writes[0].out);
    }
    EXPECT_EQ(expected, BoardBytes(1, kAddress, "gpio"));

    // A refused write leaves the cache as it was.
    NackGpio();
    // Had the refused 20 entered the cache, the next change would carry it to the board; the
    // record must still hold 0x91 in that place.
    EXPECT_EQ(EREMOTEIO, board->SetGpioPinWatchdogSignal(20, 0));
    OrvelSimLogClear();
    ASSERT_EQ(0, board->SetGpioPinPowerOff(16));
    expected[5] = 16;
    EXPECT_EQ(expected, ActionTransfers(kGpioAction, false).at(0).out);
}

// The driver clears the first three outputs of a read that fails; the cache must not take
// them, or the next single change would write zeros over the board's V1, power on/off and
// watchdog lines.
TEST_F(BoardEthPowerTest, AFailedReadOfTheAssignmentsKeepsTheCache)
{
    auto board = Make();
    NackGpio();
    EXPECT_EQ((Bytes(6, 0xEE)), Pins(*board, EREMOTEIO)) << "nothing handed out";
    OrvelSimLogClear();
    ASSERT_EQ(0, board->SetGpioPinCpuFan(12, 0));
    // Only the CPU fan byte moves, from 14 to 12. Using at(0) makes a missing write fail the test
    // by exception instead of reading past an empty vector.
    EXPECT_EQ((Bytes{4, 22, 26, 27, 12, 15}), ActionTransfers(kGpioAction, false).at(0).out);
}

TEST_F(BoardEthPowerTest, SetGpioPinsFillsTheCacheOnlyWhenTheBoardTakesThem)
{
    auto board = Make();
    NackGpio();
    EXPECT_EQ(EREMOTEIO, board->SetGpioPins(1, 2, 3, 4, 5, 6));
    // Writing one assignment exposes the cache: after the refusal the other five are still the
    // scenario's, and after the accepted call they are 2 to 6.
    ASSERT_EQ(0, board->SetGpioPinV1(7, 0));
    EXPECT_EQ((Bytes{7, 22, 26, 27, 14, 15}), BoardBytes(1, kAddress, "gpio"));
    ASSERT_EQ(0, board->SetGpioPins(1, 2, 3, 4, 5, 6));
    ASSERT_EQ(0, board->SetGpioPinV1(8, 1));
    EXPECT_EQ((Bytes{0x88, 2, 3, 4, 5, 6}), BoardBytes(1, kAddress, "gpio"));
}

TEST_F(BoardEthPowerTest, SettingsOperationsReachTheirActions)
{
    auto board = Make();
    // Each record is the exact payload expected. The two times of SetPowerOnOff are 32-bit values,
    // low byte first, so 300 (0x012C) becomes 2C 01 00 00; SetV2 packs its two flags into 0x03;
    // and the operations with an empty record send no data bytes.
    const struct
    {
        const char* name;
        std::function<int_t(OrvelBoardEthPower&)> call;
        int action;
        Bytes record;
    } cases[] = {
        {"SetFanState", [](OrvelBoardEthPower& b) { return b.SetFanState(1); }, 33, {1}},
        {"SetPowerOnOff",
         [](OrvelBoardEthPower& b) { return b.SetPowerOnOff(60, 300); },
         34,
         {0x3C, 0, 0, 0, 0x2C, 0x01, 0, 0}},
        {"SetV2", [](OrvelBoardEthPower& b) { return b.SetV2(1, 1); }, 35, {0x03}},
        {"SetWatchdog", [](OrvelBoardEthPower& b) { return b.SetWatchdog(20, 3); }, 36, {20, 3}},
        {"WatchdogReset", [](OrvelBoardEthPower& b) { return b.WatchdogReset(); }, 37, {}},
        {"SaveSettings", [](OrvelBoardEthPower& b) { return b.SaveSettings(); }, 39, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvelSimLogClear();
        ASSERT_EQ(0, c.call(*board));
        std::vector<Logged> writes = ActionTransfers(c.action, false);
        ASSERT_EQ(1u, writes.size());
        EXPECT_EQ(c.record, writes[0].out);
    }
    uint8_t cpu = 9;
    uint8_t fan = 9;
    // Reads back what the loop left behind: the 1 from SetFanState here, and V2 switched on by
    // SetV2 below.
    ASSERT_EQ(0, board->GetFanState(&cpu, &fan));
    EXPECT_EQ(1, cpu);
    EXPECT_EQ(0, fan);
    EXPECT_EQ(1, Value("v2.on"));
}

// The board's signal lines as the Pi's GPIO meets them, on each simulated Pi: the Pi reads
// V1 present (GPIO 4), power on/off (22) and the watchdog's signal (27), and feeds the
// watchdog with edges on its line (26); the boards' clock moves only by the test's sleeps.
class BoardEthPowerLinesTest : public BoardEthPowerTest,
                               public ::testing::WithParamInterface<PiKind>
{
  protected:
    void SetUp() override { Start(piScenario(GetParam(), ethPowerJson(kAddress))); }
};

TEST_P(BoardEthPowerLinesTest, ThePiFeedsTheWatchdogOnItsLineAndReadsTheSignals)
{
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    auto board = Make();
    OrvelPiGpio gpio;
    ASSERT_EQ(0, gpio.GetConstructResult());
    EXPECT_EQ(1, gpio.GetPinValue(4)) << "V1 at 48.2 V is present";
    EXPECT_EQ(1, gpio.GetPinValue(22)) << "powered";
    ASSERT_EQ(0, gpio.SetPinMode(26, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, board->SetWatchdog(5, 2));
    for (int level : {1, 0, 1})
    {
        usleep(4000000);
        ASSERT_EQ(0, gpio.SetPinValue(26, level)); // an edge feeds it
    }
    usleep(4000000);
    EXPECT_EQ(0, gpio.GetPinValue(27)) << "fed in time, no signal";
    EXPECT_EQ(0, Value("power_cycles"));

    usleep(1500000); // unfed for 5.5 s
    EXPECT_EQ(1, gpio.GetPinValue(27)) << "the watchdog signals";
    usleep(2000000);
    EXPECT_EQ(1, Value("power_cycles.watchdog")) << "then power-cycles the Pi";
}

INSTANTIATE_TEST_SUITE_P(Pis, BoardEthPowerLinesTest, kPis, PiName);
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, BoardClassTest, EthPowerClass);
INSTANTIATE_TYPED_TEST_SUITE_P(EthPower, CalibratedBoardClassTest, EthPowerClass);
} // namespace
