// LOOP-IN8 / LOOP-IN16 board driver against the simulated board: input selection, results
// filed by their channel, scaling of the inputs in use, the default calibration and the
// interrupt records. What it shares with the other boards and with the temperature
// boards runs in the shared suites joined at the end of the file.
#include "Ad7193BoardSuite.hpp"
#include "BoardCalibrationSuite.hpp"
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "CalibrationChecks.hpp"
#include "SimTest.hpp"

#include "OrvelLoopIn816.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>

using namespace orveltest;

namespace
{
// One address serves both sides: LoopIn16Json writes it into the scenario and
// OrvelLoopIn816Construct is given it. The BoardBytes checks look the board up by the literal 1
// and this address, so changing kChannel alone would leave them behind.
constexpr uint16_t kBoard = 0x22;
constexpr uint_t kChannel = 1;
const char* const kI2c = "/dev/i2c-1";

// A LOOP-IN16 with its converters on /dev/spidev1.2 (LO) and 1.3 (HI).
std::string LoopIn16Json(int address, const std::string& fields = "",
                         const char* type = "LOOP-IN16")
{
    // `fields` is raw JSON, one or more members without a leading comma. The comma is added only
    // when something follows it, because a trailing comma would leave the object malformed.
    return boardJson(type, address, 1,
                     R"("chips": {"adc_lo": {"bus": 1, "cs": 2}, "adc_hi": {"bus": 1, "cs": 3}})" +
                         (fields.empty() ? "" : ", " + fields));
}

// Each test starts on a LOOP-IN16 that is ready to convert: both SPI channels open, the control
// record constructed, both converters set up and the calibration table read. A test that needs
// other input currents or a LOOP-IN8 calls StartWith again. ReadInputs then fills rawReading, and
// OrvelLoopIn816AdcToEng turns that into engReading.
class LoopIn816Test : public SimTest
{
  protected:
    void SetUp() override { StartWith(""); }

    void TearDown() override
    {
        // The channels go before the base class tears down, in the reverse of the order in which
        // StartWith constructs them.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        SimTest::TearDown();
    }

    // The board described by `fields`, constructed with its converters set up at filter
    // word 1 and its calibrations read, the log cleared.
    void StartWith(const std::string& fields, const char* type = "LOOP-IN16")
    {
        // StartWith runs a second time in a test that calls it after SetUp, so the channels of the
        // previous board are given up first. On the first call these are the zeroed members, and
        // the result is not checked.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        Start(pi4Scenario(LoopIn16Json(kBoard, fields, type)));
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0)); // conversions take the time slept
        ASSERT_EQ(0, OrvelSpiConstruct(&mLo, ORVEL_SPI_BUS_1, 0, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mLo, 2, 1000000, 0));
        ASSERT_EQ(0, OrvelSpiConstruct(&mHi, ORVEL_SPI_BUS_1, 0, nullptr));
        ASSERT_EQ(0, OrvelLoopIn816Construct(&mCtrl, kChannel, kBoard));
        ASSERT_EQ(0, OrvelLoopIn816Initialise(&mCtrl, &mLo, OV_LOOP_IN_816_ADC_LO));
        // On a LOOP-IN8 mHi is constructed but stays closed, and converter HI is not set up.
        // ReadInputs keeps away from it by counting up to numAdc.
        if (std::string(type) == "LOOP-IN16")
        {
            ASSERT_EQ(0, OrvelSpiOpen(&mHi, 3, 1000000, 0));
            ASSERT_EQ(0, OrvelLoopIn816Initialise(&mCtrl, &mHi, OV_LOOP_IN_816_ADC_HI));
        }
        // The arguments after the record are gain 1 and filter word 1, then average, chop, notch
        // and sinc3, all 0.
        ASSERT_EQ(0, OrvelLoopIn816SetConfigurationBoard(&mCtrl, 1, 1, 0, 0, 0, 0));
        // Scaling depends on a loaded table (see kScalingNeedsLoad), so without this call the
        // tests could not use OrvelLoopIn816AdcToEng.
        ASSERT_EQ(0, OrvelLoopIn816GetCalibrations(&mCtrl));
        OrvelSimLogClear();
    }

    // Returns the bytes sent to one SPI node, in the order of the log. Tests compare the whole
    // list at once, so a surplus or missing frame fails as surely as a wrong byte.
    static std::vector<Bytes> Frames(const char* node)
    {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(node))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // Converts the inputs of bit mask `inputs` until each has a new reading.
    void ReadInputs(uint32_t inputs)
    {
        // -1 marks an input that has no new reading yet. Converter codes run from 0 up to
        // 16777215, so a real result cannot be mistaken for the mark, nor can a reading left from
        // an earlier call.
        for (int32_t& raw : mCtrl.readings.rawReading)
        {
            raw = -1;
        }
        // Looks only at the inputs named in the mask, bits 0 to 15. An input outside it may stay
        // at -1, and an empty mask is done at once.
        const auto done = [this, inputs] {
            for (int i = 0; i < 16; ++i)
            {
                if (((inputs >> i) & 1) != 0 && mCtrl.readings.rawReading[i] < 0)
                {
                    return false;
                }
            }
            return true;
        };
        // The inputs are chosen before continuous conversion starts, so that the converters run
        // through the selected channels from the outset.
        ASSERT_EQ(0, OrvelLoopIn816SelectInputs(&mCtrl, inputs));
        ASSERT_EQ(0, OrvelLoopIn816SetSamplingModeBoard(&mCtrl, OVAD_ADC_CONTINUOUS));
        // The limit turns a converter that never delivers into a failed assertion instead of an
        // endless loop. A steady clock is used because it does not jump when the system time is
        // set.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            // The bound matters on a one-converter board: asking whether a converter that is not
            // set up is ready returns EINVAL, which would end the helper here.
            for (int adc = 0; adc < mCtrl.numAdc; ++adc)
            {
                uint8_t ready = 0;
                const auto id = static_cast<OrvelLoopIn816Adc_t>(adc);
                ASSERT_EQ(0, OrvelLoopIn816IsReady(&mCtrl, id, &ready));
                // One read brings the result of one channel, which the driver files under its
                // input. A converter with several selected inputs therefore needs several rounds
                // of the outer loop.
                if (ready == 1)
                {
                    ASSERT_EQ(0, OrvelLoopIn816AdcRead(&mCtrl, id));
                }
            }
            // Conversions take the time slept, so this pause is also what lets the next result
            // become ready.
            usleep(100);
        }
        // The loop ends on success or on the time limit, and asking again tells the two apart.
        ASSERT_TRUE(done());
    }

    // The control record works on these channels by address, so all three are members and live
    // equally long.
    OrvelSpiCtrl_t mLo{};
    OrvelSpiCtrl_t mHi{};
    OrvelLoopIn816Ctrl_t mCtrl{};
};

// The low byte of the mask goes to LO and the next byte to HI, each landing in bits 8 to 15 of
// that converter's configuration word. Mask bits 16 and 17 go to both.
TEST_F(LoopIn816Test, SelectInputsGivesEachConverterItsEightInputs)
{
    struct Case
    {
        uint32_t mask;
        uint32_t lo;
        uint32_t hi;
    };
    // Of 0x2A55, LO takes 0x55 and HI takes 0x2A. Of 0x3FF00, LO has no input of its own and HI
    // has all eight, while the two top bits turn 0x04 into 0x07 in both words.
    const Case cases[] = {{0x2A55, 0x045508, 0x042A08}, {0x3FF00, 0x070008, 0x07FF08}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // Both words start each case from the same value, so nothing carries over from the case
        // before. Its bits 18 and 3 lie outside the input selection and must come through
        // unchanged.
        mCtrl.control[0].configValue = mCtrl.control[1].configValue = 0x040008;
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelLoopIn816SelectInputs(&mCtrl, c.mask));
        EXPECT_EQ(c.lo, mCtrl.control[0].configValue);
        EXPECT_EQ(c.hi, mCtrl.control[1].configValue);
        // The expected traffic is a single frame: 0x10, then the 24-bit word with its high byte
        // first. 0x045508 travels as 10 04 55 08.
        const auto frame = [](uint32_t v) {
            return std::vector<Bytes>{{0x10, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}};
        };
        EXPECT_EQ(frame(c.lo), Frames("/dev/spidev1.2"));
        EXPECT_EQ(frame(c.hi), Frames("/dev/spidev1.3"));
    }
}

TEST_F(LoopIn816Test, LoopCurrentsReadInMilliamps)
{
    // The position in the list is the input number and the value is its current in milliamps.
    StartWith(R"("inputs": [4.0, 20.0, 0, 0, 0, 0, 0, 7.25, 0, 0, 0, 0, 0, 0, 12.0, 26.0])");
    ReadInputs(0xC083); // inputs 0, 1, 7 on LO, 14 and 15 on HI
    // 16777215 is 2^24 - 1, so the code stops at its upper end instead of wrapping. The current
    // cannot be recovered from it, which is why input 15 is absent from the expected values.
    EXPECT_EQ(16777215, mCtrl.readings.rawReading[15]) << "26 mA is beyond full scale";
    ASSERT_EQ(0, OrvelLoopIn816AdcToEng(&mCtrl));
    const std::pair<int, double> expected[] = {{0, 4.0}, {1, 20.0}, {7, 7.25}, {14, 12.0}};
    for (const auto& [input, milliamps] : expected)
    {
        // Full scale lies below 26 mA, so one code is worth less than 26 / 2^24, about 0.0000015
        // mA. The tolerance leaves room for several codes.
        EXPECT_NEAR(milliamps, mCtrl.readings.engReading[input], 1e-5) << input;
    }

    // A one-converter board scales only its eight inputs.
    StartWith(R"("inputs": [5.0])", "LOOP-IN8");
    // Planted after StartWith and left alone by ReadInputs, which resets only the raw readings. If
    // scaling went past the eighth input, this value would be overwritten.
    mCtrl.readings.engReading[8] = -1.0;
    ReadInputs(0x01);
    ASSERT_EQ(0, OrvelLoopIn816AdcToEng(&mCtrl));
    EXPECT_NEAR(5.0, mCtrl.readings.engReading[0], 1e-5);
    EXPECT_EQ(-1.0, mCtrl.readings.engReading[8]);
}

TEST_F(LoopIn816Test, TheDefaultEntryIsTheSameForEveryNumber)
{
    // 16 and 255 lie beyond the sixteen entries of the table. The function has no error to return
    // and fills in the same entry for them.
    for (int number : {0, 7, 15, 16, 255})
    {
        // All three fields start with values that differ from the default, so a field the function
        // failed to write would show.
        OrvelAnlCalib_t entry{1, 9.0f, 9.0f};
        OrvelLoopIn816GetDefaultCalibration(static_cast<uint8_t>(number), &entry);
        // The floats are compared by bit pattern, so the match is exact. 0x4A200000 is 1.25 x
        // 2^21, or 2621440.
        ExpectEntry(entry, 0, BitsOf(0.0f), 0x4A200000);
    }
}

TEST_F(LoopIn816Test, InterruptRecordsOfOneOrTwoConverters)
{
    struct Case
    {
        std::function<int_t(const OrvelLoopIn816Ctrl_t*)> run;
        Bytes record;
    };
    // Each mask is stored low byte first, so 0x0104 becomes 04 01, and SetIrq8 leaves the second
    // mask zero. The last byte has bits 0 and 2 for LO, 1 and 3 for HI. The argument pair 0, 1
    // sets both bits of its converter and 1, 0 sets neither. A final argument of 2 does not count
    // as 1, so the last case ends in 0.
    const Case cases[] = {
        // active-low LO, open-drain HI, active-high HI, push-pull LO
        {[](auto* p) { return OrvelLoopIn816SetIrq16(p, 0x0001, 1, 0, 0x0200, 0, 1); },
         {0x01, 0x00, 0x00, 0x02, 0x00, 0x0A}},
        {[](auto* p) { return OrvelLoopIn816SetIrq16(p, 0, 0, 1, 0, 1, 0); },
         {0, 0, 0, 0, 0, 0x05}},
        {[](auto* p) { return OrvelLoopIn816SetIrq8(p, 0x0104, 0, 1); },
         {0x04, 0x01, 0, 0, 0, 0x05}},
        {[](auto* p) { return OrvelLoopIn816SetIrq8(p, 0x0104, 1, 2); }, {0x04, 0x01, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        OrvelSimLogClear();
        ASSERT_EQ(0, c.run(&mCtrl));
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ(20, transfers[0].reg);
        EXPECT_EQ(c.record, transfers[0].out);
        // The bytes on the wire and the record the board then holds are checked separately.
        EXPECT_EQ(c.record, BoardBytes(1, kBoard, "irqs"));
    }
    const uint8_t ids[4] = {9, 8, 7, 6};
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelLoopIn816SetCeDecode8(&mCtrl, 0x03, 0x01, ids));
    // The second byte is the argument with bit 7 added, 0x01 becoming 0x81. The first byte goes
    // out as given here.
    EXPECT_EQ((Bytes{0x03, 0x81, 9, 8, 7, 6}), BoardBytes(1, kBoard, "ce0"));
    ASSERT_EQ(0, OrvelLoopIn816SetCeDecode16(&mCtrl, 0x83, 0x01, 0x04, 0x02, ids));
    // The 16-input form also sets bit 7 of the first byte, so 0x04 becomes 0x84.
    EXPECT_EQ((Bytes{0x84, 0x82, 9, 8, 7, 6}), BoardBytes(1, kBoard, "ce1"));
    // One transfer comes from the first call and two from the second, one for each record.
    EXPECT_EQ(3u, Transfers(kI2c).size());
}

// ---- The shared suites -----------------------------------------------------------------

struct LoopIn816Driver
{
    using Ctrl = OrvelLoopIn816Ctrl_t;

    static std::string Board(int address) { return LoopIn16Json(address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_LOOP_IN8, OVBC_TYP_LOOP_IN16}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelLoopIn816Construct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelLoopIn816Destroy(p); }

    // Holds what the operations read and write. IsReady reports through `ready`, and 0xEE is
    // neither of the answers 0 and 1, so a refused call that still wrote there is noticed.
    struct Outputs
    {
        uint8_t ready = 0xEE;
        const uint8_t ids[4] = {1, 2, 3, 4};

        bool Untouched() const { return ready == 0xEE; }
    };

    // The lambdas keep a reference to `o`, so it must outlive the returned list.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        using Adc = OrvelLoopIn816Adc_t;
        return {
            {"CalibrateBoard", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816CalibrateBoard(p);
             }},
            {"SelectInputs", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SelectInputs(p, 0x11);
             }},
            {"SetConfiguration", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetConfiguration(p, Adc{OV_LOOP_IN_816_ADC_LO}, 1, 96, 0, 0,
                                                       0, 0);
             }},
            {"SetConfigurationBoard", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetConfigurationBoard(p, 1, 96, 0, 0, 0, 0);
             }},
            {"SetSamplingMode", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetSamplingMode(p, OV_LOOP_IN_816_ADC_LO, OVAD_ADC_START);
             }},
            {"SetSamplingModeBoard", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetSamplingModeBoard(p, OVAD_ADC_START);
             }},
            {"IsReady", false,
             [&o](Ctrl* p) {
                 return OrvelLoopIn816IsReady(p, OV_LOOP_IN_816_ADC_LO, &o.ready);
             }},
            {"AdcRead", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816AdcRead(p, OV_LOOP_IN_816_ADC_LO);
             }},
            {"AdcToEng", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816AdcToEng(p);
             }},
            {"SetCeDecode8", true,
             [&o](Ctrl* p) {
                 return OrvelLoopIn816SetCeDecode8(p, 1, 0, o.ids);
             }},
            {"SetCeDecode16", true,
             [&o](Ctrl* p) {
                 return OrvelLoopIn816SetCeDecode16(p, 1, 0, 2, 0, o.ids);
             }},
            {"SetIrq8", true,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetIrq8(p, 1, 0, 0);
             }},
            {"SetIrq16", true,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetIrq16(p, 1, 0, 0, 2, 0, 0);
             }},
            {"GetCalibrations", true,
             [](Ctrl* p) {
                 return OrvelLoopIn816GetCalibrations(p);
             }},
            {"SetCalibration", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetCalibration(p, 0, 1.0f, 2.0f);
             }},
            {"DefaultCalibration", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816DefaultCalibration(p, 0);
             }},
            {"DefaultCalibrations", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816DefaultCalibrations(p);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelLoopIn816Destroy(p);
             }},
        };
    }

    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs& o)
    {
        // Converters are numbered 0 and 1, which makes 2 the first number out of range.
        const auto adc2 = static_cast<OrvelLoopIn816Adc_t>(2);
        // The last two entries need a record whose converters have not been set up. The error
        // differs by call: IsReady answers EINVAL, AdcRead answers EIO.
        return {
            {"configuration of converter 2", EINVAL,
             [adc2](Ctrl* p) {
                 return OrvelLoopIn816SetConfiguration(p, adc2, 1, 96, 0, 0, 0, 0);
             }},
            {"sampling of converter 2", EINVAL,
             [adc2](Ctrl* p) {
                 return OrvelLoopIn816SetSamplingMode(p, adc2, OVAD_ADC_START);
             }},
            {"sampling by GPIO", EINVAL,
             [](Ctrl* p) {
                 return OrvelLoopIn816SetSamplingModeBoard(p, OVAD_ADC_START_GPIO);
             }},
            {"ready of a converter not set up", EINVAL,
             [&o](Ctrl* p) {
                 return OrvelLoopIn816IsReady(p, OV_LOOP_IN_816_ADC_LO, &o.ready);
             }},
            {"read of a converter not set up", EIO,
             [](Ctrl* p) {
                 return OrvelLoopIn816AdcRead(p, OV_LOOP_IN_816_ADC_LO);
             }},
        };
    }

    static constexpr uint8_t kCalibEntries = 16;
    // A pointer into the record itself, so a suite can change the flag as well as read it.
    static bool_t* LoadedFlag(Ctrl& c) { return &c.calibrationsLoadedFlg; }
    static constexpr bool kLoadSetsLoadedFlag = true;
    // Together with kScalingNeedsLoad this says that filling in defaults does not stand in for
    // reading the table: only GetCalibrations raises the flag.
    static constexpr bool kDefaultSetsLoadedFlag = false;
    static int_t GetCalibrations(Ctrl* p) { return OrvelLoopIn816GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelLoopIn816SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelLoopIn816DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelLoopIn816DefaultCalibrations(p); }
    static void GetDefaultCalibration(uint8_t number, OrvelAnlCalib_t* pEntry)
    {
        OrvelLoopIn816GetDefaultCalibration(number, pEntry);
    }
    static constexpr bool kScalingNeedsLoad = true;
    static int_t Scale(Ctrl* p) { return OrvelLoopIn816AdcToEng(p); }

    // Bus and chip select of each converter, the same pairs as in LoopIn16Json. They have to
    // change together.
    static constexpr std::pair<int, int> kLo{1, 2};
    static constexpr std::pair<int, int> kHi{1, 3};
    static constexpr uint32_t kConfig = 0x040008;
    static constexpr int kUnusedAdcRead = EIO;
    // The shared suites number converters with a plain int. The casts here and below check
    // nothing, so an out-of-range number reaches the driver, which has to refuse it.
    static int_t Initialise(Ctrl* p, OrvelSpiCtrl_t* pSpi, int adc)
    {
        return OrvelLoopIn816Initialise(p, pSpi, static_cast<OrvelLoopIn816Adc_t>(adc));
    }
    static int_t CalibrateBoard(Ctrl* p) { return OrvelLoopIn816CalibrateBoard(p); }
    static int_t SetConfiguration(Ctrl* p, int adc, uint8_t gain, uint16_t filter, uint8_t average,
                                  uint8_t chop, uint8_t notch, uint8_t sinc3)
    {
        return OrvelLoopIn816SetConfiguration(p, static_cast<OrvelLoopIn816Adc_t>(adc), gain,
                                              filter, average, chop, notch, sinc3);
    }
    static int_t SetConfigurationBoard(Ctrl* p, uint8_t gain, uint16_t filter, uint8_t average,
                                       uint8_t chop, uint8_t notch, uint8_t sinc3)
    {
        return OrvelLoopIn816SetConfigurationBoard(p, gain, filter, average, chop, notch, sinc3);
    }
    static int_t SetSamplingMode(Ctrl* p, int adc, OrvelAdcStartAction_t action)
    {
        return OrvelLoopIn816SetSamplingMode(p, static_cast<OrvelLoopIn816Adc_t>(adc), action);
    }
    static int_t SetSamplingModeBoard(Ctrl* p, OrvelAdcStartAction_t action)
    {
        return OrvelLoopIn816SetSamplingModeBoard(p, action);
    }
    static int_t IsReady(const Ctrl* p, int adc, uint8_t* pReady)
    {
        return OrvelLoopIn816IsReady(p, static_cast<OrvelLoopIn816Adc_t>(adc), pReady);
    }
    static int_t AdcRead(Ctrl* p, int adc)
    {
        return OrvelLoopIn816AdcRead(p, static_cast<OrvelLoopIn816Adc_t>(adc));
    }
};
} // namespace

// The suites are templates compiled against LoopIn816Driver, so a member they use but the struct
// lacks is a compile error, not a failed test.
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn816, BoardConstructTest, LoopIn816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn816, BoardCalibrationTest, LoopIn816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn816, BoardRefusalTest, LoopIn816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn816, BoardDescriptorTest, LoopIn816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn816, Ad7193BoardTest, LoopIn816Driver);
