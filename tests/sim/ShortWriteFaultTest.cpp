// Writes that stop short: what the slave or chip takes, what each i2c-dev and spidev call
// then returns, and what the library makes of it.
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelDac80508.h"
#include "OrvelSpi.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
// Stops simulated I2C and SPI transfers after a chosen number of bytes and compares three views of
// the outcome: what the call returned, what the simulator logged and what the boards hold
// afterwards. The fixture starts both boards and opens the I2C adapter; a test then arms a fault
// with Cut and makes its call by plain write, I2C_RDWR, I2C_SMBUS, spidev or the library. One kind
// of fault ends in the controller's error, the other in a count of finished messages. A fault is
// spent on the first transfer it fits, so it has to be armed right before the call under test.
constexpr int kBoard = 0x20;
constexpr int kLoopOut = 0x23;
constexpr uint8_t kInfo = 16;
constexpr uint8_t kCe0 = 18;
constexpr uint8_t kCe1 = 19;
const char* const kI2c = "/dev/i2c-1";
const char* const kDac = "/dev/spidev1.4"; // the LOOP-OUT8's DAC80508
// Makes the call fail with the controller's error: EREMOTEIO on the I2C adapter, ETIMEDOUT on
// spidev.
constexpr int kShort = ORVELSIM_FAULT_SHORT;
// Lets an I2C call report how many messages were completed before the cut, which is 0 for a single
// plain write.
constexpr int kPartial = ORVELSIM_FAULT_PARTIAL;

class ShortWriteFaultTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(boardJson("AIN8-AOUT2", kBoard) + "," +
                          loopOutJson("LOOP-OUT8", kLoopOut)));
        mFd = open(kI2c, O_RDWR);
        ASSERT_GE(mFd, 0);
        // Plain read and write take their slave address from this setting; I2C_RDWR messages carry
        // their own.
        ASSERT_EQ(0, ioctl(mFd, I2C_SLAVE, kBoard));
        OrvelSimLogClear();
    }
    void TearDown() override
    {
        close(mFd);
        SimTest::TearDown();
    }

    // Arms one fault that lets `bytes` bytes through. The count includes the register byte: 3
    // means the register and two data bytes. `skip` lets that many sending messages pass first,
    // and a null `device` fits any device.
    static void Cut(const char* device, int kind, long bytes, int skip = 0)
    {
        Fault(device, ORVELSIM_OP_TRANSFER, kind, bytes, 1, -1, -1, 0, skip);
    }

    // The result of a system call as the program sees it: the value, or -errno.
    static long Outcome(long result) { return result < 0 ? -errno : result; }

    // Stays -1 if SetUp cannot open the adapter; TearDown still runs then, and its close(-1)
    // closes nothing.
    int mFd = -1;
};

// The register byte and the six bytes of the record, 7 in all; a cut at 7 or more therefore leaves
// the write whole.
const Bytes kCe0Write{kCe0, 1, 2, 3, 4, 5, 6};

TEST_F(ShortWriteFaultTest, APlainWriteCutShortFailsOrReportsNoMessageDone)
{
    struct Case
    {
        const char* what;
        int kind;
        long bytes;
        long result;
        // The register byte as the slave took it, or -1 when the cut came before it.
        int loggedReg;
        // The data bytes taken, without the register: a cut at 4 leaves {1, 2, 3}.
        Bytes loggedOut;
        Bytes ce0; // what the board holds afterwards
    } cases[] = {
        {"NACK of data byte 3", kShort, 3, -EREMOTEIO, kCe0, {1, 2}, Bytes(6)},
        {"NACK of the register", kShort, 0, -EREMOTEIO, -1, {}, Bytes(6)},
        {"no message done", kPartial, 4, 0, kCe0, {1, 2, 3}, Bytes(6)},
        {"no longer than the cut", kShort, 7, 7, kCe0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        Cut(kI2c, c.kind, c.bytes);
        EXPECT_EQ(c.result, Outcome(write(mFd, kCe0Write.data(), kCe0Write.size())));
        const std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ(c.loggedReg, transfers[0].reg);
        EXPECT_EQ(c.loggedOut, transfers[0].out);
        EXPECT_EQ(c.result, transfers[0].result);
        EXPECT_EQ(c.ce0, BoardBytes(1, kBoard, "ce0")) << "a partial record is not taken";
        // Passes in full, so the fault is gone even in the last case, where it cut nothing.
        // Writing zeros also puts ce0 back to the state that the next case expects.
        EXPECT_EQ(7, write(mFd, Bytes{kCe0, 0, 0, 0, 0, 0, 0}.data(), 7)) << "used up";
    }
}

TEST_F(ShortWriteFaultTest, TheBytesBeforeTheCutReachTheSlave)
{
    // The register byte alone was taken: the board points at the information record.
    Cut(kI2c, kShort, 1);
    const Bytes infoWrite{kInfo, 0xAA, 0xBB};
    EXPECT_EQ(-EREMOTEIO, Outcome(write(mFd, infoWrite.data(), infoWrite.size())));
    uint8_t record[32] = {};
    // A plain read sends no register, so it starts wherever the failed write left the board's
    // pointer. Had the register byte been lost too, the information record would not be selected
    // here.
    ASSERT_EQ(32, read(mFd, record, sizeof record));
    EXPECT_EQ(BoardBytes(1, kBoard, "info"), Bytes(record, record + 32));
}

TEST_F(ShortWriteFaultTest, AnRdwrTransferStopsAtTheMessageCutShort)
{
    uint8_t ce0[] = {kCe0, 1, 2, 3, 4, 5, 6};
    uint8_t ce1[] = {kCe1, 7, 8, 9, 10, 11, 12};
    uint8_t before[4] = {};
    uint8_t after[4] = {};
    // The reads around the two writes show which messages ran: the cut falls on the third, so the
    // last read must not take place.
    i2c_msg messages[] = {{kBoard, I2C_M_RD, 4, before},
                          {kBoard, 0, sizeof ce0, ce0},
                          {kBoard, 0, sizeof ce1, ce1},
                          {kBoard, I2C_M_RD, 4, after}};
    i2c_rdwr_ioctl_data transfer{messages, 4};
    // Each run starts with the board pointing at its information record, the read
    // buffers filled with what the program had there.
    const auto prepare = [&] {
        // Sends a byte itself, so prepare has to run before Cut; afterwards this write would count
        // towards the fault.
        ASSERT_EQ(1, write(mFd, &kInfo, 1));
        std::fill(std::begin(before), std::end(before), 0xEE);
        std::fill(std::begin(after), std::end(after), 0xEE);
        OrvelSimLogClear();
    };

    // The Pi's controller fails the whole transfer; nothing is handed back.
    prepare();
    Cut(kI2c, kShort, 3, 1); // the second write message: reads do not count
    EXPECT_EQ(-EREMOTEIO, Outcome(ioctl(mFd, I2C_RDWR, &transfer)));
    // The first read did run and is in the log, yet its bytes are withheld because the transfer as
    // a whole failed.
    EXPECT_EQ(Bytes(4, 0xEE), Bytes(before, before + 4));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), BoardBytes(1, kBoard, "ce0"));
    EXPECT_EQ(Bytes(6), BoardBytes(1, kBoard, "ce1"));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(3u, transfers.size()) << "the message after the cut does not run";
    EXPECT_EQ(kCe1, transfers[2].reg);
    EXPECT_EQ((Bytes{7, 8}), transfers[2].out);
    EXPECT_EQ(-EREMOTEIO, transfers[2].result);

    // An adapter that counts its messages reports the two before the cut and hands every
    // read buffer back: the last as the program had it, since its message never ran.
    prepare();
    // Skips the ce0 write and lets no byte of the ce1 write through, not even its register, hence
    // the -1 in the log below.
    Cut(kI2c, kPartial, 0, 1);
    // The two finished messages are the first read and the ce0 write.
    EXPECT_EQ(2, ioctl(mFd, I2C_RDWR, &transfer));
    const Bytes info = BoardBytes(1, kBoard, "info");
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 4), Bytes(before, before + 4));
    EXPECT_EQ(Bytes(4, 0xEE), Bytes(after, after + 4));
    transfers = Transfers(kI2c);
    ASSERT_EQ(3u, transfers.size());
    EXPECT_EQ(-1, transfers[2].reg);
    EXPECT_EQ(0, transfers[2].result) << "no byte of the message was taken";
}

TEST_F(ShortWriteFaultTest, SmbusTransactionsThatSendCanBeCutShort)
{
    RawI2c board(kI2c, kBoard);
    Cut(kI2c, kShort, 3);
    EXPECT_EQ(-EREMOTEIO, Outcome(board.Write(kCe0, {1, 2, 3, 4, 5, 6})));
    Cut(kI2c, kPartial, 3);
    EXPECT_EQ(-EIO, Outcome(board.Write(kCe0, {1, 2, 3, 4, 5, 6})))
        << "the emulation's answer to a short count of messages";
    EXPECT_EQ(Bytes(6), BoardBytes(1, kBoard, "ce0"));
    const std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(2u, transfers.size());
    // The second kind of cut let the same bytes through as the first; the two differ in the error
    // alone.
    EXPECT_EQ((Bytes{1, 2}), transfers[1].out);

    // A quick write sends no byte to cut: the fault waits for a transaction that does.
    Cut(kI2c, kShort, 0);
    i2c_smbus_ioctl_data quick{I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr};
    EXPECT_EQ(0, ioctl(board.fd(), I2C_SMBUS, &quick));
    i2c_smbus_data data{};
    // A marker that a completed read would overwrite.
    data.byte = 0x5A;
    // A byte-data read first sends its register number, and that sent byte is what the waiting
    // fault cuts.
    i2c_smbus_ioctl_data byteRead{I2C_SMBUS_READ, kInfo, I2C_SMBUS_BYTE_DATA, &data};
    EXPECT_EQ(-EREMOTEIO, Outcome(ioctl(board.fd(), I2C_SMBUS, &byteRead)));
    EXPECT_EQ(0x5A, data.byte) << "the read never ran";
}

TEST_F(ShortWriteFaultTest, AnSpiMessageStopsWhereTheControllerGaveUp)
{
    const int fd = open(kDac, O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t dac0[] = {0x08, 0x12, 0x34};
    uint8_t dac1[] = {0x09, 0x56, 0x78};
    uint8_t in[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    spi_ioc_transfer transfers[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        transfers[i].tx_buf = reinterpret_cast<uintptr_t>(i == 0 ? dac0 : dac1);
        transfers[i].rx_buf = reinterpret_cast<uintptr_t>(in + 3 * i);
        transfers[i].len = 3;
    }
    transfers[0].cs_change = 1; // one frame per output
    OrvelSimLogClear();
    // The count runs across the whole message: three bytes complete the first frame and the fourth
    // is the first byte of the second.
    Cut(kDac, kShort, 4);
    Cut(nullptr, kPartial, 0); // spidev reports no count: never an SPI fault
    EXPECT_EQ(-ETIMEDOUT, Outcome(ioctl(fd, SPI_IOC_MESSAGE(2), transfers)));
    EXPECT_EQ(Bytes(6, 0xEE), Bytes(in, in + 6)) << "nothing handed back";
    // The first frame ended before the cut, so its output keeps the new code although the call as
    // a whole failed.
    EXPECT_EQ(0x1234, BoardValue(1, kLoopOut, "output.0.code"));
    EXPECT_EQ(0, BoardValue(1, kLoopOut, "output.1.code")) << "one byte of its frame only";
    const std::vector<Logged> logged = Transfers(kDac);
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ((Bytes{0x08, 0x12, 0x34}), logged[0].out);
    EXPECT_EQ(3, logged[0].result);
    EXPECT_EQ((Bytes{0x09}), logged[1].out);
    EXPECT_EQ(-ETIMEDOUT, logged[1].result);
    close(fd);

    // The fault armed without a device is still waiting, and this write spends it: no message
    // done, so 0.
    EXPECT_EQ(0, write(mFd, kCe0Write.data(), kCe0Write.size()))
        << "the adapter's fault was left for the adapter";
}

TEST_F(ShortWriteFaultTest, TheLibraryReportsACutRecordAsItsAdaptersError)
{
    // The first member is the polarity and the second the used mask; the record sends them the
    // other way round, hence {2, 1} in the log.
    const OrvelBcCeSettings_t ce{1, 2, {3, 4, 5, 6}};
    struct Case
    {
        int kind;
        int_t result;
    } cases[] = {{kShort, EREMOTEIO}, {kPartial, EIO}};
    for (const Case& c : cases)
    {
        OrvelSimLogClear();
        Cut(kI2c, c.kind, 3);
        // The library returns its errors as positive errno values, unlike the negative ones in the
        // simulator's log.
        EXPECT_EQ(c.result, OrvelBoardConfigSetCe0(1, kBoard, &ce));
        EXPECT_EQ(Bytes(6), BoardBytes(1, kBoard, "ce0"));
        const std::vector<Logged> transfers = Transfers(kI2c);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ(kCe0, transfers[0].reg);
        EXPECT_EQ((Bytes{2, 1}), transfers[0].out) << "used, then polarity";
        ExpectAllClosed(kI2c);
    }
}

TEST_F(ShortWriteFaultTest, TheLibraryReportsACutSpiFrameAsATimeout)
{
    OrvelSpiCtrl_t spi{};
    ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_1, 1, nullptr));
    // Chip select 4 on bus 1 is the node kDac, where the faults are armed and the log is read.
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 4, 1000000, 1));
    OrvelSimLogClear();
    Cut(kDac, kShort, 2);
    EXPECT_EQ(ETIMEDOUT, OrvelDac80508WriteValue(&spi, 0, 0x4321));
    // The frame lacked its last byte, 0x21, so the DAC did not take the upper half 0x43 by itself.
    EXPECT_EQ(0, BoardValue(1, kLoopOut, "output.0.code"));
    const std::vector<Logged> logged = Transfers(kDac);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ((Bytes{0x08, 0x43}), logged[0].out);
    EXPECT_EQ(-ETIMEDOUT, logged[0].result);

    Cut(kDac, kShort, 1);
    uint8_t frame[3] = {0x08, 0, 1};
    // This lower call returns a negative errno, while OrvelDac80508WriteValue above gives the same
    // timeout as a positive one.
    EXPECT_EQ(-ETIMEDOUT, OrvelSpiWriteRead(&spi, frame, frame, sizeof frame));
    EXPECT_EQ(0, OrvelDac80508WriteValue(&spi, 0, 0x4321)) << "each fault used up";
    EXPECT_EQ(0x4321, BoardValue(1, kLoopOut, "output.0.code"));
    OrvelSpiDestroy(&spi);
}

} // namespace
