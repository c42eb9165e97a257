// The AD7193 model against the chip's data sheet: its serial interface, registers and
// reset, the conversions it cycles through, their codes and rates, its calibrations and
// its general-purpose outputs. Driven with plain spidev frames, as a program would.
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cmath>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace orveltest;

namespace
{
// A stand-alone chip on /dev/spidev0.0 with known pin voltages (AIN1..AIN8, AINCOM 0.25 V),
// and a PROBE4 board whose converter on /dev/spidev0.1 offers its state by name.
const char* const kScenario = R"({
  "pi": {"revision": "c03111"},
  "spi": {"chips": [{"model": "ad7193", "bus": 0, "cs": 0, "reference": 2.5, "celsius": 25,
                     "aincom": 0.25, "inputs": [1.25, 0.0, 0.5, 0.45, 3.0, 0.0, 0.0, 2.0]}]},
  "boards": [{"type": "PROBE4", "adapter": 1, "address": 33,
              "chips": {"adc_lo": {"bus": 0, "cs": 1}}}]
})";

constexpr uint8_t kWriteMode = 0x08;
constexpr uint8_t kWriteConfig = 0x10;
constexpr uint8_t kWriteGpocon = 0x28;
constexpr uint8_t kWriteOffset = 0x30;
constexpr uint8_t kWriteFullScale = 0x38;

// Mode words: mode select in bits 23..21, status appended (bit 20), internal clock, FS.
constexpr uint32_t kContinuous = 0x180000;
constexpr uint32_t kSingle = 0x380000;
constexpr uint32_t kIdle = 0x580000;
constexpr uint32_t kZeroScale = 0x980000;
constexpr uint32_t kFullScale = 0xB80000;
// Configuration: unipolar (bit 3), gain 1, channels by bit 8 + n.
constexpr uint32_t kUnipolar = 0x000008;
constexpr uint32_t kPseudo = 0x040000;
uint32_t Channels(std::initializer_list<int> channels)
{
    uint32_t bits = 0;
    for (int channel : channels)
    {
        bits |= 1u << (8 + channel);
    }
    return bits;
}

// On the simulated clock: the chips' time moves only by the test's sleeps, exactly.
class Ad7193ModelTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(kScenario);
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    }

    static double BoardChip(const std::string& name)
    {
        return BoardValue(1, 33, ("adc.lo." + name).c_str());
    }

    RawAd7193 mChip{"/dev/spidev0.0"};      // stand-alone
    RawAd7193 mBoardChip{"/dev/spidev0.1"}; // the PROBE4's LO converter
};

TEST_F(Ad7193ModelTest, RegistersStartAtTheirPowerOnValuesWithTheirWidths)
{
    EXPECT_EQ(0x80, mChip.Status()) << "no result yet";
    EXPECT_EQ(0x080060u, mChip.Read(1, 3));
    EXPECT_EQ(0x000117u, mChip.Read(2, 3));
    EXPECT_EQ(0x000000u, mChip.Read(3, 3));
    EXPECT_EQ(0x02u, mChip.Read(4, 1) & 0x0F) << "the ID's low nibble names the AD7193";
    EXPECT_EQ(0x00u, mChip.Read(5, 1));
    EXPECT_EQ(0x800000u, mChip.Read(6, 3));
    EXPECT_EQ(0x500000u, mChip.Read(7, 3) & 0xF0000F) << "factory full scale 0x5XXXX0";
    // A register read moves exactly its bytes: the next byte is a command again.
    const Bytes in = mChip.Frame({0x60, 0x00, 0x48, 0x00, 0x00, 0x00});
    EXPECT_EQ((Bytes{0x08, 0x00, 0x60}), Bytes(in.begin() + 3, in.end()));
}

TEST_F(Ad7193ModelTest, EveryAccessStartsWithAWriteToTheCommunicationsRegister)
{
    // GPOCON takes one byte, then the configuration three, in one frame; bytes with WEN
    // set (the line idling high) and writes of the communications register itself are
    // not accesses.
    mChip.Frame({0xFF, 0x28, 0x35, 0x00, 0x10, 0x01, 0x02, 0x08});
    EXPECT_EQ(0x35u, mChip.Read(5, 1));
    EXPECT_EQ(0x010208u, mChip.Read(2, 3));
    // The status, data and ID registers cannot be written.
    mChip.Write(0x20, 0x55, 1);
    EXPECT_EQ(0x02u, mChip.Read(4, 1) & 0x0F);
    // While nothing is read, DOUT shows the ready line: high, no result.
    EXPECT_EQ(Bytes(2, 0xFF), mChip.Frame({0x00, 0x00}));
}

TEST_F(Ad7193ModelTest, FortyConsecutiveOnesResetThePart)
{
    mChip.Write(kWriteMode, kIdle | 0x007);
    mChip.Write(kWriteGpocon, 0x33, 1);
    mChip.Frame({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}); // 39 ones, then a zero
    EXPECT_EQ(kIdle | 0x007u, mChip.Read(1, 3));
    mChip.Frame(Bytes(5, 0xFF));
    EXPECT_EQ(0x080060u, mChip.Read(1, 3));
    EXPECT_EQ(0x00u, mChip.Read(5, 1));
}

TEST_F(Ad7193ModelTest, ContinuousConversionCyclesThroughTheEnabledChannels)
{
    mChip.Write(kWriteConfig, kUnipolar | Channels({0, 1, 8}));
    mChip.Write(kWriteMode, kContinuous | 60); // 50 ms a result with three channels
    const uint8_t expected[] = {0, 1, 8, 0, 1, 8};
    for (uint8_t channel : expected)
    {
        const auto [status, code] = mChip.NextResult();
        EXPECT_EQ(channel, status) << "RDY low, channel " << int(channel);
        EXPECT_EQ(0x80, mChip.Status() & 0x80) << "reading the result sets RDY";
        if (channel == 0)
        {
            EXPECT_EQ(0x800000u, code) << "AIN1 - AIN2 = 1.25 V of 2.5 V";
        }
    }
    // Without the status appended the data register is three bytes.
    mChip.Write(kWriteMode, (kContinuous & ~0x100000u) | 60);
    ASSERT_TRUE(mChip.AwaitReady());
    const Bytes in = mChip.Frame({0x58, 0, 0, 0, 0});
    EXPECT_EQ(0xFF, in[4]) << "past the data the line shows RDY, high again";
}

TEST_F(Ad7193ModelTest, CodesFollowTheInputVoltageGainReferenceAndPolarity)
{
    struct Case
    {
        const char* what;
        uint32_t config;
        int channel;
        uint32_t code;
        bool error;
    };
    const Case cases[] = {
        {"unipolar half scale", kUnipolar, 0, 0x800000, false}, // AIN1 - AIN2: 1.25 V
        {"bipolar three quarters", 0, 0, 0xC00000, false},
        {"unipolar, gain 1", kUnipolar, 1, 0x051EB8, false},              // AIN3 - AIN4: 0.05 V
        {"unipolar, gain 8", kUnipolar | 3, 1, 0x28F5C3, false},          // 0.4 V of 2.5 V
        {"over the range", kUnipolar, 2, 0xFFFFFF, true},                 // AIN5 - AIN6: 3 V
        {"pseudo-differential", kUnipolar | kPseudo, 7, 0xB33333, false}, // AIN8 - AINCOM
        {"bipolar below zero", kPseudo, 1, 0x733333, false},              // AIN2 - AINCOM
        {"unipolar below zero", kUnipolar | kPseudo, 1, 0x000000, true},
        {"shorted input", 0, 9, 0x800000, false},
        {"temperature sensor, 25 degC", 0, 8, 0x800000 + 839292, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mChip.Write(kWriteConfig, c.config | Channels({c.channel}));
        mChip.Write(kWriteMode, kSingle | 1);
        const auto [status, code] = mChip.NextResult();
        EXPECT_EQ(c.channel, status & 0x0F);
        EXPECT_EQ(c.error, (status & 0x40) != 0);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(kIdle & 0xE00000, mChip.Read(1, 3) & 0xE00000)
            << "idle after a single conversion";
    }
}

TEST_F(Ad7193ModelTest, TheOutputDataRateFollowsTheFilterWordAndFilterMode)
{
    // fADC = 4.9152 MHz / (1024 x FS), times the filter order with zero latency or
    // chopping, times (order + average - 1) with averaging. FS 96 is 50 Hz.
    struct Case
    {
        const char* what;
        uint32_t mode;
        uint32_t config;
        double periodUs;
    };
    const Case cases[] = {
        {"sinc4", 96, Channels({0}), 20000},
        {"sinc3", 0x8000 | 96, Channels({0}), 20000},
        {"sinc4 chopped", 96, 0x800000 | Channels({0}), 80000},
        {"sinc3 chopped", 0x8000 | 96, 0x800000 | Channels({0}), 60000},
        {"zero latency", 0x0800 | 96, Channels({0}), 80000},
        {"sequencer", 96, Channels({0, 1}), 80000},
        {"sinc3 averaging 16", 0x38000 | 96, Channels({0}), 360000},
        {"sinc4 averaging 2", 0x10000 | 96, Channels({0}), 100000},
        {"FS 1023", 1023, Channels({0}), 213125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mBoardChip.Write(kWriteConfig, c.config, 3);
        mBoardChip.Write(kWriteMode, kIdle | c.mode, 3);
        EXPECT_NEAR(c.periodUs, BoardChip("period_us"), 0.01);
    }

    // The first sinc4 result of a channel waits for the filter to settle, four periods of
    // 20 ms.
    mChip.Write(kWriteConfig, kUnipolar | Channels({0}));
    mChip.Write(kWriteMode, kContinuous | 96);
    usleep(79999);
    EXPECT_EQ(0x80, mChip.Status() & 0x80);
    usleep(1);
    EXPECT_EQ(0x00, mChip.Status() & 0x80);
    // Then one every period.
    mChip.Read(3, 4);
    usleep(19999);
    EXPECT_EQ(0x80, mChip.Status() & 0x80);
    usleep(1);
    EXPECT_EQ(0x00, mChip.Status() & 0x80);
}

TEST_F(Ad7193ModelTest, SettingTheClockMovesNoConversionOn)
{
    // The program's clock set far behind or far ahead of where the chip's time stands: a
    // conversion under way still needs exactly its own time.
    const std::pair<int64_t, long> times[] = {{0, 0}, {315360000, 123456789}};
    for (const auto& [seconds, nanoseconds] : times)
    {
        SCOPED_TRACE(seconds);
        mChip.Write(kWriteConfig, kUnipolar | Channels({0}));
        mChip.Write(kWriteMode, kContinuous | 96); // the first result after 80 ms
        usleep(40000);
        ASSERT_EQ(0, OrvelSimClockSimulate(seconds, nanoseconds));
        EXPECT_EQ(0x80, mChip.Status() & 0x80);
        usleep(39999);
        EXPECT_EQ(0x80, mChip.Status() & 0x80);
        usleep(1);
        EXPECT_EQ(0x00, mChip.Status() & 0x80);
    }
}

TEST_F(Ad7193ModelTest, CalibrationsKeepRdyHighThenLeaveThePartIdle)
{
    mChip.Write(kWriteConfig, kUnipolar | Channels({0}));
    mChip.Write(kWriteMode, kIdle | 1);
    mChip.Write(kWriteOffset, 0x123456);
    mChip.Write(kWriteFullScale, 0x654321);
    EXPECT_EQ(0x123456u, mChip.Read(6, 3)) << "the coefficients take writes while idle";

    mChip.Write(kWriteMode, kZeroScale | 96); // two cycles of 20 ms
    EXPECT_EQ(0x80, mChip.Status() & 0x80);
    mChip.Write(kWriteOffset, 0x111111);
    EXPECT_EQ(0x123456u, mChip.Read(6, 3)) << "but not while calibrating";
    usleep(39999);
    EXPECT_EQ(0x80, mChip.Status() & 0x80);
    usleep(1);
    EXPECT_EQ(0x00, mChip.Status() & 0x80);
    EXPECT_EQ(kIdle | 96, mChip.Read(1, 3));
    EXPECT_EQ(0x800000u, mChip.Read(6, 3)) << "an ideal part has no offset";

    // Full scale: two cycles at gain 1, four above; gain 128 cannot be trimmed inside.
    const std::pair<uint32_t, useconds_t> gains[] = {{0, 40000}, {3, 80000}, {7, 80000}};
    for (const auto& [gain, durationUs] : gains)
    {
        SCOPED_TRACE(gain);
        mChip.Write(kWriteFullScale, 0x654321);
        mChip.Write(kWriteConfig, kUnipolar | Channels({0}) | gain);
        mChip.Write(kWriteMode, kFullScale | 96);
        usleep(durationUs - 1);
        EXPECT_EQ(0x80, mChip.Status() & 0x80);
        usleep(1);
        EXPECT_EQ(0x00, mChip.Status() & 0x80);
        EXPECT_EQ(gain == 7 ? 0x654321u : 0x500000u,
                  mChip.Read(7, 3) & (gain == 7 ? ~0u : 0xF0000Fu));
    }
}

TEST_F(Ad7193ModelTest, GeneralPurposeOutputsDriveOnlyWhenEnabled)
{
    struct Case
    {
        uint8_t gpocon;
        int excited; // inputs of the PROBE4 switched to RTD, bit per input
    };
    const Case cases[] = {{0x0F, 0x0}, {0x1F, 0x3}, {0x2F, 0xC}, {0x35, 0x5}, {0x30, 0x0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.gpocon));
        mBoardChip.Write(kWriteGpocon, c.gpocon, 1);
        int excited = 0;
        for (int input = 0; input < 4; ++input)
        {
            excited |= static_cast<int>(BoardValue(
                           1, 33, ("input." + std::to_string(input) + ".excited").c_str()))
                       << input;
        }
        EXPECT_EQ(c.excited, excited);
    }
}

TEST_F(Ad7193ModelTest, ItAnswersInAnySpiModeAndRecordsTheOneUsed)
{
    for (uint8_t mode : {uint8_t{3}, uint8_t{0}})
    {
        SCOPED_TRACE(int(mode));
        const Bytes in = mBoardChip.Frame({0x48, 0, 0, 0}, mode);
        EXPECT_EQ((Bytes{0x08, 0x00, 0x60}), Bytes(in.begin() + 1, in.end()));
        EXPECT_EQ(mode, BoardChip("spi_mode"));
    }
}
} // namespace
