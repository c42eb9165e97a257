// AIN8-AOUT2 board driver against the simulated board: the ADC and DAC frames on SPI, the
// settings and calibration entries on the management microcontroller's actions, the
// conversion-start pulse on a GPIO line, and what each failure returns and leaves.
#include "SimTest.hpp"

#include "OrvelAin8Aout2.h"
#include "OrvelI2c.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

using namespace orveltest;

namespace
{
constexpr uint16_t kBoard = 0x20;
constexpr uint_t kChannel = 1;
constexpr int kConvstPin = 23;
const char* const kI2c = "/dev/i2c-1";
const char* const kAdcNode = "/dev/spidev0.0";
const char* const kDacNode = "/dev/spidev0.1";

// Actions of the board.
constexpr int kActCe0 = 18;
constexpr int kActCe1 = 19;
constexpr int kActIrqs = 20;
constexpr int kActCalibNumber = 22;
constexpr int kActCalibSetBits = 23;
constexpr int kActCalibValues = 24;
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
constexpr uint32_t kOutputSpanBits = 0x464CCC00;
constexpr double kLsb = 10.0 / 65536.0;

const double kInputVolts[8] = {-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9};

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Name(const char* prefix, int number, const char* field)
{
    return std::string(prefix) + "." + std::to_string(number) + "." + field;
}

class Ain8Aout2Test : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(ain8Aout2Json(kBoard)));
        ASSERT_EQ(0, OrvelSpiConstruct(&mAdc, ORVEL_SPI_BUS_0, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mAdc, 0, 10000000, 0));
        ASSERT_EQ(0, OrvelSpiConstruct(&mDac, ORVEL_SPI_BUS_0, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mDac, 1, 10000000, 0));
        ASSERT_EQ(0, OrvelAin8Aout2Construct(&mCtrl, kChannel, kBoard));
        ASSERT_EQ(0, OrvelAin8Aout2Initialise(&mCtrl, &mAdc, &mDac));
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        OrvelGpioDestroy(&mGpio);
        OrvelSpiDestroy(&mDac);
        OrvelSpiDestroy(&mAdc);
        SimTest::TearDown();
    }

    // Maps the GPIO registers, for the tests that pulse the conversion-start line.
    void MapGpio()
    {
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, 17));
        ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_23, ORVEL_GPIO_MODE_OUTPUT));
        OrvelSimLogClear();
    }

    static double Value(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }

    static void SetValue(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, name.c_str(), value)) << name;
    }

    static void NackOn(int reg, int times = 1, int skip = 0)
    {
        Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, times, kBoard, reg, 0, skip);
    }

    // The I2C transfers on one action register.
    static std::vector<Logged> OnAction(int reg)
    {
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
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_FALSE(transfers[0].read);
        EXPECT_EQ(kBoard, transfers[0].address);
        EXPECT_EQ(reg, transfers[0].reg);
        EXPECT_EQ(bytes, transfers[0].out);
    }

    // Every descriptor opened on the adapter node has been given back.
    static void ExpectAdapterClosed()
    {
        size_t opened = 0;
        for (const Logged& open : Log(kI2c, ORVELSIM_OP_OPEN))
        {
            opened += open.result >= 0 ? 1 : 0;
        }
        EXPECT_EQ(opened, Log(kI2c, ORVELSIM_OP_CLOSE).size());
    }

    // Sets the codes the next conversion gives and converts them with the run action.
    void Convert(const std::vector<int>& codes)
    {
        for (size_t i = 0; i < codes.size(); ++i)
        {
            SetValue(Name("input", static_cast<int>(i), "code"), codes[i]);
        }
        ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 1));
        OrvelSimLogClear();
    }

    void ExpectEntry(uint8_t number, uint_t setFlg, uint32_t zeroBits, uint32_t spanBits) const
    {
        SCOPED_TRACE(testing::Message() << "entry " << static_cast<int>(number));
        const OrvelAnlCalib_t& entry = mCtrl.calibrations.calibration[number];
        EXPECT_EQ(setFlg, entry.setFlg);
        EXPECT_EQ(zeroBits, bitsOf(entry.zero)) << entry.zero;
        EXPECT_EQ(spanBits, bitsOf(entry.span)) << entry.span;
    }

    void ExpectDefaultEntry(uint8_t number) const
    {
        ExpectEntry(number, 0, 0, number < 8 ? kInputSpanBits : kOutputSpanBits);
    }

    OrvelSpiCtrl_t mAdc{};
    OrvelSpiCtrl_t mDac{};
    OrvelGpioCtrl_t mGpio{};
    OrvelAin8Aout2Ctrl_t mCtrl{};
};

// ---- Construction and common checks -----------------------------------------------------

TEST_F(Ain8Aout2Test, ConstructAcceptsOnlyTheBoardTypeWithOrWithoutTheSlaveFlag)
{
    struct Case
    {
        int type;
        int expected;
    };
    const Case cases[] = {{0x03, 0},      {0x83, 0},      {0x04, ENODEV},
                          {0x84, ENODEV}, {0x00, ENODEV}, {0x0C, ENODEV}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << c.type);
        SetValue("type", c.type);
        OrvelSimLogClear();
        // A record left over from earlier use is cleared, whatever the outcome.
        OrvelAin8Aout2Ctrl_t ctrl;
        std::memset(&ctrl, 0xA5, sizeof ctrl);
        EXPECT_EQ(c.expected, OrvelAin8Aout2Construct(&ctrl, kChannel, kBoard));
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, ctrl.constructedFlg);
        EXPECT_EQ(0u, ctrl.calibrationsLoadedFlg);
        EXPECT_EQ(kChannel, ctrl.i2cChannel);
        EXPECT_EQ(kBoard, ctrl.i2cAddress);
        EXPECT_EQ(nullptr, ctrl.pSpiAdc);
        EXPECT_EQ(nullptr, ctrl.pSpiDac);
        EXPECT_EQ(0u, ctrl.calibrations.calibration[15].setFlg);
        EXPECT_EQ(0, ctrl.readings.rawReading[7]);

        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_FALSE(transfers.empty());
        EXPECT_TRUE(transfers[0].read);
        EXPECT_EQ(16, transfers[0].reg);
        EXPECT_EQ(32u, transfers[0].in.size());
        EXPECT_EQ(c.type, transfers[0].in[1]);
        ExpectAdapterClosed();
    }
}

TEST_F(Ain8Aout2Test, ConstructPassesOnTheInformationReadError)
{
    OrvelAin8Aout2Ctrl_t ctrl{};
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2Construct(&ctrl, kChannel, 0x21)) << "no board there";
    EXPECT_EQ(0u, ctrl.constructedFlg);
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, kBoard, 16);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2Construct(&ctrl, kChannel, kBoard));
    EXPECT_EQ(0u, ctrl.constructedFlg);
    EXPECT_EQ(ENOENT, OrvelAin8Aout2Construct(&ctrl, 2, kBoard)) << "no adapter node";
    EXPECT_EQ(EIO, OrvelAin8Aout2Construct(nullptr, kChannel, kBoard));
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, InitialiseStoresTheChannelsAndReportsWhetherTheRecordIsUsable)
{
    EXPECT_EQ(0, OrvelAin8Aout2Initialise(&mCtrl, nullptr, &mDac));
    EXPECT_EQ(nullptr, mCtrl.pSpiAdc);
    EXPECT_EQ(&mDac, mCtrl.pSpiDac);
    EXPECT_EQ(EIO, OrvelAin8Aout2AdcRead(&mCtrl)) << "no ADC channel";
    EXPECT_EQ(0, OrvelAin8Aout2SetDacLoadA(&mCtrl, 1));

    OrvelAin8Aout2Ctrl_t unconstructed{};
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(&unconstructed, &mAdc, &mDac));
    EXPECT_EQ(&mAdc, unconstructed.pSpiAdc);
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(nullptr, &mAdc, &mDac));

    EXPECT_EQ(0, OrvelAin8Aout2Destroy(&mCtrl));
    EXPECT_EQ(0u, mCtrl.constructedFlg);
    EXPECT_EQ(EIO, OrvelAin8Aout2Destroy(&mCtrl));
    EXPECT_EQ(EIO, OrvelAin8Aout2Initialise(&mCtrl, &mAdc, &mDac));
}

TEST_F(Ain8Aout2Test, UnusableRecordsAreRefusedWithoutTraffic)
{
    using Operation = std::function<int_t(OrvelAin8Aout2Ctrl_t*)>;
    struct Case
    {
        const char* name;
        bool board; // talks to the management microcontroller
        Operation run;
    };
    MapGpio();
    uint8_t byte = 0xEE;
    OrvelBcRange_t range = OVBC_RNG_10V;
    uint32_t word = 0xDEADBEEF;
    OrvelGpioPin_t pin = ORVEL_GPIO_PIN_27;
    const uint8_t ids[4] = {1, 2, 3, 4};
    const OrvelGpioCtrl_t* gpio = &mGpio;
    const Case cases[] = {
        {"SetAdcRange", true,
         [](auto p) {
             return OrvelAin8Aout2SetAdcRange(p, OVBC_RNG_10V);
         }},
        {"GetAdcRange", true,
         [&](auto p) {
             return OrvelAin8Aout2GetAdcRange(p, &range);
         }},
        {"SetDacRange", true,
         [](auto p) {
             return OrvelAin8Aout2SetDacRange(p, OVBC_RNG_10V);
         }},
        {"GetDacRange", true,
         [&](auto p) {
             return OrvelAin8Aout2GetDacRange(p, &range);
         }},
        {"SetAdcOsBits", true,
         [](auto p) {
             return OrvelAin8Aout2SetAdcOsBits(p, 3);
         }},
        {"GetAdcOsBits", true,
         [&](auto p) {
             return OrvelAin8Aout2GetAdcOsBits(p, &byte);
         }},
        {"SetAdcConvstSource", true,
         [](auto p) {
             return OrvelAin8Aout2SetAdcConvstSource(p, 1);
         }},
        {"GetAdcConvstSource", true,
         [&](auto p) {
             return OrvelAin8Aout2GetAdcConvstSource(p, &byte);
         }},
        {"SetExtPort", true,
         [](auto p) {
             return OrvelAin8Aout2SetExtPort(p, 1);
         }},
        {"GetExtPort", true,
         [&](auto p) {
             return OrvelAin8Aout2GetExtPort(p, &byte);
         }},
        {"SetAdcRunStop", true,
         [](auto p) {
             return OrvelAin8Aout2SetAdcRunStop(p, 1);
         }},
        {"GetAdcReady", true,
         [&](auto p) {
             return OrvelAin8Aout2GetAdcReady(p, &byte);
         }},
        {"SetTimedAdc", true,
         [](auto p) {
             return OrvelAin8Aout2SetTimedAdc(p, 1000, ORVEL_GPIO_PIN_NONE);
         }},
        {"GetTimedAdc", true,
         [&](auto p) {
             return OrvelAin8Aout2GetTimedAdc(p, &word, &pin);
         }},
        {"SetSamplingMode start", true,
         [](auto p) {
             return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_START, nullptr, {});
         }},
        {"SetSamplingMode stop", true,
         [](auto p) {
             return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_STOP, nullptr, {});
         }},
        {"SaveSettings", true,
         [](auto p) {
             return OrvelAin8Aout2SaveSettings(p);
         }},
        {"SetCeDecode", true,
         [&](auto p) {
             return OrvelAin8Aout2SetCeDecode(p, 1, 0, 2, 0, ids);
         }},
        {"SetIrq", true,
         [](auto p) {
             return OrvelAin8Aout2SetIrq(p, 1, 0, 0);
         }},
        {"GetCalibrations", true,
         [](auto p) {
             return OrvelAin8Aout2GetCalibrations(p);
         }},
        {"SetCalibration", true,
         [](auto p) {
             return OrvelAin8Aout2SetCalibration(p, 0, 1.0f, 2.0f);
         }},
        {"DefaultCalibration", true,
         [](auto p) {
             return OrvelAin8Aout2DefaultCalibration(p, 0);
         }},
        {"DefaultCalibrations", true,
         [](auto p) {
             return OrvelAin8Aout2DefaultCalibrations(p);
         }},
        {"AdcRead", false,
         [](auto p) {
             return OrvelAin8Aout2AdcRead(p);
         }},
        {"AdcToEng", false,
         [](auto p) {
             return OrvelAin8Aout2AdcToEng(p);
         }},
        {"EngToDac", false,
         [&](auto p) {
             return OrvelAin8Aout2EngToDac(p, 0, 1.0, &word);
         }},
        {"SetDacLoadA", false,
         [](auto p) {
             return OrvelAin8Aout2SetDacLoadA(p, 1);
         }},
        {"SetDacLoadB", false,
         [](auto p) {
             return OrvelAin8Aout2SetDacLoadB(p, 1);
         }},
        {"SetDacLoadAB", false,
         [](auto p) {
             return OrvelAin8Aout2SetDacLoadAB(p, 1, 2);
         }},
        {"SetSamplingMode gpio", false,
         [&](auto p) {
             return OrvelAin8Aout2SetSamplingMode(p, OVAD_ADC_START_GPIO, gpio, ORVEL_GPIO_PIN_23);
         }},
        {"Destroy", false,
         [](auto p) {
             return OrvelAin8Aout2Destroy(p);
         }},
    };

    OrvelAin8Aout2Ctrl_t destroyed = mCtrl;
    ASSERT_EQ(0, OrvelAin8Aout2Destroy(&destroyed));
    OrvelAin8Aout2Ctrl_t notExactlyOne = mCtrl;
    notExactlyOne.constructedFlg = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvelSimLogClear();
        EXPECT_EQ(EIO, c.run(nullptr));
        OrvelAin8Aout2Ctrl_t copy = destroyed;
        EXPECT_EQ(EIO, c.run(&copy));
        copy = notExactlyOne;
        EXPECT_EQ(EIO, c.run(&copy));
        if (c.board)
        {
            copy = mCtrl;
            copy.i2cAddress = 0;
            EXPECT_EQ(EIO, c.run(&copy)) << "address 0";
            EXPECT_EQ(0u, copy.calibrationsLoadedFlg);
        }
        EXPECT_EQ(0u, OrvelSimLogCount());
    }
    EXPECT_EQ(0xEE, byte);
    EXPECT_EQ(OVBC_RNG_10V, range);
    EXPECT_EQ(0xDEADBEEFu, word);
    EXPECT_EQ(ORVEL_GPIO_PIN_27, pin);

    // Without a board address the converters and the GPIO start still work.
    mCtrl.i2cAddress = 0;
    EXPECT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    EXPECT_EQ(0, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 1, 2));
    EXPECT_EQ(
        0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START_GPIO, &mGpio, ORVEL_GPIO_PIN_23));
    EXPECT_TRUE(Transfers(kI2c).empty());
}

// ---- ADC -------------------------------------------------------------------------------

TEST_F(Ain8Aout2Test, AdcReadDecodesTheFrameAsBigEndianTwosComplement)
{
    Convert({-32768, 32767, -1, 1, 0, 256, -256, 12345});
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));

    std::vector<Logged> frames = Transfers(kAdcNode);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(Bytes(16, 0x00), frames[0].out);
    EXPECT_EQ((Bytes{0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0xFF,
                     0x00, 0x30, 0x39}),
              frames[0].in);
    const int32_t expected[8] = {-32768, 32767, -1, 1, 0, 256, -256, 12345};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(expected[i], mCtrl.readings.rawReading[i]) << "input " << i;
    }
    EXPECT_EQ(1.0, Value("conversions")) << "the read itself starts no conversion";
    EXPECT_TRUE(Transfers(kI2c).empty());
}

TEST_F(Ain8Aout2Test, AllEightInputsReadInVoltsAfterTheRunAction)
{
    ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_START, nullptr, {}));
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    ASSERT_EQ(0, OrvelAin8Aout2AdcToEng(&mCtrl));
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(testing::Message() << "input " << i);
        EXPECT_EQ(Value(Name("input", i, "code")), mCtrl.readings.rawReading[i]);
        EXPECT_NEAR(kInputVolts[i], mCtrl.readings.engReading[i], kLsb);
    }
}

TEST_F(Ain8Aout2Test, AdcToEngScalesEachInputWithItsEntryOnceLoaded)
{
    Convert({32767, -32768, -1, 0, 100});
    ASSERT_EQ(0, OrvelAin8Aout2AdcRead(&mCtrl));
    mCtrl.readings.engReading[0] = 123.0;
    EXPECT_EQ(EINVAL, OrvelAin8Aout2AdcToEng(&mCtrl)) << "calibrations not loaded";
    EXPECT_EQ(123.0, mCtrl.readings.engReading[0]);
    mCtrl.calibrationsLoadedFlg = 2;
    EXPECT_EQ(EINVAL, OrvelAin8Aout2AdcToEng(&mCtrl)) << "only 1 counts as loaded";

    ASSERT_EQ(0, OrvelAin8Aout2DefaultCalibrations(&mCtrl));
    ASSERT_EQ(0, OrvelAin8Aout2SetCalibration(&mCtrl, 4, -50.0f, 0.5f));
    ASSERT_EQ(0, OrvelAin8Aout2AdcToEng(&mCtrl));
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
    Convert({-9, -9, -9, -9, -9, -9, -9, -9});

    struct Case
    {
        const char* what;
        int kind;
        long value;
        int expected;
    };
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

TEST_F(Ain8Aout2Test, EngToDacUsesTheOutputEntriesWithoutLimitingTheCode)
{
    ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
    OrvelSimLogClear();
    struct Case
    {
        uint8_t channel;
        double volts;
        uint32_t code;
    };
    const Case cases[] = {
        {0, 2.5, 32767}, // 32767.5 truncated
        {0, -1.0, 0},    // negative codes saturate at 0
        {0, 6.0, 78642}, // beyond full scale: not limited to 16 bits here
        {0, 5.0, 65535}, {1, 0.0, 0}, {1, 2.5, 32767},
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

    code = 0xDEADBEEF;
    EXPECT_EQ(EINVAL, OrvelAin8Aout2EngToDac(&mCtrl, 2, 1.0, &code));
    EXPECT_EQ(0xDEADBEEFu, code);
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Ain8Aout2Test, DacLoadsSendTheirFramesAndTheOutputsFollow)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadA(&mCtrl, 0x1234));
    EXPECT_EQ(0x1234, Value("output.a.code"));
    EXPECT_EQ(0, Value("output.b.code"));
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadB(&mCtrl, 78642)); // only the low 16 bits travel
    EXPECT_EQ(0x3332, Value("output.b.code"));
    EXPECT_EQ(0x1234, Value("output.a.code"));
    ASSERT_EQ(0, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 0xFFFF, 0x0102));
    EXPECT_EQ(0xFFFF, Value("output.a.code"));
    EXPECT_EQ(0x0102, Value("output.b.code"));
    EXPECT_NEAR(5.0, Value("output.a.volts"), 1e-9);

    std::vector<Logged> frames = Transfers(kDacNode);
    ASSERT_EQ(4u, frames.size());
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
        Fault(kDacNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(c.expected, OrvelAin8Aout2SetDacLoadAB(&mCtrl, 0x1111, 0x2222));
        std::vector<Logged> frames = Transfers(kDacNode);
        ASSERT_EQ(c.frames, frames.size());
        if (c.frames == 2)
        {
            EXPECT_EQ((Bytes{0x00, 0x11, 0x11}), frames[0].out);
        }
    }
    Fault(kDacNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2SetDacLoadA(&mCtrl, 1));
    Fault(kDacNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 4);
    EXPECT_EQ(EIO, OrvelAin8Aout2SetDacLoadB(&mCtrl, 1));

    OrvelSimLogClear();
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
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, OversamplingAboveSixIsRefusedWithoutTraffic)
{
    for (uint8_t value : {uint8_t{7}, uint8_t{255}})
    {
        EXPECT_EQ(EINVAL, OrvelAin8Aout2SetAdcOsBits(&mCtrl, value)) << int(value);
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_EQ(0, Value("oversampling"));
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcOsBits(&mCtrl, 0));
    ExpectSingleWrite(kActOs, {0});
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
            ASSERT_EQ(1, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, static_cast<uint8_t>(side.reg),
                                       &byte, 1, 0));
            OrvelBcRange_t read = OVBC_RNG_MAX;
            ASSERT_EQ(0, side.get(&mCtrl, &read));
            EXPECT_EQ(range, read) << int(byte);
        }
        ASSERT_EQ(0, side.set(&mCtrl, OVBC_RNG_10V));
        NackOn(side.reg);
        OrvelBcRange_t read = OVBC_RNG_MAX;
        EXPECT_EQ(EREMOTEIO, side.get(&mCtrl, &read));
        EXPECT_EQ(OVBC_RNG_5V, read);
    }
}

TEST_F(Ain8Aout2Test, ReadyMeansStatusBitZeroClear)
{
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
    EXPECT_EQ(1, Value("conversions"));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 0));
    ExpectSingleWrite(kActRun, {0});
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SetAdcRunStop(&mCtrl, 7));
    ExpectSingleWrite(kActRun, {7});

    // Save is the action alone, and what it stores survives a power cycle.
    ASSERT_EQ(0, OrvelAin8Aout2SetExtPort(&mCtrl, 0x3C));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAin8Aout2SaveSettings(&mCtrl));
    ExpectSingleWrite(kActSave, {});
    ASSERT_EQ(0, OrvelAin8Aout2SetExtPort(&mCtrl, 0x00));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(0x3C, Value("ext_port"));
    NackOn(kActSave);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SaveSettings(&mCtrl));
    ExpectAdapterClosed();
}

// ---- Timed sampling ----------------------------------------------------------------------

TEST_F(Ain8Aout2Test, TimedSamplingChoosesTheFinestPrescalerThatReachesTheInterval)
{
    struct Case
    {
        uint32_t us;
        OrvelGpioPin_t pin;
        Bytes record;
        double periodUs; // count x 2p, as the board runs it
    };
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
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, TimedSamplingRefusesBadIntervalsAndPinsWithoutTraffic)
{
    const std::pair<uint32_t, int> cases[] = {
        {15, 0},    {0, 0},     {1048577, 0}, {0xFFFFFFFF, 0}, {1000, 4},  {1000, 1},
        {1000, 22}, {1000, 26}, {1000, 27},   {1000, 28},      {1000, 31},
    };
    for (const auto& [us, pin] : cases)
    {
        EXPECT_EQ(EINVAL, OrvelAin8Aout2SetTimedAdc(&mCtrl, us, static_cast<OrvelGpioPin_t>(pin)))
            << us << " us, pin " << pin;
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Ain8Aout2Test, GetTimedAdcReadsBackThePeriodAndPin)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetTimedAdc(&mCtrl, 131071, ORVEL_GPIO_PIN_21));
    uint32_t us = 0;
    OrvelGpioPin_t pin = ORVEL_GPIO_PIN_NONE;
    ASSERT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, &pin));
    EXPECT_EQ(131068u, us);
    EXPECT_EQ(ORVEL_GPIO_PIN_21, pin);

    OrvelSimLogClear();
    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, nullptr, nullptr));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_TRUE(transfers[0].read);
    EXPECT_EQ(kActTimed, transfers[0].reg);
    EXPECT_EQ((Bytes{0xFF, 0x7F, 0x02, 0x15}), transfers[0].in);

    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, &us, nullptr));
    EXPECT_EQ(0, OrvelAin8Aout2GetTimedAdc(&mCtrl, nullptr, &pin));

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
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&mCtrl, OVAD_ADC_STOP, &mGpio, ORVEL_GPIO_PIN_27));
    ExpectSingleWrite(kActRun, {0});
    EXPECT_EQ(0, Value("running"));

    OrvelSimLogClear();
    for (int action : {int{OVAD_ADC_CONTINUOUS}, int{OVANL_ADC_SA_MAX}, 7})
    {
        EXPECT_EQ(EINVAL,
                  OrvelAin8Aout2SetSamplingMode(&mCtrl, static_cast<OrvelAdcStartAction_t>(action),
                                                &mGpio, ORVEL_GPIO_PIN_23))
            << action;
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Ain8Aout2Test, GpioStartPulsesTheLineLowThenHigh)
{
    MapGpio();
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
    EXPECT_EQ(1, level);
    EXPECT_EQ(conversions + 1, Value("conversions"));
    int mode = -1;
    ASSERT_EQ(0, OrvelSimGpioGetMode(kConvstPin, &mode));
    EXPECT_EQ(1, mode) << "the pin's mode is left alone";
    EXPECT_TRUE(Transfers(kI2c).empty());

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
        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(2u, transfers.size());
        EXPECT_EQ(kActCe0, transfers[0].reg);
        EXPECT_EQ(c.ce0, transfers[0].out);
        EXPECT_EQ(kActCe1, transfers[1].reg);
        EXPECT_EQ(c.ce1, transfers[1].out);
        EXPECT_EQ(c.ce0, BoardBytes(1, kBoard, "ce0"));
        EXPECT_EQ(c.ce1, BoardBytes(1, kBoard, "ce1"));
        ExpectAdapterClosed();
    }

    OrvelSimLogClear();
    NackOn(kActCe0);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SetCeDecode(&mCtrl, 1, 0, 2, 0, ids));
    EXPECT_TRUE(OnAction(kActCe1).empty()) << "CE1 is not written after CE0 failed";
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, kBoard, kActCe1);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2SetCeDecode(&mCtrl, 1, 0, 2, 0, ids));
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, IrqRoutesToIrq0WithItsOutputOptions)
{
    struct Case
    {
        bool_t activeLowFlg;
        bool_t openDrainFlg;
        uint8_t control;
    };
    const Case cases[] = {{0, 0, 0x01}, {1, 0, 0x00}, {0, 1, 0x05}, {1, 1, 0x04}, {2, 2, 0x01}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.activeLowFlg << "/" << c.openDrainFlg);
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelAin8Aout2SetIrq(&mCtrl, 0x0102, c.activeLowFlg, c.openDrainFlg));
        const Bytes record{0x02, 0x01, 0x00, 0x00, 0x00, c.control};
        ExpectSingleWrite(kActIrqs, record);
        EXPECT_EQ(record, BoardBytes(1, kBoard, "irqs"));
    }
    NackOn(kActIrqs);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SetIrq(&mCtrl, 1, 0, 0));
}

// ---- Calibrations --------------------------------------------------------------------------

TEST_F(Ain8Aout2Test, GetCalibrationsReadsEntriesZeroToNineInOrder)
{
    // User calibrations on entries 3 and 9; entry 12 is not this board's and is not read.
    for (const auto& [number, zero, span] :
         {std::tuple{3, 2.0, 0.0002}, std::tuple{9, -40.0, 13000.0}, std::tuple{12, 1.0, 2.0}})
    {
        SetValue(Name("calibration", number, "zero"), zero);
        SetValue(Name("calibration", number, "span"), span);
        SetValue(Name("calibration", number, "set"), 1);
    }
    std::memset(&mCtrl.calibrations, 0x5A, sizeof mCtrl.calibrations);
    ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
    EXPECT_EQ(1u, mCtrl.calibrationsLoadedFlg);

    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(20u, transfers.size());
    for (uint8_t number = 0; number < 10; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << int(number));
        const Logged& select = transfers[2 * number];
        const Logged& values = transfers[2 * number + 1];
        EXPECT_FALSE(select.read);
        EXPECT_EQ(kActCalibNumber, select.reg);
        EXPECT_EQ(Bytes{number}, select.out);
        EXPECT_TRUE(values.read);
        EXPECT_EQ(kActCalibValues, values.reg);
        EXPECT_EQ(number, values.in.at(0));
    }
    for (uint8_t number = 0; number < 10; ++number)
    {
        if (number == 3)
        {
            ExpectEntry(3, 1, bitsOf(2.0f), bitsOf(0.0002f));
        }
        else if (number == 9)
        {
            ExpectEntry(9, 1, bitsOf(-40.0f), bitsOf(13000.0f));
        }
        else
        {
            ExpectDefaultEntry(number);
        }
    }
    for (uint8_t number = 10; number < 16; ++number)
    {
        ExpectEntry(number, 0, 0, 0);
    }
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, AFailedReloadKeepsThePreviousTableAndLoadedFlag)
{
    SetValue("calibration.1.zero", 5.0);
    for (bool loadedBefore : {false, true})
    {
        SCOPED_TRACE(loadedBefore ? "loaded before" : "fresh record");
        if (loadedBefore)
        {
            ASSERT_EQ(0, OrvelAin8Aout2GetCalibrations(&mCtrl));
            // The board's entry changes after the load; a failed reload must not take it.
            SetValue("calibration.1.zero", 6.0);
        }
        const OrvelAnlCalibs_t before = mCtrl.calibrations;
        OrvelSimLogClear();
        // The values read of entry 3 is not acknowledged.
        NackOn(kActCalibValues, 1, 3);
        EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2GetCalibrations(&mCtrl));
        EXPECT_EQ(loadedBefore ? 1u : 0u, mCtrl.calibrationsLoadedFlg);

        std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(8u, transfers.size()) << "nothing after the failed read";
        EXPECT_EQ(Bytes{3}, transfers[6].out);
        EXPECT_LT(transfers[7].result, 0);
        EXPECT_EQ(0, std::memcmp(&before, &mCtrl.calibrations, sizeof before));
        ExpectAdapterClosed();
    }
    ExpectEntry(1, 0, bitsOf(5.0f), kInputSpanBits);
    Fault(kI2c, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, kBoard, kActCalibNumber);
    EXPECT_EQ(ETIMEDOUT, OrvelAin8Aout2GetCalibrations(&mCtrl));
}

TEST_F(Ain8Aout2Test, SetCalibrationUpdatesTheHostEntryThenTheBoard)
{
    ASSERT_EQ(0, OrvelAin8Aout2SetCalibration(&mCtrl, 9, 10.0f, 13000.0f));
    ExpectEntry(9, 1, bitsOf(10.0f), bitsOf(13000.0f));
    EXPECT_EQ(0u, mCtrl.calibrationsLoadedFlg) << "a single entry loads no table";
    EXPECT_EQ(10.0, Value("calibration.9.zero"));
    EXPECT_EQ(13000.0, Value("calibration.9.span"));
    EXPECT_EQ(1, Value("calibration.9.set"));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ(kActCalibSetBits, transfers[0].reg);
    EXPECT_EQ(kActCalibValues, transfers[1].reg);
    EXPECT_EQ(9, transfers[1].out.at(0));

    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, OrvelAin8Aout2SetCalibration(&mCtrl, 10, 1.0f, 1.0f));
    EXPECT_EQ(0u, OrvelSimLogCount());
    ExpectEntry(10, 0, 0, 0);

    // The board does not take the write; the host entry keeps the new values anyway.
    NackOn(kActCalibValues);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2SetCalibration(&mCtrl, 0, -3.0f, 0.5f));
    ExpectEntry(0, 1, bitsOf(-3.0f), bitsOf(0.5f));
    EXPECT_EQ(0.0, Value("calibration.0.zero"));
    EXPECT_EQ(0, Value("calibration.0.set"));
    ExpectAdapterClosed();
}

TEST_F(Ain8Aout2Test, DefaultCalibrationRestoresTheEntryOnHostAndBoard)
{
    SetValue("calibration.mask", 0x1104); // user entries 2, 8 and 12
    SetValue("calibration.8.zero", 7.0);
    SetValue("calibration.8.span", 12000.0);
    mCtrl.calibrations.calibration[8] = OrvelAnlCalib_t{1, 7.0f, 12000.0f};

    ASSERT_EQ(0, OrvelAin8Aout2DefaultCalibration(&mCtrl, 8));
    ExpectDefaultEntry(8);
    EXPECT_EQ(1u, mCtrl.calibrationsLoadedFlg);
    EXPECT_EQ(0x1004, Value("calibration.mask")) << "only the entry's own bit is cleared";
    EXPECT_EQ(0.0, Value("calibration.8.zero"));
    EXPECT_EQ(13107.0, Value("calibration.8.span"));

    OrvelAin8Aout2Ctrl_t fresh = mCtrl;
    fresh.calibrationsLoadedFlg = 0;
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, OrvelAin8Aout2DefaultCalibration(&fresh, 10));
    EXPECT_EQ(0u, fresh.calibrationsLoadedFlg);
    EXPECT_EQ(0u, OrvelSimLogCount());

    // A failed board write still leaves the host entry at its default and the table usable.
    fresh.calibrations.calibration[2] = OrvelAnlCalib_t{1, 1.0f, 1.0f};
    NackOn(kActCalibValues);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2DefaultCalibration(&fresh, 2));
    EXPECT_EQ(1u, fresh.calibrationsLoadedFlg);
    EXPECT_EQ(0u, fresh.calibrations.calibration[2].setFlg);
    EXPECT_EQ(kInputSpanBits, bitsOf(fresh.calibrations.calibration[2].span));
    EXPECT_EQ(0x1004, Value("calibration.mask"));
}

TEST_F(Ain8Aout2Test, DefaultCalibrationsResetsAllTenEntriesInOrder)
{
    SetValue("calibration.mask", 0xFFFF);
    for (int number = 0; number < 12; ++number)
    {
        SetValue(Name("calibration", number, "zero"), 3.0);
        mCtrl.calibrations.calibration[number] = OrvelAnlCalib_t{1, 3.0f, 3.0f};
    }
    ASSERT_EQ(0, OrvelAin8Aout2DefaultCalibrations(&mCtrl));
    EXPECT_EQ(1u, mCtrl.calibrationsLoadedFlg);
    EXPECT_EQ(0xFC00, Value("calibration.mask"));
    std::vector<Logged> writes = OnAction(kActCalibValues);
    ASSERT_EQ(10u, writes.size());
    for (uint8_t number = 0; number < 10; ++number)
    {
        EXPECT_EQ(number, writes[number].out.at(0));
        ExpectDefaultEntry(number);
        EXPECT_EQ(0.0, Value(Name("calibration", number, "zero")));
    }
    EXPECT_EQ(3.0, Value("calibration.10.zero")) << "entries beyond 9 are not this board's";
    ExpectEntry(10, 1, bitsOf(3.0f), bitsOf(3.0f));

    // The write of entry 4 fails: entries 5 to 9 are left as they were.
    SetValue("calibration.mask", 0x03FF);
    SetValue("calibration.7.zero", 3.0);
    OrvelSimLogClear();
    NackOn(kActCalibValues, 1, 4);
    EXPECT_EQ(EREMOTEIO, OrvelAin8Aout2DefaultCalibrations(&mCtrl));
    EXPECT_EQ(5u, OnAction(kActCalibValues).size());
    EXPECT_EQ(0x03F0, Value("calibration.mask"));
    EXPECT_EQ(3.0, Value("calibration.7.zero"));
    ExpectAdapterClosed();
}

TEST(Ain8Aout2Defaults, InputsReadVoltsOverTenVoltsAndOutputsTakeVoltsOverFive)
{
    const std::pair<int, uint32_t> cases[] = {{0, kInputSpanBits},   {7, kInputSpanBits},
                                              {8, kOutputSpanBits},  {9, kOutputSpanBits},
                                              {10, kOutputSpanBits}, {255, kOutputSpanBits}};
    for (const auto& [number, spanBits] : cases)
    {
        OrvelAnlCalib_t entry{1, 9.0f, 9.0f};
        OrvelAin8Aout2GetDefaultCalibration(static_cast<uint8_t>(number), &entry);
        EXPECT_EQ(0u, entry.setFlg) << number;
        EXPECT_EQ(0u, bitsOf(entry.zero)) << number;
        EXPECT_EQ(spanBits, bitsOf(entry.span)) << number;
    }
}
} // namespace
