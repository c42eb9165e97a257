// The DAC80508 model against the chip's data sheet: the 24-bit frame, the register map
// and its power-on values, reads answered in the following frame, synchronous and
// asynchronous updates, broadcast, gain and reference divider. The registers are reached
// over SPI as a program reaches them; the output side is read through the LOOP-OUT8 board
// that carries the chip.
#include "RawDevices.hpp"
#include "SimTest.hpp"

#include <cerrno>
#include <linux/spi/spidev.h>
#include <string>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x23;
const char* const kNode = "/dev/spidev1.4";

enum Register : uint8_t
{
    kNop = 0x0,
    kDeviceId = 0x1,
    kSync = 0x2,
    kConfig = 0x3,
    kGain = 0x4,
    kTrigger = 0x5,
    kBroadcast = 0x6,
    kStatus = 0x7,
    kDac0 = 0x8
};

Bytes WriteFrame(uint8_t reg, uint16_t data)
{
    return Bytes{reg, static_cast<uint8_t>(data >> 8), static_cast<uint8_t>(data)};
}

class Dac80508ModelTest : public SimTest
{
  protected:
    void SetUp() override { Start(pi4Scenario(loopOutJson("LOOP-OUT8", kAddress))); }

    // A board whose converter is of the given variant.
    void StartVariant(const char* variant)
    {
        Start(pi4Scenario(boardJson("LOOP-OUT8", kAddress, 1,
                                    R"("chips": {"dac_lo": {"bus": 1, "cs": 4, "variant": ")" +
                                        std::string(variant) + R"("}})")));
    }

    static Bytes Frame(const Bytes& out, uint8_t mode = SPI_MODE_0)
    {
        return SpiExchange(kNode, out, mode);
    }

    static void Write(uint8_t reg, uint16_t data) { Frame(WriteFrame(reg, data)); }

    // A read command, then the frame that clocks the register out (a NOP).
    static Bytes ReadBack(uint8_t reg)
    {
        EXPECT_EQ(Bytes(3, 0x00), Frame({static_cast<uint8_t>(0x80 | reg), 0, 0}));
        return Frame(WriteFrame(kNop, 0));
    }

    static uint16_t Read(uint8_t reg)
    {
        const Bytes answer = ReadBack(reg);
        EXPECT_EQ(0x80 | reg, answer.at(0)) << "the read command echoed";
        return static_cast<uint16_t>(answer.at(1) << 8 | answer.at(2));
    }

    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }

    static double Volts(int output) { return Value("output." + std::to_string(output) + ".volts"); }
    static double Code(int output) { return Value("output." + std::to_string(output) + ".code"); }
};

TEST_F(Dac80508ModelTest, RegistersHoldTheirPowerOnValuesOnEitherVariant)
{
    struct Expected
    {
        uint8_t reg;
        uint16_t z;
        uint16_t m;
    };
    // The "M" part resets its outputs to mid-scale with its buffers at gain 2.
    const Expected registers[] = {
        {kNop, 0x0000, 0x0000},       {kDeviceId, 0x0816, 0x0896}, {kSync, 0xFF00, 0xFF00},
        {kConfig, 0x0000, 0x0000},    {kGain, 0x0000, 0x00FF},     {kTrigger, 0x0000, 0x0000},
        {kBroadcast, 0x0000, 0x0000}, {kStatus, 0x0000, 0x0000},   {kDac0, 0x0000, 0x8000},
        {kDac0 + 7, 0x0000, 0x8000},
    };
    for (const char* variant : {"Z", "M"})
    {
        SCOPED_TRACE(variant);
        StartVariant(variant);
        const bool mid = std::string(variant) == "M";
        for (const Expected& r : registers)
        {
            SCOPED_TRACE(testing::Message() << "register " << int(r.reg));
            EXPECT_EQ(mid ? r.m : r.z, Read(r.reg));
        }
        EXPECT_EQ(mid ? 2.5 : 0.0, Volts(0)) << "mid-scale at gain 2 is the reference";
    }
    const std::string unknown = pi4Scenario(
        boardJson("LOOP-OUT8", kAddress, 1, R"("chips": {"dac_lo": {"variant": "Q"}})"));
    EXPECT_NE(0, OrvelSimStart(unknown.c_str())) << "no such variant";
}

TEST_F(Dac80508ModelTest, OnlyComplete24BitFramesAreTaken)
{
    Frame({kDac0, 0x12}); // two bytes: too few clock edges
    EXPECT_EQ(0, Read(kDac0));
    EXPECT_EQ(2, Value("dac.0.frames")) << "the read and its NOP, not the short frame";
    // Of a longer frame only the last 24 bits stay in the shift register.
    Frame({0xAA, 0xBB, kDac0 + 1, 0x12, 0x34});
    EXPECT_EQ(0x1234, Read(kDac0 + 1));
    EXPECT_EQ(0, Read(kDac0)) << "the leading bytes were not a frame of their own";
    // Read-only and reserved bits keep what the chip holds.
    Write(kDeviceId, 0x1234);
    Write(kStatus, 0xFFFF);
    Write(kConfig, 0xC000);
    Write(kGain, 0xFE00);
    EXPECT_EQ(0x0816, Read(kDeviceId));
    EXPECT_EQ(0, Read(kStatus));
    EXPECT_EQ(0, Read(kConfig));
    EXPECT_EQ(0, Read(kGain));
}

TEST_F(Dac80508ModelTest, AReadAnswersInTheFollowingFrameOnly)
{
    Write(kDac0 + 3, 0xBEEF);
    EXPECT_EQ((Bytes{0x8B, 0xBE, 0xEF}), ReadBack(kDac0 + 3));
    EXPECT_EQ(Bytes(3, 0x00), Frame(WriteFrame(kNop, 0))) << "one answer per read";
    // A read command answered by another read command: each frame carries the one before.
    Frame({0x80 | kSync, 0, 0});
    EXPECT_EQ((Bytes{0x80 | kSync, 0xFF, 0x00}), Frame({0x80 | kDeviceId, 0, 0}));
    EXPECT_EQ((Bytes{0x80 | kDeviceId, 0x08, 0x16}), Frame(WriteFrame(kNop, 0)));
    EXPECT_EQ(0xBEEF, Code(3)) << "read commands write nothing";
}

TEST_F(Dac80508ModelTest, AsynchronousOutputsFollowEachWriteSynchronousOnesWaitForLdac)
{
    Write(kDac0 + 2, 0x1111);
    EXPECT_EQ(0x1111, Code(2)) << "power-on: every output asynchronous";
    Write(kSync, 0xFF05); // outputs 0 and 2 synchronous
    Write(kDac0, 0x4000);
    Write(kDac0 + 1, 0x5000);
    Write(kDac0 + 2, 0x6000);
    EXPECT_EQ(0, Code(0));
    EXPECT_EQ(0x5000, Code(1));
    EXPECT_EQ(0x1111, Code(2));
    EXPECT_EQ(0x4000, Value("output.0.register")) << "the buffer holds the write";
    EXPECT_EQ(0x4000, Read(kDac0)) << "and a read returns the buffer";
    Write(kTrigger, 0x0010); // LDAC
    EXPECT_EQ(0x4000, Code(0));
    EXPECT_EQ(0x6000, Code(2));
    EXPECT_EQ(0x5000, Code(1));
    EXPECT_EQ(0, Read(kTrigger)) << "the trigger register is write-only";
}

TEST_F(Dac80508ModelTest, BroadcastSetsTheOutputsEnabledForIt)
{
    Write(kBroadcast, 0x2000);
    for (int output = 0; output < 8; ++output)
    {
        EXPECT_EQ(0x2000, Code(output)) << "power-on: broadcast reaches every output";
    }
    Write(kSync, 0x0501); // broadcast to outputs 0 and 2; output 0 synchronous
    Write(kBroadcast, 0x7000);
    EXPECT_EQ(0x7000, Read(kBroadcast));
    EXPECT_EQ(0x2000, Code(0)) << "synchronous: buffered until LDAC";
    EXPECT_EQ(0x7000, Value("output.0.register"));
    EXPECT_EQ(0x2000, Code(1));
    EXPECT_EQ(0x7000, Code(2));
    Write(kTrigger, 0x0010);
    EXPECT_EQ(0x7000, Code(0));
}

TEST_F(Dac80508ModelTest, GainReferenceDividerAndPowerDownShapeTheOutputVoltage)
{
    Write(kDac0, 0x8000);
    Write(kDac0 + 1, 0xFFFF);
    EXPECT_EQ(1.25, Volts(0)) << "half the 2.5 V reference";
    EXPECT_EQ(0xFFFF / 65536.0 * 2.5, Volts(1));
    struct Case
    {
        uint16_t gain;
        uint16_t config;
        double output0;
        double output1;
    };
    const Case cases[] = {
        {0x0001, 0x0000, 2.5, 0xFFFF / 65536.0 * 2.5},   // gain 2 on output 0 only
        {0x0101, 0x0000, 1.25, 0xFFFF / 65536.0 * 1.25}, // the reference halved
        {0x0003, 0x0002, 2.5, 0.0},                      // output 1 powered down
        {0x0003, 0x0100, 0.0, 0.0},                      // the reference powered down
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "gain 0x" << std::hex << c.gain << ", config 0x" << c.config);
        Write(kGain, c.gain);
        Write(kConfig, c.config);
        EXPECT_EQ(c.gain, Read(kGain));
        EXPECT_EQ(c.config, Read(kConfig));
        EXPECT_DOUBLE_EQ(c.output0, Volts(0));
        EXPECT_DOUBLE_EQ(c.output1, Volts(1));
    }
}

TEST_F(Dac80508ModelTest, TheSoftResetCodeRestoresThePowerOnState)
{
    Write(kSync, 0x00FF);
    Write(kGain, 0x01FF);
    Write(kDac0 + 5, 0x1234);
    Write(kTrigger, 0x0005); // not the reset code
    EXPECT_EQ(0x01FF, Read(kGain));
    Write(kTrigger, 0x001A); // reset, with LDAC: the reset wins
    EXPECT_EQ(0xFF00, Read(kSync));
    EXPECT_EQ(0, Read(kGain));
    EXPECT_EQ(0, Read(kDac0 + 5));
    EXPECT_EQ(0, Code(5));
}

TEST_F(Dac80508ModelTest, CrcFramesAreFourBytesAndADisabledSdoFloats)
{
    Write(kConfig, 0x0800); // CRC-EN
    Write(kDac0, 0x1234);   // 24 bits: too short now
    Frame({kDac0 + 1, 0x56, 0x78, 0x00});
    EXPECT_EQ(0, Code(0));
    EXPECT_EQ(0x5678, Code(1));
    Frame({kConfig, 0x02, 0x00, 0x00}); // CRC off, DSDO: SDO always tri-stated
    Frame({0x80 | (kDac0 + 1), 0, 0});
    EXPECT_EQ(Bytes(3, 0xFF), Frame(WriteFrame(kNop, 0)));
    Write(kConfig, 0x1000); // the pin becomes the alarm output, which is idle
    Frame({0x80 | (kDac0 + 1), 0, 0});
    EXPECT_EQ(Bytes(3, 0xFF), Frame(WriteFrame(kNop, 0)));
}

TEST_F(Dac80508ModelTest, EachFramesSpiModeIsRecordedAndAnsweredInAny)
{
    // The chip samples on falling edges (mode 1); the boards drive it in mode 0.
    Write(kDac0, 0x0101);
    EXPECT_EQ(SPI_MODE_0, Value("dac.0.mode"));
    Frame(WriteFrame(kDac0, 0x0202), SPI_MODE_1);
    EXPECT_EQ(SPI_MODE_1, Value("dac.0.mode"));
    EXPECT_EQ(0x0202, Code(0));
    Frame({0x80 | kDac0, 0, 0}, SPI_MODE_3);
    EXPECT_EQ((Bytes{0x80 | kDac0, 0x02, 0x02}), Frame(WriteFrame(kNop, 0), SPI_MODE_2));
    EXPECT_EQ(SPI_MODE_2, Value("dac.0.mode"));
}

TEST_F(Dac80508ModelTest, StandsAloneOnABusAsAScenarioChip)
{
    Start(pi4Scenario("", R"("spi": {"chips": [{"model": "dac80508", "variant": "M",
                                                 "bus": 0, "cs": 1}]})"));
    SpiExchange("/dev/spidev0.1", {0x80 | kDeviceId, 0, 0});
    EXPECT_EQ((Bytes{0x81, 0x08, 0x96}), SpiExchange("/dev/spidev0.1", WriteFrame(kNop, 0)));
}
} // namespace
