// The LOGIC16-24V board model: two expanders on one chip select, told apart by their
// address pins once enabled; 24 V inputs on port A and outputs on port B; the expanders'
// INT outputs joined on the board's IRQ line to GPIO 25.
#include "DigitalPowerBoards.hpp"
#include "RawDevices.hpp"
#include "SimTest.hpp"

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x24;
constexpr int kIrqPin = 25;
const char* const kNode = "/dev/spidev0.2";

constexpr uint8_t kIodirB = 0x01;
constexpr uint8_t kGpintenA = 0x04;
constexpr uint8_t kIocon = 0x0A;
constexpr uint8_t kGpioA = 0x12;
constexpr uint8_t kOlatB = 0x15;

constexpr uint8_t kHaen = 0x08;
constexpr uint8_t kMirror = 0x40;
constexpr uint8_t kOdr = 0x04;
constexpr uint8_t kIntpol = 0x02;

class Logic16_24VModelTest : public SimTest
{
  protected:
    void SetUp() override { Start(pi4Scenario(logic16Json(kAddress))); }

    static void Write(int expander, uint8_t reg, uint8_t value)
    {
        SpiExchange(kNode, {static_cast<uint8_t>(0x40 | expander << 1), reg, value});
    }

    static uint8_t Read(int expander, uint8_t reg)
    {
        return SpiExchange(kNode, {static_cast<uint8_t>(0x41 | expander << 1), reg, 0}).at(2);
    }

    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }

    static void SetValue(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, name.c_str(), value)) << name;
    }

    // Both expanders' address pins enabled: one write to address 0, which both take.
    static void EnableAddressPins() { Write(0, kIocon, kHaen); }
};

TEST_F(Logic16_24VModelTest, BothExpandersAnswerAddressZeroUntilTheirPinsAreEnabled)
{
    EXPECT_EQ(0x5A & 0x3C, Read(0, kGpioA)) << "both drive MISO: the line carries the AND";
    EXPECT_EQ(0xFF, Read(1, kGpioA)) << "address 1 is not yet in use";
    EnableAddressPins();
    EXPECT_EQ(0x5A, Read(0, kGpioA));
    EXPECT_EQ(0x3C, Read(1, kGpioA));
    EXPECT_EQ(kHaen, BoardBytes(1, kAddress, "expander.0").at(kIocon));
    EXPECT_EQ(kHaen, BoardBytes(1, kAddress, "expander.1").at(kIocon));

    OrvelSimBoardPowerCycle(1, kAddress);
    EXPECT_EQ(0xFF, Read(1, kGpioA)) << "a power cycle resets both";
    EXPECT_EQ(0xFF, BoardBytes(1, kAddress, "expander.1").at(kIodirB));
}

TEST_F(Logic16_24VModelTest, AnInputReadsHighFromElevenVolts)
{
    EnableAddressPins();
    const std::pair<double, int> levels[] = {{10.9, 0}, {11.0, 1}, {24.0, 1}, {-3.0, 0}};
    for (const auto& [volts, level] : levels)
    {
        SCOPED_TRACE(volts);
        SetValue("input.2.volts", volts);
        SetValue("input.12.volts", volts);
        EXPECT_EQ(level, Value("input.2.level"));
        EXPECT_EQ(level, (Read(0, kGpioA) >> 2) & 1);
        EXPECT_EQ(level, (Read(1, kGpioA) >> 4) & 1);
    }
    SetValue("inputs", 0x8001);
    EXPECT_EQ(0x01, Read(0, kGpioA));
    EXPECT_EQ(0x80, Read(1, kGpioA));
    EXPECT_EQ(24.0, Value("input.15.volts"));
    EXPECT_EQ(0x8001, Value("inputs"));
}

TEST_F(Logic16_24VModelTest, AnOutputSwitchesOnlyFromAPinSetAsOutput)
{
    EnableAddressPins();
    Write(0, kOlatB, 0x81);
    EXPECT_EQ(0, Value("outputs")) << "port B is still all inputs";
    Write(0, kIodirB, 0x00);
    Write(1, kOlatB, 0x06);
    Write(1, kIodirB, 0xFD); // only channel 9 drives
    EXPECT_EQ(0x0281, Value("outputs"));
    EXPECT_EQ(1, Value("output.7.level"));
    EXPECT_EQ(24.0, Value("output.9.volts"));
    EXPECT_EQ(0.0, Value("output.10.volts"));
}

TEST_F(Logic16_24VModelTest, TheIrqLineIsLowWhileAnInterruptIsPending)
{
    EnableAddressPins();
    EXPECT_EQ(1, Level(kIrqPin));
    Write(1, kGpintenA, 0x01); // channel 8
    SetValue("input.8.level", 1);
    EXPECT_EQ(0, Level(kIrqPin));
    EXPECT_EQ(0, Value("irq"));
    SetValue("input.8.level", 0);
    EXPECT_EQ(0, Level(kIrqPin)) << "held until read";
    EXPECT_EQ(0x3C, Read(1, kGpioA)) << "reading GPIO clears it";
    EXPECT_EQ(1, Level(kIrqPin));
}

// Expander 1's INT outputs while its port A has an interrupt pending, for each IOCON
// output setting (INTB, of the quiet port B, shows the inactive state), and the IRQ line
// that joins them with expander 0's push-pull active-low outputs, all inactive.
TEST_F(Logic16_24VModelTest, IntOutputsFollowMirrorOpenDrainAndPolarity)
{
    struct Case
    {
        const char* what;
        uint8_t iocon;
        int inta, intb; // 1 or 0 driven, -1 released
        int line;
    };
    const Case cases[] = {
        {"push-pull, active low", kHaen, 0, 1, 0},
        {"mirrored", kHaen | kMirror, 0, 0, 0},
        {"open drain", kHaen | kOdr, 0, -1, 0},
        {"open drain overrides the polarity", kHaen | kOdr | kIntpol, 0, -1, 0},
        {"push-pull, active high", kHaen | kIntpol, 1, 0, 0},
    };
    EnableAddressPins();
    Write(1, kGpintenA, 0x01);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write(1, kIocon, c.iocon);
        SetValue("input.8.level", Value("input.8.level") == 0 ? 1 : 0);
        EXPECT_EQ(c.inta, Value("expander.1.inta"));
        EXPECT_EQ(c.intb, Value("expander.1.intb"));
        EXPECT_EQ(c.line, Level(kIrqPin));
        Read(1, kGpioA);
    }
    Write(1, kIocon, kHaen | kOdr);
    EXPECT_EQ(-1, Value("expander.1.inta"));
    EXPECT_EQ(1, Level(kIrqPin)) << "released: the pull-up holds the line high";
    Write(1, kIocon, kHaen | kIntpol);
    EXPECT_EQ(0, Level(kIrqPin)) << "an inactive active-high output pulls it low";
}
} // namespace
