// I2C bus access against the simulated adapters: the exact requests on the wire, the two
// result conventions, and every descriptor given back.
#include "SimTest.hpp"

#include "OrvelI2c.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

using namespace orveltest;

namespace
{
// Covers the two ways into the I2C bus: a control record that is constructed, opened, used and
// closed, and one-shot calls that do all this for a single transfer. The tests make a call, then
// read the simulator's log to see which requests reached the device node and in what order. Calls
// that manage a record return 0 or a positive errno, while transfers return a byte count or a
// negated errno. Failures are set up with Fault just before the call that has to meet them, and
// ExpectAllClosed then checks that no descriptor is left open.
constexpr uint16_t kBoard = 0x20;
constexpr uint8_t kInfo = 16;
constexpr uint8_t kCe0 = 18;
constexpr uint8_t kSpecific = 21;

class I2cTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // Adapter 3 alone is declared with 10-bit support, so a flag of 1 works on channel 3 and
        // gives EOPNOTSUPP on channel 1. No adapter 2 is listed, which the ENOENT cases rely on.
        Start(pi4Scenario(boardJson("AIN8-AOUT2", kBoard) + "," + boardJson("PROBE8", 0x50, 3),
                          R"("i2c": [{"adapter": 3, "ten_bit": true}])"));
        ASSERT_EQ(0, OrvelI2cConstruct(&mCtrl));
    }
    void TearDown() override
    {
        // The result is ignored because a test may have destroyed the record already. It runs
        // before the base class's tear-down so that a descriptor left open by a test is given up
        // first.
        OrvelI2cDestroy(&mCtrl);
        SimTest::TearDown();
    }

    // Clearing the log after the open lets a test index it from its own first request: entry 0 is
    // then the call under test, not the I2C_FUNCS query made by the open.
    void OpenBoard()
    {
        ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0));
        OrvelSimLogClear();
    }

    // Zeroed so that the constructor does not meet leftover bytes: on a constructed, open record
    // it closes the old descriptor.
    OrvelI2cCtrl_t mCtrl{};
};

TEST_F(I2cTest, OpenConfiguresTheAdapterAndRemembersTheTarget)
{
    ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0));
    EXPECT_NE(-1, mCtrl.handle);
    EXPECT_EQ(kBoard, mCtrl.address);
    EXPECT_EQ(1u, mCtrl.channel);
    EXPECT_EQ(0u, mCtrl.tenBitAddr);
    // I2C_FUNC_SMBUS_EMUL includes the PEC bit, which the simulated adapter does not report, so it
    // is masked out. The record keeps the whole mask.
    EXPECT_EQ(static_cast<ulong_t>(I2C_FUNC_I2C | (I2C_FUNC_SMBUS_EMUL & ~I2C_FUNC_SMBUS_PEC)),
              mCtrl.functions);

    std::vector<Logged> log = Log("/dev/i2c-1");
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ(ORVELSIM_OP_OPEN, log[0].op);
    // O_ACCMODE drops flags such as O_CLOEXEC, so only the read-write access is checked.
    EXPECT_EQ(static_cast<uint64_t>(O_RDWR), log[0].argument & O_ACCMODE);
    EXPECT_EQ(static_cast<unsigned long>(I2C_FUNCS), log[1].request);
    // The addressing mode goes out even for 7-bit use, and before the address, because the kernel
    // checks an address against the mode in force.
    EXPECT_EQ(static_cast<unsigned long>(I2C_TENBIT), log[2].request);
    EXPECT_EQ(0u, log[2].argument);
    EXPECT_EQ(static_cast<unsigned long>(I2C_SLAVE), log[3].request);
    EXPECT_EQ(kBoard, log[3].argument);

    EXPECT_EQ(0, OrvelI2cClose(&mCtrl));
    EXPECT_EQ(-1, mCtrl.handle);
    EXPECT_EQ(0, OrvelI2cClose(&mCtrl)) << "nothing open is no failure";
    EXPECT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0)) << "a closed record opens again";
}

TEST_F(I2cTest, EachChannelOpensTheNodeOfItsAdapter)
{
    Start(pi4Scenario("", R"("i2c": [{"adapter": 0}, {"adapter": 1}, {"adapter": 2},
                                      {"adapter": 3}, {"adapter": 4}, {"adapter": 5}])"));
    for (uint_t channel = 0; channel < ORVEL_I2C_CHAN_MAX; ++channel)
    {
        SCOPED_TRACE(channel);
        // No close is needed between rounds: opening an open record gives its old descriptor back
        // first.
        ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, channel, kBoard, 0));
        EXPECT_EQ(1u, Log("/dev/i2c-" + std::to_string(channel), ORVELSIM_OP_OPEN).size());
    }
}

TEST_F(I2cTest, TenBitAddressingOnAnAdapterThatHasIt)
{
    // 0x150 is 336, above the 7-bit limit of 127, so the kernel takes it only because I2C_TENBIT 1
    // was sent before it.
    ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 3, 0x150, 1));
    std::vector<Logged> requests = Log("/dev/i2c-3", ORVELSIM_OP_IOCTL);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(1u, requests[1].argument);     // I2C_TENBIT 1
    EXPECT_EQ(0x150u, requests[2].argument); // I2C_SLAVE
    EXPECT_EQ(1u, mCtrl.tenBitAddr);
}

TEST_F(I2cTest, OnlyExactlyOneSelectsTenBitAddressing)
{
    // Adapter 1 has no 10-bit support: any flag other than 1 asks for 7-bit addresses,
    // and the kernel must be told 0, as it takes every non-zero argument as "on".
    uint8_t info[32] = {};
    // The value 2 catches a plain non-zero test of the flag, and 0xFFFFFFFF also catches a test of
    // its lowest bit.
    for (uint_t flag : {0u, 2u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(flag);
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, flag));
        EXPECT_EQ(0u, mCtrl.tenBitAddr);
        std::vector<Logged> requests = Log("/dev/i2c-1", ORVELSIM_OP_IOCTL);
        ASSERT_EQ(3u, requests.size());
        EXPECT_EQ(static_cast<unsigned long>(I2C_TENBIT), requests[1].request);
        EXPECT_EQ(0u, requests[1].argument);
        EXPECT_EQ(32, OrvelI2cReadReg(&mCtrl, kInfo, info, sizeof info));
        EXPECT_EQ(0, OrvelI2cClose(&mCtrl));

        EXPECT_EQ(32, OrvelI2cRead(ORVEL_I2C_CHAN_1, kBoard, kInfo, info, sizeof info, flag));
    }
    // The log was last cleared at the start of the 0xFFFFFFFF round, so this looks at that round's
    // open and also at its one-shot read, whose requests were not checked above.
    for (const Logged& request : Log("/dev/i2c-1", ORVELSIM_OP_IOCTL))
    {
        if (request.request == I2C_TENBIT)
        {
            EXPECT_EQ(0u, request.argument);
        }
    }
    ExpectAllClosed("/dev/i2c-1");
}

TEST_F(I2cTest, OpenFailuresGiveTheirErrorAndLeaveNothingOpen)
{
    // With ORVELSIM_OP_ANY no fault is set and the scenario itself makes the open fail. Otherwise
    // op and request pick the one step that is refused.
    struct Case
    {
        const char* what;
        uint_t channel;
        uint_t tenBit;
        int op;
        unsigned long request;
        int expected;
    };
    const Case cases[] = {
        {"missing adapter node", 2, 0, ORVELSIM_OP_ANY, 0, ENOENT},
        {"open refused", 1, 0, ORVELSIM_OP_OPEN, 0, EACCES},
        {"functionality query fails", 1, 0, ORVELSIM_OP_IOCTL, I2C_FUNCS, EINVAL},
        {"10-bit on an adapter without it", 1, 1, ORVELSIM_OP_ANY, 0, EOPNOTSUPP},
        {"addressing mode refused", 1, 0, ORVELSIM_OP_IOCTL, I2C_TENBIT, EPERM},
        {"slave address refused", 1, 0, ORVELSIM_OP_IOCTL, I2C_SLAVE, EBUSY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        if (c.op != ORVELSIM_OP_ANY)
        {
            // The functionality query is the one step whose errno is not passed on: an EIO there
            // comes back as EINVAL. The other faults return their own errno.
            const int error = c.request == I2C_FUNCS ? EIO : c.expected;
            // The last argument narrows the fault to one ioctl, so I2C_SLAVE, for instance, is
            // refused only after the two requests before it went through.
            Fault("/dev/i2c-1", c.op, ORVELSIM_FAULT_ERRNO, error, 1, -1, -1, c.request);
        }
        EXPECT_EQ(c.expected, OrvelI2cOpen(&mCtrl, c.channel, kBoard, c.tenBit));
        EXPECT_EQ(-1, mCtrl.handle);
        ExpectAllClosed("/dev/i2c-1");
    }
}

TEST_F(I2cTest, ChannelAboveFiveIsRefusedWithoutTouchingTheSystem)
{
    uint8_t data[4] = {};
    EXPECT_EQ(EINVAL, OrvelI2cOpen(&mCtrl, 6, kBoard, 0));
    EXPECT_EQ(-EINVAL, OrvelI2cRead(static_cast<OrvelI2cChannel_t>(6), kBoard, kInfo, data, 4, 0));
    EXPECT_EQ(-EINVAL, OrvelI2cWrite(static_cast<OrvelI2cChannel_t>(6), kBoard, kCe0, data, 4, 0));
    // An empty log shows that the channel is checked before any open, and also that the construct
    // in SetUp makes no logged call.
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(I2cTest, RecordsThatAreNotConstructedOrNotOpenAreRefused)
{
    OrvelI2cCtrl_t zero{};
    uint8_t data[4] = {};
    // A zeroed record holds handle 0, which is a valid descriptor number, so the refusal cannot
    // rest on the handle alone. It must be treated just like a null pointer.
    for (OrvelI2cCtrl_t* record : {&zero, static_cast<OrvelI2cCtrl_t*>(nullptr)})
    {
        EXPECT_EQ(EIO, OrvelI2cOpen(record, 1, kBoard, 0));
        EXPECT_EQ(EIO, OrvelI2cClose(record));
        EXPECT_EQ(EIO, OrvelI2cDestroy(record));
        EXPECT_EQ(EINVAL, OrvelI2cSetAddress(record, kBoard));
        EXPECT_EQ(-EINVAL, OrvelI2cReadReg(record, kInfo, data, 4));
        EXPECT_EQ(-EINVAL, OrvelI2cWriteReg(record, kCe0, data, 4));
    }
    EXPECT_EQ(EIO, OrvelI2cConstruct(nullptr));
    // Constructed but closed: SetAddress says 22, the transfers -22.
    EXPECT_EQ(EINVAL, OrvelI2cSetAddress(&mCtrl, kBoard));
    EXPECT_EQ(-EINVAL, OrvelI2cReadReg(&mCtrl, kInfo, data, 4));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(I2cTest, ConstructOrOpenOnAnOpenRecordGivesTheOldDescriptorBack)
{
    ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0));
    ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0));
    ASSERT_EQ(0, OrvelI2cConstruct(&mCtrl));
    EXPECT_EQ(-1, mCtrl.handle);
    EXPECT_EQ(1u, mCtrl.configuredFlg);
    ExpectAllClosed("/dev/i2c-1");
    // One close comes from the second open and one from the construct, each for the descriptor
    // opened before it.
    EXPECT_EQ(2u, Log("/dev/i2c-1", ORVELSIM_OP_CLOSE).size());
}

TEST_F(I2cTest, ReadRegReadsOneBlockFromTheRegister)
{
    OpenBoard();
    uint8_t data[32] = {};
    EXPECT_EQ(32, OrvelI2cReadReg(&mCtrl, kInfo, data, 32));
    EXPECT_EQ(BoardBytes(1, kBoard, "info"), Bytes(data, data + 32));
    std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(static_cast<unsigned long>(I2C_SMBUS), transfers[0].request);
    // For I2C_SMBUS the log's argument is the transaction type. With an I2C block the caller sets
    // the length; the device sends no count byte.
    EXPECT_EQ(static_cast<uint64_t>(I2C_SMBUS_I2C_BLOCK_DATA), transfers[0].argument);
    EXPECT_TRUE(transfers[0].read);
    EXPECT_EQ(kBoard, transfers[0].address);
    EXPECT_EQ(kInfo, transfers[0].reg);
}

TEST_F(I2cTest, ReadRegAsksForAtMostABlock)
{
    OpenBoard();
    uint8_t data[40] = {};
    // I2C_SMBUS_BLOCK_MAX is 32, so a request for 40 bytes is cut to 32 and the result tells the
    // caller so.
    EXPECT_EQ(32, OrvelI2cReadReg(&mCtrl, kInfo, data, 40));
    EXPECT_EQ(32u, Transfers("/dev/i2c-1").at(0).in.size());
}

TEST_F(I2cTest, ReadRegCopiesNoMoreThanAskedWhateverCountComesBack)
{
    OpenBoard();
    // The count that came back is returned unchanged, but the copy stops at the 8 bytes asked: 40
    // copies 8, 4 copies 4 and 0 copies nothing. The result can thus be larger than the caller's
    // buffer.
    for (const auto& [reported, copied] : {std::pair{40, 8}, {4, 4}, {0, 0}})
    {
        SCOPED_TRACE(reported);
        Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, reported);
        uint8_t data[16];
        // The 0xEE filling shows any byte written past the copied ones.
        std::fill(std::begin(data), std::end(data), 0xEE);
        EXPECT_EQ(reported, OrvelI2cReadReg(&mCtrl, kInfo, data, 8));
        Bytes info = BoardBytes(1, kBoard, "info");
        EXPECT_EQ(Bytes(info.begin(), info.begin() + copied), Bytes(data, data + copied));
        EXPECT_EQ(Bytes(16 - copied, 0xEE), Bytes(data + copied, data + 16));
    }
}

TEST_F(I2cTest, WriteRegSendsTheRegisterAndUpToABlockOfData)
{
    OpenBoard();
    const uint8_t ce[6] = {3, 0x81, 1, 2, 3, 4};
    EXPECT_EQ(6, OrvelI2cWriteReg(&mCtrl, kCe0, ce, 6));
    EXPECT_EQ(Bytes(ce, ce + 6), BoardBytes(1, kBoard, "ce0"));
    // A null pointer is accepted when the length is 0.
    EXPECT_EQ(0, OrvelI2cWriteReg(&mCtrl, kSpecific, nullptr, 0));
    Bytes big(40, 0x5A);
    EXPECT_EQ(32, OrvelI2cWriteReg(&mCtrl, kSpecific, big.data(), 40));

    std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    ASSERT_EQ(3u, transfers.size());
    EXPECT_FALSE(transfers[0].read);
    EXPECT_EQ(kCe0, transfers[0].reg);
    EXPECT_EQ(Bytes(ce, ce + 6), transfers[0].out);
    EXPECT_EQ(kSpecific, transfers[1].reg);
    EXPECT_TRUE(transfers[1].out.empty()) << "the register byte alone";
    EXPECT_EQ(Bytes(32, 0x5A), transfers[2].out);
}

TEST_F(I2cTest, TransferFailuresAreNegatedErrnos)
{
    OpenBoard();
    uint8_t data[6] = {};
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(-EIO, OrvelI2cReadReg(&mCtrl, kCe0, data, 6));
    // A missing acknowledge surfaces as EREMOTEIO, the same as an address where no board answers.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
    EXPECT_EQ(-EREMOTEIO, OrvelI2cWriteReg(&mCtrl, kCe0, data, 6));
    // Setting an address puts nothing on the bus, so it succeeds for an absent board and the next
    // transfer fails.
    ASSERT_EQ(0, OrvelI2cSetAddress(&mCtrl, 0x30)); // nobody there
    EXPECT_EQ(-EREMOTEIO, OrvelI2cReadReg(&mCtrl, kCe0, data, 6));
}

TEST_F(I2cTest, SetAddressRetargetsTheDescriptorButNotTheRecord)
{
    OpenBoard();
    ASSERT_EQ(0, OrvelI2cSetAddress(&mCtrl, 0x30));
    // The record's address stays the one given to open, so it does not tell the current target
    // after a SetAddress.
    EXPECT_EQ(kBoard, mCtrl.address);
    Logged request = Log("/dev/i2c-1", ORVELSIM_OP_IOCTL).at(0);
    EXPECT_EQ(static_cast<unsigned long>(I2C_SLAVE), request.request);
    EXPECT_EQ(0x30u, request.argument);
    Fault("/dev/i2c-1", ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EBUSY);
    EXPECT_EQ(EBUSY, OrvelI2cSetAddress(&mCtrl, 0x31));
}

TEST_F(I2cTest, CloseAndDestroyGiveUpTheDescriptorEvenWhenCloseFails)
{
    OpenBoard();
    // On Linux a close that returns EINTR has still released the descriptor. Keeping the handle
    // would invite a second close of a number that may be in use again.
    Fault("/dev/i2c-1", ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, EINTR);
    EXPECT_EQ(EINTR, OrvelI2cClose(&mCtrl));
    EXPECT_EQ(-1, mCtrl.handle);
    ASSERT_EQ(0, OrvelI2cOpen(&mCtrl, 1, kBoard, 0));
    Fault("/dev/i2c-1", ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, EINTR);
    EXPECT_EQ(EINTR, OrvelI2cDestroy(&mCtrl));
    EXPECT_EQ(-1, mCtrl.handle);
    EXPECT_EQ(0u, mCtrl.configuredFlg);
}

TEST_F(I2cTest, OneShotTransfersOpenTransferAndClose)
{
    uint8_t data[32] = {};
    EXPECT_EQ(32, OrvelI2cRead(ORVEL_I2C_CHAN_1, kBoard, kInfo, data, 32, 0));
    EXPECT_EQ(BoardBytes(1, kBoard, "info"), Bytes(data, data + 32));
    const uint8_t ce[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(6, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, kCe0, ce, 6, 0));
    EXPECT_EQ(Bytes(ce, ce + 6), BoardBytes(1, kBoard, "ce0"));
    EXPECT_EQ(0, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, kSpecific, nullptr, 0, 0));

    std::vector<Logged> log = Log("/dev/i2c-1");
    ASSERT_EQ(18u, log.size()); // three times: open, 3 requests, transfer, close
    EXPECT_EQ(ORVELSIM_OP_OPEN, log[0].op);
    EXPECT_EQ(ORVELSIM_OP_TRANSFER, log[4].op);
    EXPECT_EQ(ORVELSIM_OP_CLOSE, log[5].op);
    ExpectAllClosed("/dev/i2c-1");
}

TEST_F(I2cTest, OneShotFailuresAreNegatedAndCloseTheDescriptor)
{
    uint8_t data[40] = {};
    EXPECT_EQ(-ENOENT, OrvelI2cRead(ORVEL_I2C_CHAN_2, kBoard, kInfo, data, 32, 0));
    EXPECT_EQ(-EREMOTEIO, OrvelI2cRead(ORVEL_I2C_CHAN_1, 0x30, kInfo, data, 32, 0));
    // 40 bytes cannot move in one block: 32 are copied and the call reports -5.
    EXPECT_EQ(-EIO, OrvelI2cRead(ORVEL_I2C_CHAN_1, kBoard, kInfo, data, 40, 0));
    EXPECT_EQ(BoardBytes(1, kBoard, "info"), Bytes(data, data + 32));
    EXPECT_EQ(-EIO, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, kSpecific, data, 40, 0));
    // A short count is an error here: 4 of 32 bytes give -EIO, where OrvelI2cReadReg would return
    // 4.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 4);
    EXPECT_EQ(-EIO, OrvelI2cRead(ORVEL_I2C_CHAN_1, kBoard, kInfo, data, 32, 0));
    Fault("/dev/i2c-1", ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, I2C_FUNCS);
    EXPECT_EQ(-EINVAL, OrvelI2cWrite(ORVEL_I2C_CHAN_1, kBoard, kCe0, data, 6, 0));
    EXPECT_EQ(-EOPNOTSUPP, OrvelI2cRead(ORVEL_I2C_CHAN_1, kBoard, kInfo, data, 32, 1));
    ExpectAllClosed("/dev/i2c-1");
    ExpectAllClosed("/dev/i2c-2");
}
} // namespace
