// Expander register access against the LOGIC16-24V board's two expanders on
// /dev/spidev0.2: the frames on the wire for every data length, how the received bytes
// make the value, the lengths refused before anything is sent, and the SPI layer's
// results passed on unchanged.
#include "DigitalPowerBoards.hpp"
#include "SimTest.hpp"

#include "OrvelDigitalIo.h"
#include "OrvelSpi.h"

#include <cerrno>
#include <climits>

using namespace orveltest;

namespace
{
const char* const kNode = "/dev/spidev0.2";
constexpr uint_t kIocon = 0x0A;
constexpr uint_t kOlatA = 0x14;

class DigitalIoTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(logic16Json(0x24)));
        ASSERT_EQ(0, OrvelSpiConstruct(&mSpi, ORVEL_SPI_BUS_0, 0, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mSpi, 2, 10000000, 0));
        // Address pins on, so that the two expanders answer apart.
        ASSERT_EQ(3, OrvelDigitalIoSpiWrite(&mSpi, 0, kIocon, 0x08, 1));
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        OrvelSpiDestroy(&mSpi);
        SimTest::TearDown();
    }

    OrvelSpiCtrl_t mSpi{};
};

TEST_F(DigitalIoTest, AWriteSendsOpcodeRegisterAndTheValuesLowBytes)
{
    for (int length = 0; length <= 4; ++length)
    {
        SCOPED_TRACE(length);
        OrvelSimLogClear();
        // Only bit 0 of the device address is a hardware address bit of the opcode.
        EXPECT_EQ(length + 2, OrvelDigitalIoSpiWrite(&mSpi, 3, kOlatA, 0x44332211u, length));
        Bytes expected{0x42, 0x14, 0x11, 0x22, 0x33, 0x44};
        expected.resize(static_cast<size_t>(length) + 2);
        std::vector<Logged> frames = Transfers(kNode);
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(expected, frames[0].out);
    }
    EXPECT_EQ(3, OrvelDigitalIoSpiWrite(&mSpi, 2, kOlatA, 0x99, 1));
    EXPECT_EQ((Bytes{0x40, 0x14, 0x99}), Transfers(kNode).back().out);
    EXPECT_EQ(0x99, BoardBytes(1, 0x24, "expander.0").at(kOlatA));
    EXPECT_EQ(0x11, BoardBytes(1, 0x24, "expander.1").at(kOlatA));
    EXPECT_EQ(0x22, BoardBytes(1, 0x24, "expander.1").at(kOlatA + 1));
}

TEST_F(DigitalIoTest, AReadMakesTheValueFromTheDataBytesLowFirst)
{
    ASSERT_EQ(4, OrvelDigitalIoSpiWrite(&mSpi, 1, kOlatA, 0xA55A, 2));
    // After OLATB the register pointer wraps to IODIRA and IODIRB (all inputs).
    const uint32_t expected[] = {0x5A, 0xA55A, 0xFFA55A, 0xFFFFA55A};
    for (int length = 1; length <= 4; ++length)
    {
        SCOPED_TRACE(length);
        OrvelSimLogClear();
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(length + 2, OrvelDigitalIoSpiRead(&mSpi, 1, kOlatA, &value, length));
        EXPECT_EQ(expected[length - 1], value);
        Bytes sent{0x43, 0x14, 0, 0, 0, 0};
        sent.resize(static_cast<size_t>(length) + 2);
        EXPECT_EQ(sent, Transfers(kNode).at(0).out);
    }
    uint32_t untouched = 0xDEADBEEF;
    EXPECT_EQ(2, OrvelDigitalIoSpiRead(&mSpi, 1, kOlatA, &untouched, 0));
    EXPECT_EQ(0xDEADBEEFu, untouched) << "no data byte, no value";
}

// A length beyond the six-byte frame would write past it, and a negative one would turn
// into a transfer of gigabytes: both are refused before anything is sent.
TEST_F(DigitalIoTest, LengthsOutsideZeroToFourAreRefusedWithoutTraffic)
{
    for (int length : {-1, 5, 6, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(length);
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(-EINVAL, OrvelDigitalIoSpiWrite(&mSpi, 0, kOlatA, 0, length));
        EXPECT_EQ(-EINVAL, OrvelDigitalIoSpiRead(&mSpi, 0, kOlatA, &value, length));
        EXPECT_EQ(0xDEADBEEFu, value);
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(DigitalIoTest, TheSpiLayersResultIsPassedOnUnchanged)
{
    uint32_t value = 0xDEADBEEF;
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(-EIO, OrvelDigitalIoSpiRead(&mSpi, 0, kOlatA, &value, 2));
    EXPECT_EQ(0u, value) << "written whatever the transfer gave";
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 1);
    EXPECT_EQ(1, OrvelDigitalIoSpiWrite(&mSpi, 0, kOlatA, 0, 1)) << "a short count, as it came";
    EXPECT_EQ(-EINVAL, OrvelDigitalIoSpiWrite(nullptr, 0, kOlatA, 0, 1));
    ASSERT_EQ(0, OrvelSpiClose(&mSpi));
    EXPECT_EQ(-EINVAL, OrvelDigitalIoSpiRead(&mSpi, 0, kOlatA, &value, 1));
}
} // namespace
