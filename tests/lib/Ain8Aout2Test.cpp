// AIN8-AOUT2 board driver against the simulated board: the ADC and DAC frames on SPI, the
// settings on the management microcontroller's actions, the conversion-start pulse on a
// GPIO line, and what each failure returns and leaves. What every board driver shares
// (construct, calibration table, refusals, descriptors) runs in the shared suites, which
// this board joins at the end of the file.
#include "BoardCalibrationSuite.hpp"
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "CalibrationChecks.hpp"
#include "PiKinds.hpp"
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelAin8Aout2.h"
#include "OrvelI2c.h"

#include <cerrno>
#include <string>
#include <utility>

using namespace orveltest;

namespace
{
// The simulated board is created at this I2C address, and the faults and value lookups go by it
// too.
constexpr uint16_t kBoard = 0x20;
constexpr uint_t kChannel = 1;
// The same line as ORVEL_GPIO_PIN_23. The simulator takes the bare number where the driver takes
// the enumeration.
constexpr int kConvstPin = 23;
const char* const kI2c = "/dev/i2c-1";
// The ADC answers on chip select 0 and the DAC on 1, matching the two open calls in StartOn.
const char* const kAdcNode = "/dev/spidev0.0";
const char* const kDacNode = "/dev/spidev0.1";

// Actions of the board.
constexpr int kActCe0 = 18;
constexpr int kActCe1 = 19;
constexpr int kActIrqs = 20;
constexpr int kActConv = 33;
constexpr int kActExtPort = 34;
constexpr int kActOs = 35;
constexpr int kActAdc10V = 36;
constexpr int kActDac10V = 37;
constexpr int kActTimed = 38;
constexpr int kActRun = 39;
constexpr int kActSave = 40;
constexpr int kActStatus = 41;

// Default spans as single-precision bit patterns: 10/65536 V per count, 13107 per volt.
constexpr uint32_t kInputSpanBits = 0x39200000;
// Comparing bit patterns makes the check exact. An output span of 13107 is 65535 / 5, so 5 V gives
// the highest code.
constexpr uint32_t kOutputSpanBits = 0x464CCC00;
// The voltage of one ADC count, about 0.15 mV, used as tolerance where a voltage has been rounded
// to a code.
constexpr double kLsb = 10.0 / 65536.0;

// These have to agree with the voltages that ain8Aout2Json puts on the inputs. All lie inside the
// default span of -5 V to just under 5 V.
const double kInputVolts[8] = {-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9};

// Builds the simulator's value names, for example "input.3.code".
std::string Name(const char* prefix, int number, const char* field)
{
    return std::string(prefix) + "." + std::to_string(number) + "." + field;
}

// Leaves each test a constructed and initialised board with both SPI channels open and an empty
// log. StartOn is separate from SetUp so that a derived fixture can run the same steps on another
// Pi.
class Ain8Aout2Test : public SimTest
{
  protected:
    void SetUp() override { StartOn(pi4Scenario(ain8Aout2Json(kBoard))); }

    // The board on the scenario's Pi, its converters' channels open, an empty log.
    void StartOn(const std::string& scenario)
    {
        Start(scenario);
        ASSERT_EQ(0, OrvelSpiConstruct(&mAdc, ORVEL_SPI_BUS_0, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mAdc, 0, 10000000, 0));
        ASSERT_EQ(0, OrvelSpiConstruct(&mDac, ORVEL_SPI_BUS_0, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mDac, 1, 10000000, 0));
        // Has to come before Initialise, which returns EIO for a record that was never
        // constructed.
        ASSERT_EQ(0, OrvelAin8Aout2Construct(&mCtrl, kChannel, kBoard));
        ASSERT_EQ(0, OrvelAin8Aout2Initialise(&mCtrl, &mAdc, &mDac));
        // Construct and Initialise may not show up in the tests, many of which count the transfers
        // exactly.
        OrvelSimLogClear();
    }

    // Runs for each test, including those that never mapped the GPIO registers; mGpio is then
    // still the zeroed record it started as.
    void TearDown() override
    {
        OrvelGpioDestroy(&mGpio);
        OrvelSpiDestroy(&mDac);
        OrvelSpiDestroy(&mAdc);
        SimTest::TearDown();
    }

    // Maps the GPIO registers, for the tests that pulse the conversion-start line.
    void MapGpio(int model = 17)
    {
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, model));
        // The driver's GPIO start does not set the pin mode, so the line has to be an output
        // before a test can pulse it.
        ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_23, ORVEL_GPIO_MODE_OUTPUT));
        OrvelSimLogClear();
    }

    // Asks the simulated board directly instead of going through the driver. That makes it an
    // independent check, and it leaves no I2C transfer in the log.
    static double Value(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }

    static void SetValue(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, name.c_str(), value)) << name;
    }

    // Lets the board refuse the transfer on one action register, once unless told otherwise.
    // Transfers on other registers pass, and the driver reports the refusal as EREMOTEIO.
    static void NackOn(int reg, int times = 1, int skip = 0)
    {
        Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, times, kBoard, reg, 0, skip);
    }

    // The I2C transfers on one action register.
    static std::vector<Logged> OnAction(int reg)
    {
        // The transfers stay in log order, so a test can index them.
        std::vector<Logged> found;
        for (const Logged& t : Transfers(kI2c))
        {
            if (t.reg == reg)
            {
                found.push_back(t);
            }
        }
        return found;
    }

    // The only transfer logged: a write of `bytes` to action `reg` of the board.
    static void ExpectSingleWrite(int reg, const Bytes& bytes)
    {
        // Looks at all I2C traffic, so an extra read or a second write fails the count too. The
        // ASSERT guards the indexing below, but it leaves only this helper and the calling test
        // continues.
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_FALSE(transfers[0].read);
        EXPECT_EQ(kBoard, transfers[0].address);
        EXPECT_EQ(reg, transfers[0].reg);
        EXPECT_EQ(bytes, transfers[0].out);
    }

    // Sets the codes the next conversion gives and converts them with the run action.
    void Convert(const std::vector<int>& codes)
    {
        // The codes have to be in place before the run action, because the conversion picks them
        // up. A list shorter than eight leaves the remaining inputs as they were.
        for (size_t i = 0; i < codes.size(); ++i)
        {
            SetValue(Name("input", static_cast<int>(i), "code"), codes[i]);
        }
        // Adds one to the board's conversion count, which the ADC test later expects to be exactly
        // 1.
        ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 1));
        OrvelSimLogClear();
    }

    OrvelSpiCtrl_t mAdc{};
    OrvelSpiCtrl_t mDac{};
    OrvelGpioCtrl_t mGpio{};
    // Holds pointers to mAdc and mDac from Initialise on, so both handles have to live as long as
    // this record is used.
    OrvelAin8Aout2Ctrl_t mCtrl{};
};

// The tests of the board's GPIO lines, on each simulated Pi.
class Ain8Aout2LinesTest : public Ain8Aout2Test, public ::testing::WithParamInterface<PiKind>
{
  protected:
    // Replaces the base SetUp without calling it; StartOn therefore runs once, on the Pi of the
    // test parameter and not on the Pi 4.
    void SetUp() override
    {
        StartOn(piScenario(GetParam(), ain8Aout2Json(kBoard)));
        MapGpio(GetParam().model);
    }
};

// ---- Construction and common checks -----------------------------------------------------

TEST_F(Ain8Aout2Test, ConstructClearsTheWholeRecordWhateverTheOutcome)
{
    // 0x03 is the type this driver accepts. 0x04 stands for another board and has to give ENODEV.
    for (int type : {0x03, 0x04})
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        SetValue("type", type);
        // A record left over from earlier use.
        OrvelAin8Aout2Ctrl_t ctrl;
        // Fills the record with junk, so that the zeros checked below can only come from
        // Construct. They are expected after ENODEV as well, so a refused record holds no stale
        // pointers or calibrations.
        Scribble(ctrl);
        EXPECT_EQ(type == 0x03 ? 0 : ENODEV, OrvelAin8Aout2Construct(&ctrl, kChannel, kBoard));
        EXPECT_EQ(0u, ctrl.calibrationsLoadedFlg);
        EXPECT_EQ(nullptr, ctrl.pSpiAdc);
        EXPECT_EQ(nullptr, ctrl.pSpiDac);
        EXPECT_TRUE(AllZero(ctrl.calibrations));
        EXPECT_TRUE(AllZero(ctrl.readings));
    }
}

TEST_F(Ain8Aout2Test, InitialiseStoresTheChannelsAndReportsWhetherTheRecordIsUsable)
{
    // A missing converter is not an error at this point. It shows when that converter is used: the
    // ADC read gives EIO while the DAC still loads.
    EXPECT_EQ(0, OrvelAin8Aout2Initialise(&mCtrl, nullptr, &mDac));
    EXPECT_EQ(nullptr, mCtrl.pSpiAdc);
    EXPECT_EQ(&mDac, mCtrl.pSpiDac);
    EXPECT_EQ(EIO, OrvelAin8Aout2AdcRead(&mCtrl)) << "no ADC channel";
    EXPECT_EQ(0, OrvelAin8Aout2SetDacLoadA(&mCtrl, 1));

    OrvelAin8Aout2Ctrl_t unconstructed{};
    // The channels are stored even though the call fails, so a stored pointer does not prove that
    // the record is usable; the return value does.
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(&unconstructed, &mAdc, &mDac));
    EXPECT_EQ(&mAdc, unconstructed.pSpiAdc);
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(nullptr, &mAdc, &mDac));

    // Destroy clears the constructed flag. A second Destroy and a later Initialise therefore both
    // return EIO until the record is constructed again.
    EXPECT_EQ(0, OrvelAin8Aout2Destroy(&mCtrl));
    EXPECT_EQ(0u, mCtrl.constructedFlg);
    EXPECT_EQ(EIO, OrvelAin8Aout2Destroy(&mCtrl));
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(&mCtrl, &mAdc, &mDac));
}

TEST_P(Ain8Aout2LinesTest, TheConvertersAndTheGpioStartWorkWithoutABoardAddress)
{
    // With address 0 the board cannot be reached over I2C. The SPI and GPIO paths do not depend on
    // the address and have to keep working, without a single I2C transfer.
    mCtrl.i2cAddress = 0;
    EXPECT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    EXPECT_EQ(0, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 1, 2));
    EXPECT_EQ(
        0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, &mGpio, ORVEL_GPIO_PIN_23));
    EXPECT_TRUE(Transfers(kI2c).empty());
    EXPECT_EQ(1u, Transfers(kAdcNode).size());
    // Loading both outputs takes two frames, one for each.
    EXPECT_EQ(2u, Transfers(kDacNode).size());
}

// ---- ADC -------------------------------------------------------------------------------

TEST_F(Ain8Aout2Test, AdcReadDecodesTheFrameAsBigEndianTwosComplement)
{
    // The codes cover both ends of the range, the sign, and the byte order: 1 and 256 differ only
    // in which byte is set. 12345 is 0x3039 and arrives as 30 39, while -256 arrives as FF 00.
    Convert({-32768, 32767, -1, 1, 0, 256, -256, 12345});
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));

    std::vector<Logged> frames = Transfers(kAdcNode);
    ASSERT_EQ(1u, frames.size());
    // Sixteen zero bytes clock out eight inputs of two bytes each, all in one frame.
    EXPECT_EQ(Bytes(16, 0x00), frames[0].out);
    EXPECT_EQ((Bytes{0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0xFF,
                     0x00, 0x30, 0x39}),
              frames[0].in);
    const int32_t expected[8] = {-32768, 32767, -1, 1, 0, 256, -256, 12345};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(expected[i], mCtrl.readings.rawReading[i]) << "input " << i;
    }
    // The one conversion counted is the one that Convert started.
    EXPECT_EQ(1.0, Value("conversions")) << "the read itself starts no conversion";
    EXPECT_TRUE(Transfers(kI2c).empty());
}

TEST_F(Ain8Aout2Test, AllEightInputsReadInVoltsAfterTheRunAction)
{
    // AdcToEng needs a loaded calibration table, so the table is read from the board before
    // anything is scaled.
    ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
    // The run action needs no GPIO line, so a null pointer and an empty pin are accepted here.
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START, nullptr, {}));
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    ASSERT_EQ(0, OrvelAin8Aout2AdcToEng(&mCtrl));
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(testing::Message() << "input " << i);
        EXPECT_EQ(Value(Name("input", i, "code")), mCtrl.readings.rawReading[i]);
        // With the default span 1.25 V is 8192 counts exactly, but 3.3 V falls between two codes,
        // hence the tolerance of one count.
        EXPECT_NEAR(kInputVolts[i], mCtrl.readings.engReading[i], kLsb);
    }
}

TEST_F(Ain8Aout2Test, AdcToEngScalesEachInputWithItsOwnEntry)
{
    Convert({32767, -32768, -1, 0, 100});
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    ASSERT_EQ(0, OrvelAin8Aout2DefaultCalibrations(&mCtrl));
    // Comes after the defaults so that this entry is the one that differs. On inputs the zero is
    // in counts and is added before the multiplication by the span.
    ASSERT_EQ(0, OrvelAin8Aout2SetCalibration(&mCtrl, 4, -50.0f, 0.5f));
    ASSERT_EQ(0, OrvelAin8Aout2AdcToEng(&mCtrl));
    // 32767 x 10 / 65536 is 4.99984741, one count short of 5 V. The lowest code gives -5 V
    // exactly.
    EXPECT_NEAR(4.99984741, mCtrl.readings.engReading[0], 1e-8);
    EXPECT_EQ(-5.0, mCtrl.readings.engReading[1]);
    EXPECT_EQ(-10.0 / 65536.0, mCtrl.readings.engReading[2]);
    EXPECT_EQ(0.0, mCtrl.readings.engReading[3]);
    EXPECT_EQ(25.0, mCtrl.readings.engReading[4]) << "(100 - 50) * 0.5";
}

TEST_F(Ain8Aout2Test, AdcReadFailuresLeaveTheReadingsUnchanged)
{
    Convert({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    // A second conversion with quite different codes. If a failed read stored even part of its
    // frame, a -9 would show among the readings 1 to 8.
    Convert({-9, -9, -9, -9, -9, -9, -9, -9});

    struct Case
    {
        const char* what;
        int kind;
        long value;
        int expected;
    };
    // Only a count of exactly 16 bytes is accepted: 15, 17 and 0 all become EIO. An error number
    // from the transfer is passed on unchanged.
    const Case cases[] = {
        {"transfer fails", ORVELSIM_FAULT_ERRNO, ETIMEDOUT, ETIMEDOUT},
        {"short frame", ORVELSIM_FAULT_COUNT, 15, EIO},
        {"long count", ORVELSIM_FAULT_COUNT, 17, EIO},
        {"nothing moved", ORVELSIM_FAULT_COUNT, 0, EIO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fault(kAdcNode, ORVELSIM_OP_TRANSFER, c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAin8Aout2AdcRead(&mCtrl));
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(i + 1, mCtrl.readings.rawReading[i]);
        }
    }
    // A closed channel: the SPI layer refuses the transfer with -22.
    ASSERT_EQ(0, OrvelSpiClose(&mAdc));
    EXPECT_EQ(EINVAL, OrvelAin8Aout2AdcRead(&mCtrl));
    EXPECT_EQ(1, mCtrl.readings.rawReading[0]);
}

// ---- DAC -------------------------------------------------------------------------------

TEST_F(Ain8Aout2Test, EngToDacUsesTheOutputEntriesAndSaturatesAtTheDacsCodes)
{
    // Loads the table whose entries 8 and 9 belong to outputs A and B; entries 0 to 7 belong to
    // the inputs.
    ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
    OrvelSimLogClear();
    struct Case
    {
        uint8_t channel;
        double volts;
        uint32_t code;
    };
    // With the default span, 2.5 V gives 32767.5 and the fraction is cut off. 6 V would give 78642
    // and is held at 65535. 1e39 is beyond both a 32-bit integer and the single-precision range,
    // so the limit has to apply before the value becomes an integer.
    const Case cases[] = {
        {0, 2.5, 32767}, // 32767.5 truncated
        {0, -1.0, 0},    // negative codes saturate at 0
        {0, 6.0, 65535}, // beyond full scale: full scale, not a code above 16 bits
        {0, 5.0, 65535}, {1, 0.0, 0}, {1, 2.5, 32767}, {1, 1e39, 65535},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.channel) << ": " << c.volts << " V");
        uint32_t code = 0xDEADBEEF;
        EXPECT_EQ(0, OrvelAin8Aout2EngToDac(&mCtrl, c.channel, c.volts, &code));
        EXPECT_EQ(c.code, code);
    }
    // Output B's own entry; A keeps the default.
    ASSERT_EQ(0, OrvelAin8Aout2SetCalibration(&mCtrl, 9, 100.0f, 1000.0f));
    OrvelSimLogClear();
    uint32_t code = 0;
    EXPECT_EQ(0, OrvelAin8Aout2EngToDac(&mCtrl, 1, 1.5, &code));
    EXPECT_EQ(1600u, code);
    EXPECT_EQ(0, OrvelAin8Aout2EngToDac(&mCtrl, 0, 1.0, &code));
    EXPECT_EQ(13107u, code);
    // The conversion is arithmetic on the loaded table and touches no device.
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Ain8Aout2Test, DacLoadsSendTheirFramesAndTheOutputsFollow)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadA(&mCtrl, 0x1234));
    EXPECT_EQ(0x1234, Value("output.a.code"));
    EXPECT_EQ(0, Value("output.b.code"));
    // 78642 is 0x13332, so 0x3332 arrives. The load call does not saturate; that happens in
    // EngToDac, and a code computed elsewhere has to be limited by the caller.
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadB(&mCtrl, 78642)); // only the low 16 bits travel
    EXPECT_EQ(0x3332, Value("output.b.code"));
    EXPECT_EQ(0x1234, Value("output.a.code"));
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 0xFFFF, 0x0102));
    EXPECT_EQ(0xFFFF, Value("output.a.code"));
    EXPECT_EQ(0x0102, Value("output.b.code"));
    EXPECT_NEAR(5.0, Value("output.a.volts"), 1e-9);

    std::vector<Logged> frames = Transfers(kDacNode);
    ASSERT_EQ(4u, frames.size());
    // Each frame is a command byte and the code, highest byte first. The single loads use 0x10 for
    // A and 0x24 for B, while the double load sends A with 0x00 and then B with 0x34.
    EXPECT_EQ((Bytes{0x10, 0x12, 0x34}), frames[0].out);
    EXPECT_EQ((Bytes{0x24, 0x33, 0x32}), frames[1].out);
    EXPECT_EQ((Bytes{0x00, 0xFF, 0xFF}), frames[2].out);
    EXPECT_EQ((Bytes{0x34, 0x01, 0x02}), frames[3].out);
    EXPECT_TRUE(Transfers(kAdcNode).empty());
    EXPECT_TRUE(Transfers(kI2c).empty());
}

TEST_F(Ain8Aout2Test, DacLoadFailuresAreReportedAndABadFirstFrameStopsLoadBoth)
{
    struct Case
    {
        const char* what;
        int kind;
        long value;
        int skip;
        int expected;
        size_t frames;
    };
    // The skip count lets the first frame pass so that the fault hits the second. A failed frame
    // still appears in the log, so the frame count tells how far the call got.
    const Case cases[] = {
        {"first frame fails", ORVELSIM_FAULT_ERRNO, EAGAIN, 0, EAGAIN, 1},
        {"first frame short", ORVELSIM_FAULT_COUNT, 2, 0, EIO, 1},
        {"second frame fails", ORVELSIM_FAULT_ERRNO, EAGAIN, 1, EAGAIN, 2},
        {"second frame short", ORVELSIM_FAULT_COUNT, 1, 1, EIO, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        // The fault strikes once. If the driver went on after a bad first frame, the second one
        // would succeed and show up as an extra log entry.
        Fault(kDacNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(c.expected, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 0x1111, 0x2222));
        std::vector<Logged> frames = Transfers(kDacNode);
        ASSERT_EQ(c.frames, frames.size());
        if (c.frames == 2)
        {
            // Output A's frame has gone out by the time B's fails, so after an error the caller
            // cannot assume that the DAC saw nothing.
            EXPECT_EQ((Bytes{0x00, 0x11, 0x11}), frames[0].out);
        }
    }
    Fault(kDacNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2SetDacLoadA(&mCtrl, 1));
    // A count above the three bytes of the frame is as much an error as one below.
    Fault(kDacNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 4);
    EXPECT_EQ(EIO, OrvelAin8Aout2SetDacLoadB(&mCtrl, 1));

    OrvelSimLogClear();
    // Without a DAC channel the loads return EIO before they reach any device.
    mCtrl.pSpiDac = nullptr;
    EXPECT_EQ(EIO, OrvelAin8Aout2SetDacLoadA(&mCtrl, 1));
    EXPECT_EQ(EIO, OrvelAin8Aout2SetDacLoadB(&mCtrl, 1));
    EXPECT_EQ(EIO, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 1, 2));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// ---- Board settings --------------------------------------------------------------------

TEST_F(Ain8Aout2Test, ByteSettingsAreWrittenAndReadAsGiven)
{
    using Set = int_t (*)(const OrvelAin8Aout2Ctrl_t*, uint8_t);
    using Get = int_t (*)(const OrvelAin8Aout2Ctrl_t*, uint8_t*);
    struct Case
    {
        const char* model;
        Set set;
        Get get;
        int reg;
        uint8_t value;
    };
    // The connector port and the conversion-start source go out as given, with no range check on
    // 0xA7. For oversampling 6 is the highest value the driver accepts.
    const Case cases[] = {
        {"convst_source", OrvelAin8Aout2SetAdcConvstSource, OrvelAin8Aout2GetAdcConvstSource,
         kActConv, 0xA7},
        {"ext_port", OrvelAin8Aout2SetExtPort, OrvelAin8Aout2GetExtPort, kActExtPort, 0x5A},
        {"oversampling", OrvelAin8Aout2SetAdcOsBits, OrvelAin8Aout2GetAdcOsBits, kActOs, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        OrvelSimLogClear();
        ASSERT_EQ(0, c.set(&mCtrl, c.value));
        ExpectSingleWrite(c.reg, Bytes{c.value});
        EXPECT_EQ(c.value, Value(c.model));

        OrvelSimLogClear();
        // A value that the board does not hold, so that a getter which forgets to write its output
        // is caught.
        uint8_t read = 0xEE;
        ASSERT_EQ(0, c.get(&mCtrl, &read));
        EXPECT_EQ(c.value, read);
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_TRUE(transfers[0].read);
        EXPECT_EQ(c.reg, transfers[0].reg);
        EXPECT_EQ(1u, transfers[0].in.size());

        // A failed read leaves the output at 0.
        struct Failure
        {
            int kind;
            long value;
            int expected;
        };
        // A missing acknowledge becomes EREMOTEIO, an error number is passed on, and a wrong count
        // becomes EIO. The output is 0 each time, which is also a valid setting, so callers have
        // to look at the return value.
        for (const Failure& f : {Failure{ORVELSIM_FAULT_NACK, 0, EREMOTEIO},
                                 Failure{ORVELSIM_FAULT_ERRNO, ETIMEDOUT, ETIMEDOUT},
                                 Failure{ORVELSIM_FAULT_COUNT, 0, EIO}})
        {
            Fault(kI2c, ORVELSIM_OP_TRANSFER, f.kind, f.value, 1, kBoard, c.reg);
            read = 0xEE;
            EXPECT_EQ(f.expected, c.get(&mCtrl, &read));
            EXPECT_EQ(0, read);
        }
        NackOn(c.reg);
        EXPECT_EQ(EREMOTEIO, c.set(&mCtrl, 1));
    }
    // Failed transfers are included here: the driver has to close the I2C node on its error paths
    // too.
    ExpectAllClosed(kI2c);
}

TEST_F(Ain8Aout2Test, OversamplingRunsFromZeroToSix)
{
    // Both ends of the accepted range. 7 and 255 are refused, as the bad-argument list of the
    // shared suites checks.
    for (uint8_t value : {uint8_t{0}, uint8_t{6}})
    {
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelAin8Aout2SetAdcOsBits(&mCtrl, value));
        ExpectSingleWrite(kActOs, {value});
        EXPECT_EQ(value, Value("oversampling"));
    }
}

TEST_F(Ain8Aout2Test, RangesAreTenVoltsOnlyForTheValueOne)
{
    using Set = int_t (*)(const OrvelAin8Aout2Ctrl_t*, OrvelBcRange_t);
    using Get = int_t (*)(const OrvelAin8Aout2Ctrl_t*, OrvelBcRange_t*);
    struct Side
    {
        const char* model;
        Set set;
        Get get;
        int reg;
    };
    const Side sides[] = {
        {"adc_range_10v", OrvelAin8Aout2SetAdcRange, OrvelAin8Aout2GetAdcRange, kActAdc10V},
        {"dac_range_10v", OrvelAin8Aout2SetDacRange, OrvelAin8Aout2GetDacRange, kActDac10V},
    };
    for (const Side& side : sides)
    {
        SCOPED_TRACE(side.model);
        // The setter writes 1 for the 10 V range and 0 for everything else, even for a value that
        // is no member of the enumeration. Such a value is not refused.
        const std::pair<OrvelBcRange_t, uint8_t> sets[] = {
            {OVBC_RNG_10V, 1},
            {OVBC_RNG_5V, 0},
            {OVBC_RNG_MAX, 0},
            {static_cast<OrvelBcRange_t>(3), 0},
        };
        for (const auto& [range, byte] : sets)
        {
            OrvelSimLogClear();
            ASSERT_EQ(0, side.set(&mCtrl, range)) << range;
            ExpectSingleWrite(side.reg, Bytes{byte});
            EXPECT_EQ(byte, Value(side.model));
        }
        // What the board holds, put there directly: only 1 reads as 10 V.
        const std::pair<uint8_t, OrvelBcRange_t> gets[] = {
            {1, OVBC_RNG_10V}, {0, OVBC_RNG_5V}, {2, OVBC_RNG_5V}, {0xFF, OVBC_RNG_5V}};
        for (const auto& [byte, range] : gets)
        {
            // The setter writes only 0 or 1, so 2 and 0xFF have to go through the I2C layer
            // directly. It returns 1 for the single byte here, where the driver calls return 0.
            ASSERT_EQ(1, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, static_cast<uint8_t>(side.reg),
                                       &byte, 1, 0));
            OrvelBcRange_t read = OVBC_RNG_MAX;
            ASSERT_EQ(0, side.get(&mCtrl, &read));
            EXPECT_EQ(range, read) << int(byte);
        }
        // Leaves the board at 10 V, so the 5 V seen after the failed read is the getter's own
        // fallback and not the board's setting.
        ASSERT_EQ(0, side.set(&mCtrl, OVBC_RNG_10V));
        NackOn(side.reg);
        OrvelBcRange_t read = OVBC_RNG_MAX;
        EXPECT_EQ(EREMOTEIO, side.get(&mCtrl, &read));
        EXPECT_EQ(OVBC_RNG_5V, read);
    }
}

TEST_F(Ain8Aout2Test, ReadyMeansStatusBitZeroClear)
{
    // The simulator keeps bit 0 apart from the others: it comes from the busy state and the rest
    // from status_bits. 0xFE with busy set reads as 0xFF and is not ready; 0xFE alone is ready,
    // because the upper bits do not count.
    struct Case
    {
        int statusBits;
        bool busy;
        uint8_t status;
        uint8_t ready;
    };
    const Case cases[] = {
        {0x00, false, 0x00, 1},
        {0x00, true, 0x01, 0},
        {0xFE, false, 0xFE, 1},
        {0xFE, true, 0xFF, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "status " << std::hex << int(c.status));
        SetValue("status_bits", c.statusBits);
        ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, c.busy ? 1 : 0));
        OrvelSimLogClear();
        uint8_t ready = 0xEE;
        ASSERT_EQ(0, OrvelAin8Aout2GetAdcReady(&mCtrl, &ready));
        EXPECT_EQ(c.ready, ready);
        std::vector<Logged> transfers = OnAction(kActStatus);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ(Bytes{c.status}, transfers[0].in);
    }
    // The board is idle again, so a successful read would say ready. The 0 after the failure
    // therefore means "not known to be ready", and a polling caller keeps waiting instead of
    // reading old data.
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 0));
    NackOn(kActStatus);
    uint8_t ready = 0xEE;
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2GetAdcReady(&mCtrl, &ready));
    EXPECT_EQ(0, ready);
}

TEST_F(Ain8Aout2Test, RunStopAndSaveAreWrittenToTheirActions)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 1));
    ExpectSingleWrite(kActRun, {1});
    // With the run action a conversion takes place at once.
    EXPECT_EQ(1, Value("conversions"));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 0));
    ExpectSingleWrite(kActRun, {0});
    OrvelSimLogClear();
    // The value goes out unchanged and is not reduced to 0 or 1.
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 7));
    ExpectSingleWrite(kActRun, {7});

    // Save is the action alone, and what it stores survives a power cycle.
    ASSERT_EQ(0, OrvelAin8Aout2SetExtPort(&mCtrl, 0x3C));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SaveSettings(&mCtrl));
    // The save action carries no data, only the action byte itself.
    ExpectSingleWrite(kActSave, {});
    // Changes the live setting after the save. The power cycle has to bring back the saved 0x3C,
    // which proves that it was stored and not merely still in place.
    ASSERT_EQ(0, OrvelAin8Aout2SetExtPort(&mCtrl, 0x00));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(0x3C, Value("ext_port"));
    NackOn(kActSave);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SaveSettings(&mCtrl));
    ExpectAllClosed(kI2c);
}

// ---- Timed sampling ----------------------------------------------------------------------

TEST_F(Ain8Aout2Test, TimedSamplingChoosesTheFinestPrescalerThatReachesTheInterval)
{
    // The record holds the 16-bit count, low byte first, then the prescaler p and the pin number.
    // The period is count x 2p: for 16 us, 8 x 2 x 1.
    struct Case
    {
        uint32_t us;
        OrvelGpioPin_t pin;
        Bytes record;
        double periodUs; // count x 2p, as the board runs it
    };
    // An interval that does not divide evenly is shortened: 17 us runs at 16. Up to 131070 us p is
    // 1, up to 262140 it is 2, up to 524287 it is 4. At 131071 us p = 2 gives a count of 32767 (FF
    // 7F) and a period of 131068 us.
    const Case cases[] = {
        {16, ORVEL_GPIO_PIN_NONE, {0x08, 0x00, 0x01, 0x00}, 16},
        {17, ORVEL_GPIO_PIN_5, {0x08, 0x00, 0x01, 0x05}, 16},
        {131070, ORVEL_GPIO_PIN_6, {0xFF, 0xFF, 0x01, 0x06}, 131070},
        {131071, ORVEL_GPIO_PIN_12, {0xFF, 0x7F, 0x02, 0x0C}, 131068},
        {262140, ORVEL_GPIO_PIN_13, {0xFF, 0xFF, 0x02, 0x0D}, 262140},
        {262141, ORVEL_GPIO_PIN_19, {0xFF, 0x7F, 0x04, 0x13}, 262136},
        {524287, ORVEL_GPIO_PIN_20, {0xFF, 0xFF, 0x04, 0x14}, 524280},
        // From 524288 us the 16-bit count needs p = 8; at 1048576 us it holds its largest
        // value instead of wrapping to a period of 0.
        {524288, ORVEL_GPIO_PIN_21, {0x00, 0x80, 0x08, 0x15}, 524288},
        {1048575, ORVEL_GPIO_PIN_25, {0xFF, 0xFF, 0x08, 0x19}, 1048560},
        {1048576, ORVEL_GPIO_PIN_NONE, {0xFF, 0xFF, 0x08, 0x00}, 1048560},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.us << " us, pin " << c.pin);
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelAin8Aout2SetTimedAdc(&mCtrl, c.us, c.pin));
        ExpectSingleWrite(kActTimed, c.record);
        EXPECT_EQ(c.periodUs, Value("timed.period_us"));
    }
    ExpectAllClosed(kI2c);
}

TEST_F(Ain8Aout2Test, GetTimedAdcReadsBackThePeriodAndPin)
{
    // The board keeps count and prescaler, not the interval asked for, so the value read back is
    // the shortened one.
    ASSERT_EQ(0, OrvelAin8Aout2SetTimedAdc(&mCtrl, 131071, ORVEL_GPIO_PIN_21));
    uint32_t us = 0;
    OrvelGpioPin_t pin = ORVEL_GPIO_PIN_NONE;
    ASSERT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, &pin));
    EXPECT_EQ(131068u, us);
    EXPECT_EQ(ORVEL_GPIO_PIN_21, pin);

    OrvelSimLogClear();
    // Both outputs may be null, together or one at a time. The board is read all the same.
    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, nullptr, nullptr));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_TRUE(transfers[0].read);
    EXPECT_EQ(kActTimed, transfers[0].reg);
    // 0x7FFF is 32767, times 2 x 2 makes 131068 us, and 0x15 is pin 21.
    EXPECT_EQ((Bytes{0xFF, 0x7F, 0x02, 0x15}), transfers[0].in);

    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, nullptr));
    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, nullptr, &pin));

    // Unlike the byte getters, this one leaves its outputs alone when the read fails. A count of 3
    // for the four-byte record is such a failure.
    us = 7;
    pin = ORVEL_GPIO_PIN_4;
    NackOn(kActTimed);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, &pin));
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 3, 1, kBoard, kActTimed);
    EXPECT_EQ(EIO, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, &pin));
    EXPECT_EQ(7u, us);
    EXPECT_EQ(ORVEL_GPIO_PIN_4, pin);
}

// ---- Sampling mode -----------------------------------------------------------------------

TEST_F(Ain8Aout2Test, SamplingModeStartsAndStopsWithTheRunAction)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetTimedAdc(&mCtrl, 2000, ORVEL_GPIO_PIN_NONE));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START, nullptr, {}));
    ExpectSingleWrite(kActRun, {1});
    EXPECT_EQ(1, Value("running"));
    OrvelSimLogClear();
    // Stopping ignores the GPIO arguments: mGpio was never mapped in this test, and the call still
    // succeeds.
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_STOP, &mGpio, ORVEL_GPIO_PIN_27));
    ExpectSingleWrite(kActRun, {0});
    EXPECT_EQ(0, Value("running"));
}

TEST_P(Ain8Aout2LinesTest, GpioStartPulsesTheLineLowThenHigh)
{
    // The line has to be high first. From low, driving it low would make no falling edge, and the
    // count of one edge each way would not hold.
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_23, 1));
    uint64_t rising = 0;
    uint64_t falling = 0;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(kConvstPin, &rising, &falling));
    const double conversions = Value("conversions");
    OrvelSimLogClear();

    ASSERT_EQ(
        0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, &mGpio, ORVEL_GPIO_PIN_23));
    uint64_t risingAfter = 0;
    uint64_t fallingAfter = 0;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(kConvstPin, &risingAfter, &fallingAfter));
    EXPECT_EQ(rising + 1, risingAfter);
    EXPECT_EQ(falling + 1, fallingAfter);
    int level = 0;
    ASSERT_EQ(0, OrvelSimGpioGetLevel(kConvstPin, &level));
    // The line ends high, ready for the next pulse.
    EXPECT_EQ(1, level);
    // One pulse starts one conversion, and the I2C bus stays quiet throughout.
    EXPECT_EQ(conversions + 1, Value("conversions"));
    ExpectOutput(GetParam(), kConvstPin); // the pin's mode is left alone
    EXPECT_TRUE(Transfers(kI2c).empty());

    // A pin beyond the range or a null GPIO record gives EINVAL, a record whose registers are not
    // mapped gives ENXIO. None of the three may move the line, which the edge counts read
    // afterwards confirm.
    EXPECT_EQ(EINVAL, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, &mGpio,
                                                    ORVEL_GPIO_PIN_MAX));
    EXPECT_EQ(EINVAL, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, nullptr,
                                                    ORVEL_GPIO_PIN_23));
    const OrvelGpioCtrl_t unmapped{};
    EXPECT_EQ(ENXIO, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, &unmapped,
                                                   ORVEL_GPIO_PIN_23));
    ASSERT_EQ(0, OrvelSimGpioGetEdges(kConvstPin, &rising, &falling));
    EXPECT_EQ(risingAfter, rising);
    EXPECT_EQ(fallingAfter, falling);
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// ---- Chip-select decoding and interrupts ---------------------------------------------------

TEST_F(Ain8Aout2Test, CeDecodeWritesCe0ForTheAdcThenCe1ForTheDac)
{
    const uint8_t ids[4] = {0x11, 0x22, 0x33, 0x44};
    struct Case
    {
        uint8_t usedAdc, polAdc, usedDac, polDac;
        Bytes ce0, ce1;
    };
    // The polarity byte keeps its low four bits and gains bit 7, so 0xF3 becomes 0x83. The first
    // byte keeps its low four bits too; in these cases bit 7 is set when at most one of them is
    // used (0x01 gives 0x81, 0x00 gives 0x80) and clear when two are (0x03 stays 0x03). The four
    // ids follow unchanged in both records.
    const Case cases[] = {
        {0x01,
         0xF3,
         0x82,
         0x05,
         {0x81, 0x83, 0x11, 0x22, 0x33, 0x44},
         {0x82, 0x85, 0x11, 0x22, 0x33, 0x44}},
        {0x80,
         0x00,
         0x00,
         0x8F,
         {0x80, 0x80, 0x11, 0x22, 0x33, 0x44},
         {0x80, 0x8F, 0x11, 0x22, 0x33, 0x44}},
        {0x03,
         0x0A,
         0x0C,
         0x00,
         {0x03, 0x8A, 0x11, 0x22, 0x33, 0x44},
         {0x0C, 0x80, 0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.usedAdc) << "/" << int(c.usedDac));
        OrvelSimLogClear();
        ASSERT_EQ(0,
                  OrvelAin8Aout2SetCeDecode(&mCtrl, c.usedAdc, c.polAdc, c.usedDac, c.polDac, ids));
        // CE0 carries the ADC's decoding and CE1 the DAC's, in that order and with the same ids.
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(2u, transfers.size());
        EXPECT_EQ(kActCe0, transfers[0].reg);
        EXPECT_EQ(c.ce0, transfers[0].out);
        EXPECT_EQ(kActCe1, transfers[1].reg);
        EXPECT_EQ(c.ce1, transfers[1].out);
        EXPECT_EQ(c.ce0, BoardBytes(1, kBoard, "ce0"));
        EXPECT_EQ(c.ce1, BoardBytes(1, kBoard, "ce1"));
        ExpectAllClosed(kI2c);
    }

    OrvelSimLogClear();
    NackOn(kActCe0);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SetCeDecode(&mCtrl, 1, 0, 2, 0, ids));
    EXPECT_TRUE(OnAction(kActCe1).empty()) << "CE1 is not written after CE0 failed";
    // CE0 has been written by the time CE1 fails. The error then leaves the ADC's decoding new and
    // the DAC's as it was.
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, kBoard, kActCe1);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2SetCeDecode(&mCtrl, 1, 0, 2, 0, ids));
    ExpectAllClosed(kI2c);
}

TEST_F(Ain8Aout2Test, IrqRoutesToIrq0WithItsOutputOptions)
{
    struct Case
    {
        bool_t activeLowFlg;
        bool_t openDrainFlg;
        uint8_t control;
    };
    // Bit 0 is set unless the active-low flag is 1, and bit 2 is set when the open-drain flag is
    // 1. Only the value 1 counts as true, so flags of 2 give the same 0x01 as flags of 0.
    const Case cases[] = {{0, 0, 0x01}, {1, 0, 0x00}, {0, 1, 0x05}, {1, 1, 0x04}, {2, 2, 0x01}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.activeLowFlg << "/" << c.openDrainFlg);
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelAin8Aout2SetIrq(&mCtrl, 0x0102, c.activeLowFlg, c.openDrainFlg));
        // The interrupt mask takes the first bytes, low byte first, so 0x0102 travels as 02 01.
        // The control byte comes last.
        const Bytes record{0x02, 0x01, 0x00, 0x00, 0x00, c.control};
        ExpectSingleWrite(kActIrqs, record);
        EXPECT_EQ(record, BoardBytes(1, kBoard, "irqs"));
    }
    NackOn(kActIrqs);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SetIrq(&mCtrl, 1, 0, 0));
}

// ---- Calibration defaults ------------------------------------------------------------------

TEST(Ain8Aout2Defaults, InputsReadVoltsOverTenVoltsAndOutputsTakeVoltsOverFive)
{
    // Numbers past the table are accepted and get the output span, as 10 and 255 show. The
    // function needs no board, so this test runs without the fixture.
    const std::pair<int, uint32_t> cases[] = {{0, kInputSpanBits},   {7, kInputSpanBits},
                                              {8, kOutputSpanBits},  {9, kOutputSpanBits},
                                              {10, kOutputSpanBits}, {255, kOutputSpanBits}};
    for (const auto& [number, spanBits] : cases)
    {
        // Starts with all fields non-zero, which shows that each of them is overwritten, the set
        // flag included. Comparing the zero by its bits also rules out a negative zero.
        OrvelAnlCalib_t entry{1, 9.0f, 9.0f};
        OrvelAin8Aout2GetDefaultCalibration(static_cast<uint8_t>(number), &entry);
        EXPECT_EQ(0u, entry.setFlg) << number;
        EXPECT_EQ(0u, BitsOf(entry.zero)) << number;
        EXPECT_EQ(spanBits, BitsOf(entry.span)) << number;
    }
}
// Runs each test of the lines fixture once for each entry of kPis, with PiName supplying the
// names.
INSTANTIATE_TEST_SUITE_P(Pis, Ain8Aout2LinesTest, kPis, PiName);
} // namespace

// ---- The shared board-driver suites ------------------------------------------------------

// What the shared suites need to know of this driver (see BoardDriverTest.hpp).
struct Ain8Aout2Driver
{
    using Ctrl = OrvelAin8Aout2Ctrl_t;

    static std::string Board(int address) { return ain8Aout2Json(address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_AIN8_AOUT2}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelAin8Aout2Construct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelAin8Aout2Destroy(p); }

    // Targets for the output arguments, preset to values that a refused call must not replace. The
    // range starts at 10 V because the getters fall back to 5 V when a read fails, so a fallback
    // written by mistake would show.
    struct Outputs
    {
        uint8_t byte = 0xEE;
        OrvelBcRange_t range = OVBC_RNG_10V;
        uint32_t word = 0xDEADBEEF;
        OrvelGpioPin_t pin = ORVEL_GPIO_PIN_27;
        const uint8_t ids[4] = {1, 2, 3, 4};
        const OrvelGpioCtrl_t gpio{}; // unmapped: only refusals reach it

        // Looks only at the members a driver call can write. The ids and the GPIO record are
        // constant inputs.
        bool Untouched() const
        {
            return byte == 0xEE && range == OVBC_RNG_10V && word == 0xDEADBEEF &&
                   pin == ORVEL_GPIO_PIN_27;
        }
    };

    // One call for each driver function, with arguments that are valid in themselves, so that a
    // refusal comes from the state of the record. The operations marked false include the ADC
    // read, the DAC loads and the GPIO start, which work without a board address. Several lambdas
    // hold a reference to the outputs, so those have to outlive the returned list.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"SetAdcRange", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcRange(p, OVBC_RNG_10V);
             }},
            {"GetAdcRange", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetAdcRange(p, &o.range);
             }},
            {"SetDacRange", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetDacRange(p, OVBC_RNG_10V);
             }},
            {"GetDacRange", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetDacRange(p, &o.range);
             }},
            {"SetAdcOsBits", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcOsBits(p, 3);
             }},
            {"GetAdcOsBits", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetAdcOsBits(p, &o.byte);
             }},
            {"SetAdcConvstSource", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcConvstSource(p, 1);
             }},
            {"GetAdcConvstSource", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetAdcConvstSource(p, &o.byte);
             }},
            {"SetExtPort", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetExtPort(p, 1);
             }},
            {"GetExtPort", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetExtPort(p, &o.byte);
             }},
            {"SetAdcRunStop", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcRunStop(p, 1);
             }},
            {"GetAdcReady", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetAdcReady(p, &o.byte);
             }},
            {"SetTimedAdc", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetTimedAdc(p, 1000, ORVEL_GPIO_PIN_NONE);
             }},
            {"GetTimedAdc", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2GetTimedAdc(p, &o.word, &o.pin);
             }},
            {"SetSamplingMode start", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_START, nullptr, {});
             }},
            {"SetSamplingMode stop", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_STOP, nullptr, {});
             }},
            {"SaveSettings", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SaveSettings(p);
             }},
            {"SetCeDecode", true,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2SetCeDecode(p, 1, 0, 2, 0, o.ids);
             }},
            {"SetIrq", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetIrq(p, 1, 0, 0);
             }},
            {"GetCalibrations", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2GetCalibrations(p);
             }},
            {"SetCalibration", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetCalibration(p, 0, 1.0f, 2.0f);
             }},
            {"DefaultCalibration", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2DefaultCalibration(p, 0);
             }},
            {"DefaultCalibrations", true,
             [](Ctrl* p) {
                 return OrvelAin8Aout2DefaultCalibrations(p);
             }},
            {"AdcRead", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2AdcRead(p);
             }},
            {"AdcToEng", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2AdcToEng(p);
             }},
            {"EngToDac", false,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2EngToDac(p, 0, 1.0, &o.word);
             }},
            {"SetDacLoadA", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetDacLoadA(p, 1);
             }},
            {"SetDacLoadB", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetDacLoadB(p, 1);
             }},
            {"SetDacLoadAB", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetDacLoadAB(p, 1, 2);
             }},
            {"SetSamplingMode gpio", false,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_START_GPIO, &o.gpio,
                                                      ORVEL_GPIO_PIN_23);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelAin8Aout2Destroy(p);
             }},
        };
    }

    // Each entry has a single wrong argument, so the EINVAL can be traced to it. The entries that
    // refer to the outputs need them to stay alive, as with the operations.
    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs& o)
    {
        std::vector<BadArgument<Ctrl>> bad = {
            {"oversampling 7", EINVAL,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcOsBits(p, 7);
             }},
            {"oversampling 255", EINVAL,
             [](Ctrl* p) {
                 return OrvelAin8Aout2SetAdcOsBits(p, 255);
             }},
            {"DAC channel 2", EINVAL,
             [&o](Ctrl* p) {
                 return OrvelAin8Aout2EngToDac(p, 2, 1.0, &o.word);
             }},
        };
        // Continuous conversion is refused here although the AD7193 driver accepts it. The pin
        // passed along is a usable one, so the action itself is what gets refused.
        for (int action : {int{OVAD_ADC_CONTINUOUS}, int{OVANL_ADC_SA_MAX}, 7})
        {
            // The action is captured by value because the loop variable is gone by the time the
            // suite calls the lambda.
            bad.push_back({"sampling action 3, 4 or 7", EINVAL, [&o, action](Ctrl* p) {
                               return OrvelAin8Aout2SetSamplingMode(
                                   p, static_cast<OrvelAdcStartAction_t>(action), &o.gpio,
                                   ORVEL_GPIO_PIN_23);
                           }});
        }
        // Timed sampling: 16 us to 1048576 us, on no pin or one of the board's lines.
        const std::pair<uint32_t, int> timed[] = {
            {15, 0},    {0, 0},     {1048577, 0}, {0xFFFFFFFF, 0}, {1000, 4},  {1000, 1},
            {1000, 22}, {1000, 26}, {1000, 27},   {1000, 28},      {1000, 31},
        };
        for (const auto& [us, pin] : timed)
        {
            // The copies us = us and pin = pin are needed because C++17 does not let a lambda
            // capture structured bindings by name, and because the lambda outlives the loop.
            bad.push_back({"timed sampling interval or pin", EINVAL, [us = us, pin = pin](Ctrl* p) {
                               return OrvelAin8Aout2SetTimedAdc(p, us,
                                                                static_cast<OrvelGpioPin_t>(pin));
                           }});
        }
        return bad;
    }

    // Eight inputs, entries 0 to 7, and two outputs, entries 8 and 9.
    static constexpr uint8_t kCalibEntries = 10;
    // Hands out the address of the flag, which lets a suite set it as well as read it.
    static bool_t* LoadedFlag(Ctrl& c) { return &c.calibrationsLoadedFlg; }
    static constexpr bool kLoadSetsLoadedFlag = true;
    // Writing the defaults counts as loading: the scaling tests above call AdcToEng right after
    // DefaultCalibrations, without reading the table from the board.
    static constexpr bool kDefaultSetsLoadedFlag = true;
    static int_t GetCalibrations(Ctrl* p) { return OrvelAin8Aout2GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelAin8Aout2SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelAin8Aout2DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelAin8Aout2DefaultCalibrations(p); }
    static void GetDefaultCalibration(uint8_t number, OrvelAnlCalib_t* pEntry)
    {
        OrvelAin8Aout2GetDefaultCalibration(number, pEntry);
    }
    // Tells the calibration suite that AdcToEng depends on a loaded table, so a new driver without
    // that rule would set this to false.
    static constexpr bool kScalingNeedsLoad = true;
    static int_t Scale(Ctrl* p) { return OrvelAin8Aout2AdcToEng(p); }
};

// These four lines run every shared suite on this driver. A function added to the driver is
// covered there only once it is listed in Operations.
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardConstructTest, Ain8Aout2Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardCalibrationTest, Ain8Aout2Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardRefusalTest, Ain8Aout2Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardDescriptorTest, Ain8Aout2Driver);
