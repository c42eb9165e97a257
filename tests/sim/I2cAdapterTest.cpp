// The simulated I2C adapters, driven with the plain i2c-dev system calls.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kInfo = 16;
constexpr int kCe0 = 18;

// Every test has one AIN8-AOUT2 board at 0x20 on adapter 1, while adapter 3 has no board and
// differs by its 10-bit addressing. The helpers issue the raw ioctl calls and leave errno for the
// test to check. What reached the board is then read from the model with BoardBytes and
// BoardValue, or from the transfer log.
class I2cAdapterTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(boardJson("AIN8-AOUT2", 0x20),
                          R"("i2c": [{"adapter": 1}, {"adapter": 3, "ten_bit": true}])"));
    }

    // Choosing the slave address sends nothing on the bus, so this succeeds even where no board
    // answers, and the first transfer is what fails. The caller closes the descriptor.
    static int OpenAt(int address, const char* node = "/dev/i2c-1")
    {
        int fd = open(node, O_RDWR);
        EXPECT_GE(fd, 0) << strerror(errno);
        EXPECT_EQ(0, ioctl(fd, I2C_SLAVE, address));
        return fd;
    }

    // One I2C-block transfer; the kernel's block: byte 0 the count, then the data.
    static int Block(int fd, bool read, uint8_t reg, i2c_smbus_data& data)
    {
        i2c_smbus_ioctl_data request{};
        request.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
        request.command = reg;
        request.size = I2C_SMBUS_I2C_BLOCK_DATA;
        // The kernel works on the caller's block itself: it takes the count from byte 0 and, on a
        // read, puts count and data back there.
        request.data = &data;
        return ioctl(fd, I2C_SMBUS, &request);
    }

    // Any SMBus transaction; `data` may be null.
    static int Smbus(int fd, bool read, uint8_t command, uint32_t size, i2c_smbus_data* data)
    {
        i2c_smbus_ioctl_data request{};
        request.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
        request.command = command;
        request.size = size;
        request.data = data;
        return ioctl(fd, I2C_SMBUS, &request);
    }

    // Takes at most 33 bytes: the block in the union has 34, one of them for the count. For a read
    // the contents don't matter, but their number is the length asked for.
    static i2c_smbus_data BlockOf(const Bytes& bytes)
    {
        i2c_smbus_data data{};
        data.block[0] = static_cast<uint8_t>(bytes.size());
        std::memcpy(&data.block[1], bytes.data(), bytes.size());
        return data;
    }
};

TEST_F(I2cAdapterTest, BlockReadReturnsTheInformationRecord)
{
    int fd = OpenAt(0x20);
    i2c_smbus_data data = BlockOf(Bytes(32, 0));
    ASSERT_EQ(0, Block(fd, true, kInfo, data));
    EXPECT_EQ(32, data.block[0]);
    EXPECT_EQ(Bytes(data.block + 1, data.block + 33), BoardBytes(1, 0x20, "info"));
    // The count occupies block[0], so byte n of the record is block[n + 1]: the type is record
    // byte 1 and the serial number begins at record byte 3.
    EXPECT_EQ(3, data.block[2]); // type byte: AIN8-AOUT2
    // Sixteen characters with no terminator behind them, hence memcmp and not a string comparison.
    EXPECT_EQ(0, std::memcmp(&data.block[4], "SN-0123456789ABC", 16));
    close(fd);

    std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    ASSERT_EQ(1u, transfers.size());
    EXPECT_TRUE(transfers[0].read);
    EXPECT_EQ(0x20, transfers[0].address);
    EXPECT_EQ(kInfo, transfers[0].reg);
    EXPECT_EQ(32u, transfers[0].in.size());
}

TEST_F(I2cAdapterTest, BlockWriteIsHeldAndReadBack)
{
    int fd = OpenAt(0x20);
    i2c_smbus_data data = BlockOf({3, 0x81, 1, 2, 3, 4});
    ASSERT_EQ(0, Block(fd, false, kCe0, data));
    EXPECT_EQ((Bytes{3, 0x81, 1, 2, 3, 4}), BoardBytes(1, 0x20, "ce0"));
    i2c_smbus_data back = BlockOf(Bytes(6, 0));
    ASSERT_EQ(0, Block(fd, true, kCe0, back));
    EXPECT_EQ((Bytes{3, 0x81, 1, 2, 3, 4}), Bytes(back.block + 1, back.block + 7));
    close(fd);
    // Entry 0 is the write, since the log keeps the order of the calls. It holds the data alone,
    // without the count byte of the block.
    EXPECT_EQ((Bytes{3, 0x81, 1, 2, 3, 4}), Transfers("/dev/i2c-1")[0].out);
}

TEST_F(I2cAdapterTest, BlocksAboveThirtyTwoBytesAreRefusedAsTheKernelDoes)
{
    int fd = OpenAt(0x20);
    for (bool read : {true, false})
    {
        // 33 bytes still fit the union but exceed the SMBus limit of 32, so the call fails on its
        // length in either direction.
        i2c_smbus_data data = BlockOf(Bytes(33, 0));
        EXPECT_EQ(-1, Block(fd, read, kInfo, data));
        EXPECT_EQ(EINVAL, errno);
    }
    close(fd);
}

TEST_F(I2cAdapterTest, AnAddressWithoutABoardIsNotAcknowledged)
{
    int fd = OpenAt(0x21);
    i2c_smbus_data data = BlockOf(Bytes(32, 0));
    EXPECT_EQ(-1, Block(fd, true, kInfo, data));
    EXPECT_EQ(EREMOTEIO, errno);
    close(fd);
    // The log stores a failure as the negative errno, where the ioctl itself gave -1.
    EXPECT_EQ(-EREMOTEIO, Transfers("/dev/i2c-1").at(0).result);
}

TEST_F(I2cAdapterTest, UnknownActionsAreNotAcknowledged)
{
    int fd = OpenAt(0x20);
    for (uint8_t action : {12, 25, 31, 200})
    {
        // A single byte is a valid length, which leaves the action code as the reason for the
        // refusal.
        i2c_smbus_data data = BlockOf(Bytes(1, 0));
        EXPECT_EQ(-1, Block(fd, true, action, data)) << int(action);
        EXPECT_EQ(EREMOTEIO, errno);
    }
    close(fd);
}

TEST_F(I2cAdapterTest, FunctionsOfferTenBitAddressingOnlyWhereConfigured)
{
    for (const auto& [node, tenBit] : {std::pair{"/dev/i2c-1", false}, {"/dev/i2c-3", true}})
    {
        int fd = open(node, O_RDWR);
        unsigned long functions = 0;
        ASSERT_EQ(0, ioctl(fd, I2C_FUNCS, &functions));
        // I2C_FUNC_SMBUS_EMUL includes the bit for packet error checking, so it has to be masked
        // out of the expected set.
        EXPECT_EQ(I2C_FUNC_I2C | (I2C_FUNC_SMBUS_EMUL & ~I2C_FUNC_SMBUS_PEC) |
                      (tenBit ? I2C_FUNC_10BIT_ADDR : 0),
                  functions)
            << node;
        close(fd);
    }
}

// The transactions that the kernel emulates with plain I2C messages for the Pi's
// controller, each as one log entry: the command byte (none for quick and receive-byte),
// the bytes written after it, the bytes read.
TEST_F(I2cAdapterTest, EmulatedSmbusTransactionsReachTheBoard)
{
    constexpr int kOversampling = 35;
    constexpr int kAdcRange = 36;
    constexpr int kBaseAddress = 7;
    constexpr int kSave = 40;
    int fd = OpenAt(0x20);
    i2c_smbus_data data{};
    EXPECT_EQ(0, Smbus(fd, false, 0, I2C_SMBUS_QUICK, nullptr));
    data.byte = 3;
    EXPECT_EQ(0, Smbus(fd, false, kOversampling, I2C_SMBUS_BYTE_DATA, &data));
    EXPECT_EQ(3, BoardValue(1, 0x20, "oversampling"));
    // Overwritten before the read, so that the 3 can come only from the board.
    data.byte = 0;
    EXPECT_EQ(0, Smbus(fd, true, kOversampling, I2C_SMBUS_BYTE_DATA, &data));
    EXPECT_EQ(3, data.byte);
    data.byte = 0xEE;
    // This transaction sends no command byte, so the 0 passed is ignored. The board answers from
    // the register the previous transaction selected, oversampling, which still holds 3.
    EXPECT_EQ(0, Smbus(fd, true, 0, I2C_SMBUS_BYTE, &data)) << "receive-byte: current register";
    EXPECT_EQ(3, data.byte);
    EXPECT_EQ(0, Smbus(fd, false, kSave, I2C_SMBUS_BYTE, nullptr)) << "send-byte: a bare command";
    // SMBus sends words low byte first, so 0x1234 appears in the log below as 0x34, 0x12.
    data.word = 0x1234;
    EXPECT_EQ(0, Smbus(fd, false, kBaseAddress, I2C_SMBUS_WORD_DATA, &data));
    data.word = 0;
    EXPECT_EQ(0, Smbus(fd, true, kBaseAddress, I2C_SMBUS_WORD_DATA, &data));
    EXPECT_EQ(0x1234, data.word);
    data.word = 0x0102;
    // One transaction writes the word and reads one back through the same variable, so the log has
    // a single entry with bytes in both directions.
    EXPECT_EQ(0, Smbus(fd, false, kBaseAddress, I2C_SMBUS_PROC_CALL, &data));
    EXPECT_EQ(0x0102, data.word) << "the process call reads back what it wrote";
    // Five data bytes fill the six of the record, because this transaction sends its count as a
    // byte of its own. The I2C-block write used elsewhere does not.
    data = BlockOf({0x81, 1, 2, 3, 4});
    EXPECT_EQ(0, Smbus(fd, false, kCe0, I2C_SMBUS_BLOCK_DATA, &data));
    EXPECT_EQ((Bytes{5, 0x81, 1, 2, 3, 4}), BoardBytes(1, 0x20, "ce0")) << "count byte first";
    data.byte = 1;
    EXPECT_EQ(0, Smbus(fd, false, kAdcRange, I2C_SMBUS_BYTE_DATA, &data));
    close(fd);

    struct Expected
    {
        int reg;
        bool read;
        Bytes out;
        Bytes in;
    };
    // Register -1 marks an entry without a command byte. The process call is logged as a write
    // although it also returns data.
    const Expected expected[] = {{-1, false, {}, {}},
                                 {kOversampling, false, {3}, {}},
                                 {kOversampling, true, {}, {3}},
                                 {-1, true, {}, {3}},
                                 {kSave, false, {}, {}},
                                 {kBaseAddress, false, {0x34, 0x12}, {}},
                                 {kBaseAddress, true, {}, {0x34, 0x12}},
                                 {kBaseAddress, false, {0x02, 0x01}, {0x02, 0x01}},
                                 {kCe0, false, {5, 0x81, 1, 2, 3, 4}, {}},
                                 {kAdcRange, false, {1}, {}}};
    std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    // Fatal on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(std::size(expected), transfers.size());
    for (size_t i = 0; i < transfers.size(); ++i)
    {
        EXPECT_EQ(static_cast<unsigned long>(I2C_SMBUS), transfers[i].request) << i;
        EXPECT_EQ(expected[i].reg, transfers[i].reg) << i;
        EXPECT_EQ(expected[i].read, transfers[i].read) << i;
        EXPECT_EQ(expected[i].out, transfers[i].out) << i;
        EXPECT_EQ(expected[i].in, transfers[i].in) << i;
        EXPECT_EQ(0, transfers[i].result) << i;
    }
    EXPECT_EQ(1, BoardValue(1, 0x20, "adc_range_10v"));
}

TEST_F(I2cAdapterTest, SmbusTransactionsThePisAdapterCannotRunAreRefused)
{
    int fd = OpenAt(0x20);
    // A full, valid block, so that the first three cases fail for the kind of transaction and not
    // for their data.
    i2c_smbus_data data = BlockOf(Bytes(32, 0));
    struct Case
    {
        const char* what;
        bool read;
        uint32_t size;
        i2c_smbus_data* data;
        int error;
    };
    const Case cases[] = {
        {"block read: the slave sends the length", true, I2C_SMBUS_BLOCK_DATA, &data, EOPNOTSUPP},
        {"block process call", false, I2C_SMBUS_BLOCK_PROC_CALL, &data, EOPNOTSUPP},
        {"no such transaction", true, 9, &data, EINVAL},
        {"byte-data read without a data block", true, I2C_SMBUS_BYTE_DATA, nullptr, EINVAL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(-1, Smbus(fd, c.read, kInfo, c.size, c.data)) << c.what;
        EXPECT_EQ(c.error, errno) << c.what;
    }
    data = BlockOf(Bytes(33, 0));
    EXPECT_EQ(-1, Smbus(fd, false, kCe0, I2C_SMBUS_BLOCK_DATA, &data)) << "block write of 33";
    EXPECT_EQ(EINVAL, errno);
    close(fd);
    // Still at its initial zeros: none of the refused calls reached the board.
    EXPECT_EQ(Bytes(6, 0), BoardBytes(1, 0x20, "ce0"));

    int empty = OpenAt(0x21);
    // A quick transaction carries no bytes, so the missing acknowledge of the address is the only
    // thing that can fail it.
    EXPECT_EQ(-1, Smbus(empty, false, 0, I2C_SMBUS_QUICK, nullptr)) << "nothing at 0x21";
    EXPECT_EQ(EREMOTEIO, errno);
    close(empty);
}

TEST_F(I2cAdapterTest, FaultsBendEmulatedSmbusTransactionsToo)
{
    int fd = OpenAt(0x20);
    i2c_smbus_data data{};
    // The last three arguments limit the fault to one transfer, at address 0x20 and register 35.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x20, 35);
    EXPECT_EQ(-1, Smbus(fd, true, 35, I2C_SMBUS_BYTE_DATA, &data));
    EXPECT_EQ(EIO, errno);
    // With no register given the fault also matches a quick transaction, which has none.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, 0x20);
    EXPECT_EQ(-1, Smbus(fd, false, 0, I2C_SMBUS_QUICK, nullptr));
    EXPECT_EQ(EREMOTEIO, errno);
    // A dropped write still returns 0, so a program finds out only by reading the value back.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0);
    data.byte = 4;
    EXPECT_EQ(0, Smbus(fd, false, 35, I2C_SMBUS_BYTE_DATA, &data)) << "acknowledged";
    EXPECT_EQ(0, BoardValue(1, 0x20, "oversampling")) << "but lost inside the board";
    close(fd);
}

TEST_F(I2cAdapterTest, SlaveAddressRangeFollowsTheAddressingMode)
{
    int fd = open("/dev/i2c-1", O_RDWR);
    EXPECT_EQ(0, ioctl(fd, I2C_SLAVE, 0x7F));
    EXPECT_EQ(-1, ioctl(fd, I2C_SLAVE, 0x80));
    EXPECT_EQ(EINVAL, errno);
    ASSERT_EQ(0, ioctl(fd, I2C_TENBIT, 1));
    // 10-bit mode raises the highest address from 0x7F to 0x3FF. The refused 0x400 below leaves
    // 0x3FF selected for the transfer.
    EXPECT_EQ(0, ioctl(fd, I2C_SLAVE, 0x3FF));
    EXPECT_EQ(-1, ioctl(fd, I2C_SLAVE, 0x400));
    // The kernel takes 10-bit mode on any adapter; the transfer is what fails.
    i2c_smbus_data data = BlockOf(Bytes(1, 0));
    EXPECT_EQ(-1, Block(fd, true, kInfo, data));
    EXPECT_EQ(EOPNOTSUPP, errno);
    close(fd);

    std::vector<Logged> slaves = Log("/dev/i2c-1", ORVELSIM_OP_IOCTL);
    // Four address calls and the one that sets 10-bit mode. The block transfer is an ioctl too but
    // is logged as a transfer, so it is not among them. Entry 1 is the refused 0x80.
    ASSERT_EQ(5u, slaves.size());
    EXPECT_EQ(static_cast<unsigned long>(I2C_SLAVE), slaves[1].request);
    EXPECT_EQ(0x80u, slaves[1].argument);
    EXPECT_EQ(-EINVAL, slaves[1].result);
}

TEST_F(I2cAdapterTest, MissingAdapterNodesDoNotExist)
{
    // The scenario configures adapters 1 and 3 only.
    EXPECT_EQ(-1, open("/dev/i2c-0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, open("/dev/i2c-7", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(I2cAdapterTest, FaultsFailOrBendTheMatchingTransfersOnly)
{
    int fd = OpenAt(0x20);
    // Both faults are armed together and each waits for its own register, so the order of the
    // calls below does not decide which one strikes.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x20, kInfo);
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, 0x20, kCe0);
    i2c_smbus_data data = BlockOf(Bytes(6, 0));
    EXPECT_EQ(0, Block(fd, true, 20, data)) << "another register is untouched";
    EXPECT_EQ(-1, Block(fd, true, kInfo, data));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(-1, Block(fd, true, kCe0, data));
    EXPECT_EQ(EREMOTEIO, errno);
    // A fresh block, to ask for the full 32 bytes again.
    data = BlockOf(Bytes(32, 0));
    EXPECT_EQ(0, Block(fd, true, kInfo, data)) << "each fault is used up";

    // Count faults: the adapter reports another count than was asked for.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 4, 1);
    data = BlockOf(Bytes(32, 0));
    // The call succeeds although it delivers 4 bytes of the 32 asked for, so a program notices a
    // short read only by checking block[0].
    ASSERT_EQ(0, Block(fd, true, kInfo, data));
    EXPECT_EQ(4, data.block[0]);
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 40, 1);
    data = BlockOf(Bytes(32, 0));
    ASSERT_EQ(0, Block(fd, true, kInfo, data));
    // More than the 34-byte block can hold: a program copying by this count would run past its
    // end. The record fills block[1] to block[32], so block[33] is the first byte after it and the
    // last of the union.
    EXPECT_EQ(40, data.block[0]);
    EXPECT_EQ(0xFF, data.block[33]) << "past the record the bus floats";

    // A dropped write is acknowledged, but the board keeps what it had.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0);
    i2c_smbus_data ce = BlockOf({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(0, Block(fd, false, kCe0, ce));
    EXPECT_EQ(Bytes(6, 0), BoardBytes(1, 0x20, "ce0"));
    close(fd);
}

TEST_F(I2cAdapterTest, AFaultCanLetTheFirstMatchingCallsPass)
{
    int fd = OpenAt(0x20);
    // One failure for any address (-1), any register (-1) and any request (0), after letting 2
    // matching calls pass: the third read fails and the fourth succeeds again.
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, 0, 2);
    i2c_smbus_data data = BlockOf(Bytes(6, 0));
    EXPECT_EQ(0, Block(fd, true, kCe0, data));
    EXPECT_EQ(0, Block(fd, true, kCe0, data));
    EXPECT_EQ(-1, Block(fd, true, kCe0, data));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(0, Block(fd, true, kCe0, data));
    close(fd);
}

TEST_F(I2cAdapterTest, OpenAndConfigurationFaults)
{
    Fault("/dev/i2c-1", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(-1, open("/dev/i2c-1", O_RDWR));
    EXPECT_EQ(EACCES, errno);
    // The open fault was used up by the first attempt, so this one gets a descriptor.
    int fd = open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(fd, 0);
    // The last argument picks one ioctl request, so I2C_FUNCS passes and leaves the fault armed
    // for the address call.
    Fault("/dev/i2c-1", ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EBUSY, 1, -1, -1, I2C_SLAVE);
    unsigned long functions = 0;
    EXPECT_EQ(0, ioctl(fd, I2C_FUNCS, &functions)) << "only I2C_SLAVE was armed";
    EXPECT_EQ(-1, ioctl(fd, I2C_SLAVE, 0x20));
    EXPECT_EQ(EBUSY, errno);
    Fault("/dev/i2c-1", ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, EIO);
    // As on Linux, a close that reports an error has still released the descriptor. Calling it
    // again is wrong in a program, because the number may already belong to another file.
    EXPECT_EQ(-1, close(fd));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(-1, close(fd)) << "the descriptor is gone all the same";
    EXPECT_EQ(EBADF, errno);
}

TEST_F(I2cAdapterTest, PointersAndLengthsTheKernelRefusesAreRefusedAsItRefusesThem)
{
    const int fd = OpenAt(0x20);
    const ProtectedPage unmapped(PROT_NONE);
    const ProtectedPage readOnly(PROT_READ);
    uint8_t reg = kInfo;
    static uint8_t large[8193];
    std::vector<i2c_msg> many(43, i2c_msg{0x20, I2C_M_RD, 1, large});
    const auto rdwr = [fd](i2c_msg* messages, uint32_t count) {
        i2c_rdwr_ioctl_data transfer{messages, count};
        return ioctl(fd, I2C_RDWR, &transfer);
    };
    struct Case
    {
        const char* what;
        std::function<long()> call;
        int error;
        size_t transfers; // what reached the bus
    };
    const Case cases[] = {
        {"a write message without its buffer",
         [&] {
             i2c_msg message{0x20, 0, 5, nullptr};
             return rdwr(&message, 1);
         },
         EFAULT, 0},
        {"a message list where the program has no memory",
         [&] { return rdwr(unmapped.as<i2c_msg>(), 1); }, EFAULT, 0},
        {"no request", [&] { return ioctl(fd, I2C_RDWR, nullptr); }, EFAULT, 0},
        {"no message list", [&] { return rdwr(nullptr, 1); }, EINVAL, 0},
        {"no messages", [&] { return rdwr(&many[0], 0); }, EINVAL, 0},
        {"43 messages", [&] { return rdwr(many.data(), 43); }, EINVAL, 0},
        {"a message of 8193 bytes",
         [&] {
             i2c_msg message{0x20, I2C_M_RD, sizeof large, large};
             return rdwr(&message, 1);
         },
         EINVAL, 0},
        {"a read into memory the program cannot write, answered once it is over",
         [&] {
             i2c_msg messages[2] = {{0x20, 0, 1, &reg}, {0x20, I2C_M_RD, 32, readOnly.as()}};
             return rdwr(messages, 2);
         },
         EFAULT, 2},
        {"an SMBus block the program has no memory for",
         [&] { return Block(fd, false, kCe0, *unmapped.as<i2c_smbus_data>()); }, EFAULT, 0},
        {"an SMBus read into memory the program cannot write",
         [&] { return Block(fd, true, kInfo, *readOnly.as<i2c_smbus_data>()); }, EFAULT, 1},
        {"the functions word into memory the program cannot write",
         [&] { return ioctl(fd, I2C_FUNCS, readOnly.as()); }, EFAULT, 0},
        {"a plain read into memory the program cannot write",
         [&] { return read(fd, readOnly.as(), 4); }, EFAULT, 1},
        {"a plain write from memory the program has not",
         [&] { return write(fd, unmapped.as(), 4); }, EFAULT, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        EXPECT_EQ(c.error, ErrnoOf(c.call()));
        EXPECT_EQ(c.transfers, Transfers("/dev/i2c-1").size());
    }
    // The program goes on: the adapter answers as before.
    i2c_smbus_data data = BlockOf(Bytes(32, 0));
    EXPECT_EQ(0, Block(fd, true, kInfo, data));
    close(fd);
}

TEST_F(I2cAdapterTest, PlainReadsAndWritesMoveAtMost8192Bytes)
{
    const int fd = OpenAt(0x20);
    std::vector<uint8_t> buffer(9000, 0);
    buffer[0] = kInfo;
    EXPECT_EQ(1, write(fd, buffer.data(), 1));
    EXPECT_EQ(8192, read(fd, buffer.data(), buffer.size()));
    EXPECT_EQ(8192u, Transfers("/dev/i2c-1").back().in.size());
    close(fd);
}

TEST_F(I2cAdapterTest, PlainMessagesReadFromTheAddressedRegister)
{
    int fd = OpenAt(0x20);
    uint8_t reg = kInfo;
    uint8_t info[32] = {};
    // The first message writes the register number and the second reads 32 bytes, joined in one
    // transaction so that nothing can come between them. On success the ioctl returns the number
    // of messages, 2, not a byte count.
    i2c_msg messages[2] = {{0x20, 0, 1, &reg}, {0x20, I2C_M_RD, 32, info}};
    i2c_rdwr_ioctl_data transfer{messages, 2};
    ASSERT_EQ(2, ioctl(fd, I2C_RDWR, &transfer));
    EXPECT_EQ(BoardBytes(1, 0x20, "info"), Bytes(info, info + 32));

    // The first byte selects register 19 and the other six are its data, so write reports 7.
    const uint8_t ce1[] = {19, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(7, write(fd, ce1, sizeof ce1));
    uint8_t back[6] = {};
    // A plain read names no register: it starts at the beginning of the one selected last, 19, and
    // not behind the bytes just written.
    EXPECT_EQ(6, read(fd, back, sizeof back));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), Bytes(back, back + 6));
    close(fd);
}
} // namespace
