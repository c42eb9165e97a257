// The I2C, CAN and serial interface objects against the simulated Pi: what they forward,
// how they split and join frames, and how they report counts and errors.
#include "CommsScenario.hpp"
#include "OrvelCanInterface.hpp"
#include "OrvelI2cInterface.hpp"
#include "OrvelSerialInterface.hpp"

#include <cstring>
#include <new>

using namespace orveltest;

namespace
{
class CommsInterfacesTest : public SimTest
{
  protected:
    // The serial ports and CAN buses, with a board to read registers from.
    void SetUp() override
    {
        // The scenario is JSON text, so its last character, the closing brace, is cut off, a
        // "boards" member is appended and "]}" closes both the list and the object. This holds
        // only while commsScenario() ends exactly in that brace, with no space or newline after
        // it.
        const std::string scenario = commsScenario();
        Start(scenario.substr(0, scenario.size() - 1) + R"(, "boards": [)" +
              boardJson("AIN8-AOUT2", 0x20) + "]}");
    }
};

TEST_F(CommsInterfacesTest, CanReadSplitsTheFrameIntoItsOutputs)
{
    OrvelCanInterface can;
    ASSERT_EQ(0, can.GetConstructResult());
    ASSERT_EQ(0, can.Open(1));
    // On the wire side the flags share one word with the identifier. Read has to strip them, so
    // 0x1ABCDE comes back bare and the flags arrive as separate outputs.
    injectFrame("can1", makeFrame(CAN_EFF_FLAG | CAN_RTR_FLAG | 0x1ABCDE, {4, 5}));
    uint32_t ident = 0;
    uint8_t data[8] = {};
    uint16_t length = 0;
    // Preset to 9, so a 0 or 1 found later must have been written by Read.
    uint8_t xtd = 9, rtr = 9, error = 9;
    ASSERT_EQ(0, can.Read(1000, &ident, data, &length, &xtd, &rtr, &error));
    EXPECT_EQ(0x1ABCDEu, ident);
    EXPECT_EQ(2, length);
    EXPECT_EQ((Bytes{4, 5, 0}), Bytes(data, data + 3));
    EXPECT_EQ(1, xtd);
    EXPECT_EQ(1, rtr);
    EXPECT_EQ(0, error);

    injectFrame("can1", makeFrame(0x5, {1}));
    // A null data pointer drops the payload, yet the frame is still consumed and the identifier is
    // delivered.
    EXPECT_EQ(0, can.Read(1000, &ident, nullptr, &length, &xtd, &rtr, &error)); // no data wanted
    EXPECT_EQ(0x5u, ident);
}

TEST_F(CommsInterfacesTest, ACanReadThatTimesOutWritesNoOutput)
{
    OrvelCanInterface can;
    ASSERT_EQ(0, can.Open(0));
    uint32_t ident = 77;
    uint8_t data[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    uint16_t length = 77;
    uint8_t xtd = 7, rtr = 7, error = 7;
    EXPECT_EQ(EAGAIN, can.Read(50, &ident, data, &length, &xtd, &rtr, &error));
    EXPECT_EQ(77u, ident);
    EXPECT_EQ(77, length);
    EXPECT_EQ(Bytes(8, 7), Bytes(data, data + 8));
    // Adding 0 promotes the byte to int, so a failure prints a number instead of a control
    // character.
    EXPECT_EQ(7, xtd + 0);
    EXPECT_EQ(7, rtr + 0);
    EXPECT_EQ(7, error + 0);
}

TEST_F(CommsInterfacesTest, CanWriteCountsOnlyBitZeroOfEachFlag)
{
    // Built over memory full of ones: the first frame must still go out as a data frame.
    alignas(OrvelCanInterface) unsigned char storage[sizeof(OrvelCanInterface)];
    std::memset(storage, 0xFF, sizeof storage);
    OrvelCanInterface* pCan = new (storage) OrvelCanInterface();
    ASSERT_EQ(0, pCan->Open(0));
    uint8_t data[3] = {1, 2, 3};
    // The last two arguments are the extended and remote flags. 3 has bit 0 set, so the frame is
    // extended; 2 has it clear, so no remote flag may appear.
    ASSERT_EQ(0, pCan->Write(100, 0x100, data, 3, 3, 2));
    const std::vector<Logged> sent = Transfers("can0");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(frameBytes(makeFrame(CAN_EFF_FLAG | 0x100, {1, 2, 3})), sent[0].out);
    // Placement new has no matching delete here: the storage is a local array, so the destructor
    // must be called by hand.
    pCan->~OrvelCanInterface();
}

TEST_F(CommsInterfacesTest, ACanWriteOfMoreThanEightBytesIsRefusedUnsent)
{
    OrvelCanInterface can;
    ASSERT_EQ(0, can.Open(0));
    // Larger than the 9 bytes claimed below, so the length alone is what gets refused.
    uint8_t data[16] = {};
    EXPECT_EQ(EINVAL, can.Write(100, 0x1, data, 9, 0, 0));
    EXPECT_TRUE(Transfers("can0").empty());
}

TEST_F(CommsInterfacesTest, SerialTransfersReportTheirCounts)
{
    OrvelSerialInterface serial;
    ASSERT_EQ(0, serial.Open(0, 9600, 0, 0));
    uint8_t data[8] = {'h', 'i'};
    uint_t length = 99;
    EXPECT_EQ(0, serial.Read(8, data, &length)); // an idle line
    // An idle line is a success with a count of 0, not a timeout error as in the CAN class.
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0, serial.Write(2, data, &length));
    EXPECT_EQ(2u, length);
    EXPECT_EQ("hi", takeSerial(0, 2));

    injectSerial(0, "abc");
    uint_t waiting = 0;
    // Injected bytes may take a moment to arrive. Waiting until all 3 are counted keeps the next
    // read from returning only part of them.
    ASSERT_TRUE(eventually([&] { return serial.IsAvailable(&waiting) == 0 && waiting == 3; }));
    EXPECT_EQ(0, serial.Read(8, data, &length));
    EXPECT_EQ(3u, length);
}

TEST_F(CommsInterfacesTest, SerialErrorsArePositiveAndLeaveTheCount)
{
    OrvelSerialInterface serial;
    uint8_t data[2] = {};
    uint_t length = 42;
    // The result carries only the error and the count goes through the pointer. The count stays at
    // 42 across all three calls, so callers must check the result before using it.
    EXPECT_EQ(EINVAL, serial.Read(2, data, &length)); // not open
    EXPECT_EQ(EINVAL, serial.Write(2, data, &length));
    EXPECT_EQ(EINVAL, serial.IsAvailable(&length));
    EXPECT_EQ(42u, length);
    EXPECT_EQ(EINVAL, serial.Open(0, 14400, 0, 0));
    EXPECT_EQ(EBADF, serial.Flush());
}

TEST_F(CommsInterfacesTest, I2cRegistersMoveWithByteCounts)
{
    OrvelI2cInterface i2c;
    ASSERT_EQ(0, i2c.GetConstructResult());
    ASSERT_EQ(0, i2c.Open(1, 0x20, 0));
    uint8_t info[32] = {};
    // Unlike the serial class, the I2C transfers return the byte count itself, which is why their
    // errors have to be negative.
    EXPECT_EQ(32, i2c.ReadReg(16, info, 32));
    EXPECT_EQ(BoardBytes(1, 0x20, "info"), Bytes(info, info + 32));
    // The comma operator moves the address first and then reads, in one expression. No board
    // answers at 0x30, so the read fails; the result of SetAddress is dropped.
    EXPECT_EQ(-EREMOTEIO, (i2c.SetAddress(0x30), i2c.ReadReg(16, info, 4)));
    EXPECT_EQ(0, i2c.Close());
    EXPECT_EQ(-EINVAL, i2c.WriteReg(16, info, 1));
}
} // namespace
