// The AIN8-AOUT2 board model: its actions, the ADC and DAC frames, and what starts a
// conversion.
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x20;
// ain8Aout2Json is given only the address, so this pin and the next must agree with the wiring
// that it describes.
constexpr int kConvstPin = 23;
constexpr int kReadyPin = 24;

// Puts one board on I2C bus 1 and reaches it three ways: actions over I2C, converter frames over
// SPI (the ADC on spidev0.0, the DAC on spidev0.1), and named state through Value, which checks a
// result without another bus transfer.
class Ain8Aout2ModelTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(ain8Aout2Json(kAddress)));
        mI2c = std::make_unique<RawI2c>("/dev/i2c-1", kAddress);
    }

    int Write(uint8_t action, const Bytes& bytes) { return mI2c->Write(action, bytes); }
    Bytes Read(uint8_t action, uint8_t count) { return mI2c->Read(action, count); }
    static Bytes Spi(const char* node, const Bytes& out) { return SpiExchange(node, out); }
    double Value(const char* name) { return BoardValue(1, kAddress, name); }

    // Created in SetUp once the scenario runs; a plain member would be constructed before SetUp is
    // entered.
    std::unique_ptr<RawI2c> mI2c;
};

TEST_F(Ain8Aout2ModelTest, RunActionConvertsAllEightInputsIntoOneFrame)
{
    EXPECT_EQ(Bytes(16, 0), Spi("/dev/spidev0.0", Bytes(16, 0))) << "nothing converted yet";
    // The frame holds one 16-bit code per input, input 0 first and high byte first. For -4.5 V,
    // -4.5 / 5 x 32768 = -29491.2 rounds to -29491, sent as 0x8C 0xCD.
    ASSERT_EQ(0, Write(39, {1}));
    // ±5 V over 16 bits: -4.5 V → -29491, -2.5 → -16384, ... 4.9 V → 32113.
    EXPECT_EQ((Bytes{0x8C, 0xCD, 0xC0, 0x00, 0xE6, 0x66, 0x00, 0x00, 0x0C, 0xCD, 0x20, 0x00, 0x54,
                     0x7B, 0x7D, 0x71}),
              Spi("/dev/spidev0.0", Bytes(16, 0)));
    EXPECT_EQ(-29491, Value("input.0.code"));
    EXPECT_EQ(32113, Value("input.7.code"));
}

TEST_F(Ain8Aout2ModelTest, TheTenVoltRangeHalvesTheCodes)
{
    ASSERT_EQ(0, Write(36, {1}));
    ASSERT_EQ(0, Write(39, {1}));
    // -4.5 / 10 x 32768 = -14745.6, which rounds to -14746.
    EXPECT_EQ(-14746, Value("input.0.code")); // -4.5 V of ±10 V
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "input.1.volts", 12.0));
    ASSERT_EQ(0, Write(39, {1}));
    EXPECT_EQ(32767, Value("input.1.code")) << "beyond full scale the code clips";
    // A code set by name stands in for the one worked out from the volts, so the next conversion
    // delivers -123 unchanged.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "input.2.code", -123));
    ASSERT_EQ(0, Write(39, {1}));
    EXPECT_EQ(-123, Value("input.2.code"));
}

TEST_F(Ain8Aout2ModelTest, DacControlByteSelectsTheRegisterAndLoadsOutputs)
{
    Spi("/dev/spidev0.1", {0x10, 0x80, 0x00}); // register A, load A
    EXPECT_EQ(0x8000, Value("output.a.code"));
    EXPECT_EQ(0, Value("output.b.code"));
    // With no load bit the value waits in the register, and the output keeps the 0x8000 loaded
    // before.
    Spi("/dev/spidev0.1", {0x00, 0x11, 0x11}); // register A only
    EXPECT_EQ(0x8000, Value("output.a.code"));
    EXPECT_EQ(0x1111, Value("output.a.register"));
    // Loading both also passes on the 0x1111 waiting in register A, so output A changes although
    // this frame carries data for B alone.
    Spi("/dev/spidev0.1", {0x34, 0x22, 0x22}); // register B, load both
    EXPECT_EQ(0x1111, Value("output.a.code"));
    EXPECT_EQ(0x2222, Value("output.b.code"));
    Spi("/dev/spidev0.1", {0x24, 0x33}); // too short: ignored
    EXPECT_EQ(0x2222, Value("output.b.code"));
    // The DAC's full scale is code 65535, so 0x2222 (8738) gives 8738 x 5 / 65535 = 0.667 V.
    EXPECT_NEAR(0x2222 * 5.0 / 65535, Value("output.b.volts"), 1e-9);
    // The wider range acts on the code already loaded: the same 8738 now means 1.333 V, with no
    // new DAC frame.
    ASSERT_EQ(0, Write(37, {1}));
    EXPECT_NEAR(0x2222 * 10.0 / 65535, Value("output.b.volts"), 1e-9);
}

TEST_F(Ain8Aout2ModelTest, SettingsReadBackAndSurviveAPowerCycleOnlyWhenSaved)
{
    ASSERT_EQ(0, Write(33, {2}));
    ASSERT_EQ(0, Write(34, {0xA5}));
    ASSERT_EQ(0, Write(35, {6}));
    ASSERT_EQ(0, Write(35, {7})); // out of range: ignored
    // The first two bytes are the timer count, low byte first (8 here), and the last is the pin,
    // 5.
    ASSERT_EQ(0, Write(38, {0x08, 0x00, 0x01, 0x05}));
    EXPECT_EQ((Bytes{2}), Read(33, 1));
    EXPECT_EQ((Bytes{0xA5}), Read(34, 1));
    EXPECT_EQ((Bytes{6}), Read(35, 1));
    EXPECT_EQ((Bytes{0x08, 0x00, 0x01, 0x05}), Read(38, 4));
    ASSERT_EQ(0, Write(18, {1, 0x80, 0, 0, 0, 0}));

    // Action 40 saves what is set at this moment. The order matters: the writes above must come
    // back after the power cycle, while the two below must be lost.
    ASSERT_EQ(0, Write(40, {}));
    ASSERT_EQ(0, Write(34, {0x00}));
    ASSERT_EQ(0, Write(19, {2, 0x80, 0, 0, 0, 0}));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ((Bytes{0xA5}), Read(34, 1)) << "the saved value, not the later one";
    EXPECT_EQ((Bytes{0x08, 0x00, 0x01, 0x05}), Read(38, 4));
    EXPECT_EQ((Bytes{1, 0x80, 0, 0, 0, 0}), Read(18, 6)) << "common settings are saved too";
    EXPECT_EQ(Bytes(6, 0), Read(19, 6));
}

TEST_F(Ain8Aout2ModelTest, StatusReportsBusyWhileConvertingOrWhenHeldBusy)
{
    EXPECT_EQ((Bytes{0x00}), Read(41, 1));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
    EXPECT_EQ((Bytes{0x01}), Read(41, 1));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 0));
    // 0xFE leaves bit 0, the busy flag, to the board; the hold was released first, so that bit
    // reads 0.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "status_bits", 0xFE));
    EXPECT_EQ((Bytes{0xFE}), Read(41, 1));
    i2c_smbus_data data{};
    // For an I2C block read the first byte of the block passes in the length wanted, so it is set
    // before the call.
    data.block[0] = 1;
    i2c_smbus_ioctl_data request{I2C_SMBUS_READ, 39, I2C_SMBUS_I2C_BLOCK_DATA, &data};
    EXPECT_EQ(-1, ioctl(mI2c->fd(), I2C_SMBUS, &request)) << "run is write-only";
    EXPECT_EQ(EREMOTEIO, errno);
}

TEST_F(Ain8Aout2ModelTest, TheReadyLineFollowsABusyHoldAtOnce)
{
    MappedGpio mapping;
    volatile uint32_t* gpio = mapping.words();
    // Word 13 holds the levels of pins 0 to 31. The pointer is volatile, so each call of the
    // lambda loads the word afresh.
    const auto readyLevel = [gpio] { return (gpio[13] >> kReadyPin) & 1u; };
    ASSERT_EQ(1u, readyLevel());
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
    EXPECT_EQ(0u, readyLevel()) << "no call of the program is needed to see it";
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 0));
    EXPECT_EQ(1u, readyLevel());
}

TEST_F(Ain8Aout2ModelTest, ARisingEdgeOnTheConvstLineStartsAConversion)
{
    MappedGpio mapping;
    volatile uint32_t* gpio = mapping.words();
    // Word 2 has three function bits for each of pins 20 to 29, so pin 23 starts at bit (23 - 20)
    // x 3 = 9. The whole word is written, which makes the other nine pins inputs.
    gpio[2] = 1u << 9; // pin 23 output, pin 24 input
    // Word 10 drives pins low and word 7 drives them high; a write of 1 affects just that pin. Low
    // then high makes the one rising edge that counts.
    gpio[10] = 1u << kConvstPin;
    gpio[7] = 1u << kConvstPin;
    EXPECT_EQ(1, Value("conversions"));
    // The line is still high from the first pulse, so without this clear the next set would make
    // no edge.
    gpio[10] = 1u << kConvstPin;
    gpio[7] = 1u << kConvstPin;
    EXPECT_EQ(2, Value("conversions"));
}

TEST_F(Ain8Aout2ModelTest, TheReadyLineIsHighOnceAResultIsReady)
{
    EXPECT_EQ(1, Level(kReadyPin));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
    EXPECT_EQ(0, Level(kReadyPin));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 0));
    ASSERT_EQ(0, Write(35, {6})); // oversampling 64: a conversion of about 256 µs
    ASSERT_EQ(0, Write(39, {1}));
    // About eight times the conversion time, so the line has had time to rise again.
    usleep(2000);
    EXPECT_EQ(1, Level(kReadyPin));
}

TEST_F(Ain8Aout2ModelTest, EveryConversionMakesBothEdgesOfTheReadyLine)
{
    uint64_t rising = 0;
    uint64_t falling = 0;
    // Only the difference from these starting counts is checked, so edges made earlier do not
    // matter. Counting also catches a low pulse too short to be seen by sampling the level.
    ASSERT_EQ(0, OrvelSimGpioGetEdges(kReadyPin, &rising, &falling));
    ASSERT_EQ(0, Write(39, {1})); // a conversion of 4 µs, well inside one applier period
    usleep(2000);
    uint64_t risingAfter = 0;
    uint64_t fallingAfter = 0;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(kReadyPin, &risingAfter, &fallingAfter));
    EXPECT_EQ(falling + 1, fallingAfter);
    EXPECT_EQ(rising + 1, risingAfter);
    EXPECT_EQ(1, Level(kReadyPin));
}

TEST_F(Ain8Aout2ModelTest, TheReadyLineRisesAtTheEndOfAConversionWithNoCallMeanwhile)
{
    MappedGpio mapping;
    volatile uint32_t* gpio = mapping.words();
    EXPECT_EQ(1, ThreadCount()) << "no board is busy: the simulator keeps no thread";
    ASSERT_EQ(0, Write(35, {6})); // oversampling 64: a conversion of 256 µs
    ASSERT_EQ(0, Write(39, {1})); // the ready line drops
    // Only the pin applier can raise the line now: the test reads the level word and
    // makes no call.
    EXPECT_TRUE(SpinUntilHigh(gpio, kReadyPin));
    // The thread ends in its own time after raising the line, so the count is awaited rather than
    // checked once.
    EXPECT_TRUE(AwaitThreadCount(1)) << "with nothing pending the applier ends";
}

TEST_F(Ain8Aout2ModelTest, TheReadyLineRisesAfterAConversionThatEndedBeforeTheCallReturned)
{
    // A 4 µs conversion often ends before the call that started it has returned: the rise
    // is then already due when the simulator looks for the next event.
    MappedGpio mapping;
    volatile uint32_t* gpio = mapping.words();
    // Whether the conversion beats the call's return varies from run to run, so many rounds are
    // needed to meet both orders. Each round waits for the high level, so the next starts with the
    // board ready.
    for (int conversion = 0; conversion < 200; ++conversion)
    {
        SCOPED_TRACE(conversion);
        ASSERT_EQ(0, Write(39, {1}));
        ASSERT_TRUE(SpinUntilHigh(gpio, kReadyPin));
    }
}

TEST_F(Ain8Aout2ModelTest, TimedSamplingConvertsUntilStopped)
{
    ASSERT_EQ(0, Write(38, {0xE8, 0x03, 0x01, 0x00})); // 1000 counts of 2 µs
    EXPECT_EQ(2000, Value("timed.period_us"));
    ASSERT_EQ(0, Write(39, {1}));
    EXPECT_EQ(1, Value("running"));
    double first = Value("conversions");
    // Room for about ten periods of 2 ms. Real time is inexact, so only growth is checked, not a
    // number.
    usleep(20000);
    EXPECT_GT(Value("conversions"), first);
    ASSERT_EQ(0, Write(39, {0}));
    EXPECT_EQ(0, Value("running"));
    // Taken after the stop; the 10 ms that follow would hold five more periods if sampling were
    // still running.
    double stopped = Value("conversions");
    usleep(10000);
    EXPECT_EQ(stopped, Value("conversions"));
}

TEST_F(Ain8Aout2ModelTest, ATimedSamplingPinThePiDoesNotHaveCarriesNothing)
{
    // On the simulated clock the test's sleep is 10 ms of the board's time, however
    // loaded the machine is.
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    ASSERT_EQ(0, Write(38, {0xE8, 0x03, 0x01, 200})); // 2 ms period, pin 200
    ASSERT_EQ(0, Write(39, {1}));
    const double first = Value("conversions");
    // Five periods of 2 ms on the simulated clock.
    usleep(10000);
    ASSERT_EQ(0, Write(39, {0})) << "the board still answers";
    EXPECT_GT(Value("conversions"), first) << "sampling ran on";
    usleep(1000); // the last conversion ends
    ASSERT_EQ(1u, Read(41, 1).size());
    EXPECT_EQ(1, Level(kReadyPin)) << "and the ready line still follows it";
}

TEST_F(Ain8Aout2ModelTest, ARemovedBoardLeavesItsBusesAndPinsAlone)
{
    ASSERT_EQ(0, OrvelSimBoardRemove(1, kAddress));
    for (const char* node : {"/dev/spidev0.0", "/dev/spidev0.1"})
    {
        EXPECT_EQ(-1, open(node, O_RDWR)) << node << " goes with the board's chip";
        EXPECT_EQ(ENOENT, errno);
    }
    // A present, idle board holds this line high, so the 0 can only be seen once the board has let
    // go of it.
    ASSERT_EQ(0, OrvelSimGpioSetInput(kReadyPin, 0));
    EXPECT_EQ(0, Level(kReadyPin)) << "nothing drives the ready line any more";
    // Adding the same board again shows that its address and chip selects were given back; the new
    // one starts with no converted results.
    ASSERT_EQ(0, OrvelSimBoardAdd(ain8Aout2Json(kAddress).c_str())) << OrvelSimLastError();
    EXPECT_EQ(Bytes(16, 0), Spi("/dev/spidev0.0", Bytes(16, 0)));
}

TEST_F(Ain8Aout2ModelTest, ARefusedBoardLeavesNothingWired)
{
    // The DAC's place is taken: the ADC, wired a moment before, must not stay behind.
    Start(
        pi4Scenario("", R"("spi": {"chips": [{"model": "fill", "fill": 7, "bus": 0, "cs": 1}]})"));
    // The fill chip already holds chip select 1, so the whole board is refused. The checks below
    // show that the ADC's node is gone, the fill chip still answers with its 7s, and no board is
    // registered at the address.
    EXPECT_EQ(EINVAL, OrvelSimBoardAdd(ain8Aout2Json(kAddress).c_str()));
    EXPECT_EQ(-1, open("/dev/spidev0.0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(Bytes(3, 7), Spi("/dev/spidev0.1", Bytes(3, 0)));
    EXPECT_EQ(ENODEV, OrvelSimBoardSetBusy(1, kAddress, 1));
}

TEST_F(Ain8Aout2ModelTest, FactoryCalibrationReadsVoltsAndTakesVolts)
{
    // Volts per code for an input: the ±5 V range spans 10 V over 65536 codes.
    EXPECT_FLOAT_EQ(10.0f / 65536.0f, static_cast<float>(Value("calibration.0.span")));
    // Codes per volt for an output, the other way round: 65535 / 5 = 13107.
    EXPECT_FLOAT_EQ(13107.0f, static_cast<float>(Value("calibration.9.span")));
    EXPECT_EQ(0, Value("calibration.mask"));
}
} // namespace
