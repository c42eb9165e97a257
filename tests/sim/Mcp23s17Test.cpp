// The MCP23S17 port expander model against its data sheet, as a stand-alone chip on
// /dev/spidev0.0 with hardware address pins A2..A0 = 0b010: the opcode and its address
// bits, the BANK = 0 and BANK = 1 maps with their power-on values, sequential and byte
// mode, port levels, pull-ups and polarity, and interrupt-on-change as INTF and INTCAP
// show it. Nothing drives the chip's pins here, so its pull-ups set their levels. (Two
// expanders on one chip select, and the INT outputs on a Pi pin, are tested with the
// LOGIC16-24V board, which wires them so.)
#include "RawDevices.hpp"
#include "SimTest.hpp"

using namespace orveltest;

namespace
{
const char* const kNode = "/dev/spidev0.0";
constexpr int kPins = 2; // the chip's hardware address

// Registers, BANK = 0.
constexpr uint8_t kIodirA = 0x00;
constexpr uint8_t kIpolA = 0x02;
constexpr uint8_t kGpintenA = 0x04;
constexpr uint8_t kDefvalA = 0x06;
constexpr uint8_t kIntconA = 0x08;
constexpr uint8_t kIocon = 0x0A;
constexpr uint8_t kGppuA = 0x0C;
constexpr uint8_t kIntfA = 0x0E;
constexpr uint8_t kIntcapA = 0x10;
constexpr uint8_t kGpioA = 0x12;
constexpr uint8_t kOlatA = 0x14;

constexpr uint8_t kHaen = 0x08;
constexpr uint8_t kSeqop = 0x20;
constexpr uint8_t kBank = 0x80;

class Mcp23s17Test : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(R"({"pi": {"revision": "c03111"}, "spi": {"chips": [
                   {"model": "mcp23s17", "hardware_address": 2, "bus": 0, "cs": 0}]}})");
    }

    // The bytes clocked in while writing `data` from `reg` on to opcode address `address`.
    static Bytes Write(int address, uint8_t reg, const Bytes& data)
    {
        Bytes frame{static_cast<uint8_t>(0x40 | address << 1), reg};
        frame.insert(frame.end(), data.begin(), data.end());
        return SpiExchange(kNode, frame);
    }

    // The `count` data bytes of a read from `reg` on.
    static Bytes Read(int address, uint8_t reg, size_t count)
    {
        Bytes frame{static_cast<uint8_t>(0x41 | address << 1), reg};
        frame.resize(2 + count, 0);
        const Bytes in = SpiExchange(kNode, frame);
        EXPECT_EQ(0xFF, in[0]) << "nothing driven during the opcode";
        EXPECT_EQ(0xFF, in[1]) << "nor during the register address";
        return Bytes(in.begin() + 2, in.end());
    }

    static uint8_t Reg(uint8_t reg) { return Read(kPins, reg, 1).at(0); }
    static void Set(uint8_t reg, uint8_t value) { Write(kPins, reg, {value}); }

    // Address pins enabled (written to address 0, which answers until then).
    static void EnableAddressPins(uint8_t otherBits = 0)
    {
        Write(0, kIocon, {static_cast<uint8_t>(kHaen | otherBits)});
    }
};

TEST_F(Mcp23s17Test, PowerOnMapAnswersAddressZeroUntilAddressPinsAreEnabled)
{
    // Power-on: IODIRA and IODIRB all inputs, everything else 0, in one sequential read.
    Bytes expected(22, 0x00);
    expected[0] = expected[1] = 0xFF;
    EXPECT_EQ(expected, Read(0, 0x00, 22));
    EXPECT_EQ(Bytes(4, 0xFF), Write(0, kOlatA, {0x12, 0x34})) << "a write drives nothing";
    EXPECT_EQ(Bytes(1, 0xFF), Read(kPins, kOlatA, 1)) << "its own address is not yet in use";
    EXPECT_EQ(Bytes(3, 0xFF), SpiExchange(kNode, {0x21, kOlatA, 0})) << "not an opcode";

    EnableAddressPins();
    EXPECT_EQ(Bytes(1, 0xFF), Read(0, kOlatA, 1)) << "address 0 no longer answers";
    EXPECT_EQ((Bytes{0x12, 0x34}), Read(kPins, kOlatA, 2));
    for (int other : {0, 1, 3, 6})
    {
        Write(other, kOlatA, {0x00});
    }
    EXPECT_EQ(0x12, Reg(kOlatA)) << "writes to other addresses are not taken";
}

TEST_F(Mcp23s17Test, IoconSitsAtBothAddressesAndItsBitZeroReadsZero)
{
    Write(0, kIocon + 1, {0x7F});
    EXPECT_EQ((Bytes{0x7E}), Read(kPins, kIocon, 1));
    EXPECT_EQ((Bytes{0x7E}), Read(kPins, kIocon + 1, 1));
}

TEST_F(Mcp23s17Test, SequentialModeWalksOnAndWrapsByteModeStaysOnTheTwins)
{
    EnableAddressPins();
    Write(kPins, kIpolA, {0x01, 0x02, 0x03});
    EXPECT_EQ(0x01, Reg(kIpolA));
    EXPECT_EQ(0x02, Reg(kIpolA + 1));
    EXPECT_EQ(0x03, Reg(kGpintenA));
    Write(kPins, kOlatA, {0x44, 0x55});
    EXPECT_EQ((Bytes{0x44, 0x55, 0xFF, 0xFF, 0x01}), Read(kPins, kOlatA, 5))
        << "from OLATB on to IODIRA";

    Set(kIocon, kHaen | kSeqop);
    Write(kPins, kGppuA, {0x11, 0x22, 0x33});
    EXPECT_EQ((Bytes{0x33, 0x22, 0x33, 0x22}), Read(kPins, kGppuA, 4));
}

TEST_F(Mcp23s17Test, BankOneSeparatesThePortsRegisters)
{
    EnableAddressPins(kBank);
    EXPECT_EQ(0x88, Reg(0x05)) << "IOCON of port A";
    EXPECT_EQ(0x88, Reg(0x15)) << "and of port B";
    EXPECT_EQ(0xFF, Reg(0x10)) << "IODIRB";
    Set(0x1A, 0x5A); // OLATB
    Set(0x01, 0x0F); // IPOLA
    EXPECT_EQ(0x5A, Reg(0x1A));
    EXPECT_EQ((Bytes{0x0F, 0x00}), Read(kPins, 0x01, 2)) << "IPOLA, then GPINTENA";
    EXPECT_EQ(0x00, Reg(0x0B)) << "no register between the banks";

    Set(0x05, kHaen); // back to the interleaved map
    EXPECT_EQ(0x5A, Reg(kOlatA + 1));
    EXPECT_EQ(0x0F, Reg(kIpolA));
}

TEST_F(Mcp23s17Test, OutputsCarryTheLatchAndInputsThePullUpsAndPolarity)
{
    EnableAddressPins();
    Set(kIodirA, 0x0F); // pins 4 to 7 outputs
    Set(kOlatA, 0xA5);
    EXPECT_EQ(0xA0, Reg(kGpioA)) << "outputs from the latch, unpulled inputs low";
    Set(kGppuA, 0x03);
    EXPECT_EQ(0xA3, Reg(kGpioA));
    Set(kIpolA, 0xFF);
    EXPECT_EQ(0xAC, Reg(kGpioA)) << "only the inputs are inverted";

    Set(kGpioA, 0x50);
    EXPECT_EQ(0x50, Reg(kOlatA)) << "writing GPIO writes the latch";
    EXPECT_EQ(0x5C, Reg(kGpioA));
    Set(kIntfA, 0xFF);
    Set(kIntcapA, 0xFF);
    EXPECT_EQ(0x00, Reg(kIntfA)) << "read only";
    EXPECT_EQ(0x00, Reg(kIntcapA)) << "read only";
}

// Pin 0 rises as its pull-up is switched on: an interrupt on change, held with its flag
// and capture until GPIO or INTCAP is read, whatever the pin does meanwhile.
TEST_F(Mcp23s17Test, AChangeIsCapturedAndHeldUntilGpioOrIntcapIsRead)
{
    EnableAddressPins();
    Set(kGpintenA, 0x01);
    Set(kGppuA, 0x02); // pin 1 changes, but its interrupt is not enabled
    EXPECT_EQ(0x00, Reg(kIntfA));
    Set(kGppuA, 0x03);
    EXPECT_EQ(0x01, Reg(kIntfA));
    EXPECT_EQ(0x03, Reg(kIntcapA)) << "the port as it was; this read clears it";
    EXPECT_EQ(0x00, Reg(kIntfA));

    Set(kGppuA, 0x02); // pin 0 falls: a new interrupt
    Set(kGppuA, 0x03); // and rises again while it is pending
    EXPECT_EQ(0x01, Reg(kIntfA));
    EXPECT_EQ(0x03, Reg(kGpioA)) << "GPIO reads the pins now, and clears the interrupt";
    EXPECT_EQ(0x00, Reg(kIntfA)) << "the pin is where it was compared last: no new change";
    EXPECT_EQ(0x02, Reg(kIntcapA)) << "the capture of the fall, kept";

    Set(kIodirA, 0xFE); // an output cannot interrupt
    Set(kOlatA, 0x01);
    Set(kOlatA, 0x00);
    EXPECT_EQ(0x00, Reg(kIntfA));
}

TEST_F(Mcp23s17Test, ComparedWithDefvalTheInterruptReturnsWhileThePinDiffers)
{
    EnableAddressPins();
    Set(kDefvalA, 0x00);
    Set(kIntconA, 0x02);
    Set(kGpintenA, 0x02);
    Set(kGppuA, 0x02); // pin 1 high, against its default low
    EXPECT_EQ(0x02, Reg(kIntfA));
    EXPECT_EQ(0x02, Reg(kGpioA));
    EXPECT_EQ(0x02, Reg(kIntfA)) << "cleared, and raised again at once";
    Set(kDefvalA, 0x02);
    EXPECT_EQ(0x02, Reg(kIntfA)) << "pending until read";
    Reg(kIntcapA);
    EXPECT_EQ(0x00, Reg(kIntfA));
}
} // namespace
