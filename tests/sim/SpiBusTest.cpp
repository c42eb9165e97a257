// The simulated spidev nodes: configuration requests, routing of transfers by chip
// select and by sub-address lines, and frames across several transfers.
#include "RawDevices.hpp"
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
// Bus 0 has sub-address lines on GPIO 5 (bit 0), 6 (bit 1) and 13 (bit 3); bit 2 has
// none. Chips answer with recognisable fill bytes.
const char* const kScenario = R"({
  "pi": {"revision": "c03111"},
  "spi": {
    "nodes": [{"bus": 1, "cs": 2}],
    "address_lines": {"0": [5, 6, 0, 13]},
    "chips": [
      {"model": "fill", "fill": 160, "bus": 0, "cs": 0},
      {"model": "fill", "fill": 161, "bus": 0, "cs": 1, "sub_address": 0},
      {"model": "fill", "fill": 171, "bus": 0, "cs": 1, "sub_address": 11}
    ]
  }
})";

// Starts the same scenario afresh for each test. Its chips answer every byte with their own fill
// value, so the received bytes tell which chip was reached: 160 on spidev0.0, 161 or 171 on
// spidev0.1 depending on the sub-address lines, and 0xFF where no chip answers.
class SpiBusTest : public SimTest
{
  protected:
    void SetUp() override { Start(kScenario); }

    static Bytes Transfer(const char* node, const Bytes& out) { return SpiExchange(node, out); }

    // Drives sub-address lines through the mapped GPIO registers, as a program does.
    static void DriveLines(uint32_t high, uint32_t low)
    {
        // The mapping is dropped on return, but the pins keep their levels for the transfers that
        // follow.
        MappedGpio mapping;
        volatile uint32_t* gpio = mapping.words();
        // The function select registers hold three bits per pin, 001 being output: pin 5 starts at
        // bit 15 and pin 6 at bit 18. The plain store makes the other pins of this word inputs.
        gpio[0] = (1u << 15) | (1u << 18); // pins 5 and 6 output
        // The second word starts at pin 10, so pin 13 has its field at bit (13 - 10) * 3 = 9.
        gpio[1] = 1u << 9;                 // pin 13 output
        // Word 10 clears pins and word 7 sets them. Zero bits change nothing in either, so a line
        // named in neither mask keeps its level; callers name all three lines.
        gpio[10] = low;
        gpio[7] = high;
    }
};

TEST_F(SpiBusTest, TransfersGoToTheChipOnTheirChipSelect)
{
    EXPECT_EQ(Bytes(3, 160), Transfer("/dev/spidev0.0", {1, 2, 3}));
    // No line has been driven yet, so the sub-address is 0 and the chip with fill 161 answers.
    EXPECT_EQ(Bytes(2, 161), Transfer("/dev/spidev0.1", {4, 5}));
    EXPECT_EQ(Bytes(2, 0xFF), Transfer("/dev/spidev1.2", {6, 7})) << "nothing wired: floating";

    std::vector<Logged> transfers = Transfers("/dev/spidev0.0");
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ((Bytes{1, 2, 3}), transfers[0].out);
    EXPECT_EQ(Bytes(3, 160), transfers[0].in);
    EXPECT_EQ(0, transfers[0].address);
}

TEST_F(SpiBusTest, SubAddressLinesChooseTheChipAtTheMomentOfTheTransfer)
{
    DriveLines((1u << 5) | (1u << 6) | (1u << 13), 0); // sub-address 0b1011 = 11
    EXPECT_EQ(Bytes(1, 171), Transfer("/dev/spidev0.1", {0}));
    EXPECT_EQ(Bytes(1, 160), Transfer("/dev/spidev0.0", {0})) << "a chip without a sub-address";
    // Only bit 0 stays high, which makes sub-address 1; the node still accepts the transfer, but
    // no chip drives the data.
    DriveLines(1u << 5, (1u << 6) | (1u << 13)); // sub-address 1: nothing there
    EXPECT_EQ(Bytes(1, 0xFF), Transfer("/dev/spidev0.1", {0}));
    DriveLines(0, (1u << 5) | (1u << 6) | (1u << 13));
    EXPECT_EQ(Bytes(1, 161), Transfer("/dev/spidev0.1", {0}));

    std::vector<Logged> transfers = Transfers("/dev/spidev0.1");
    ASSERT_EQ(3u, transfers.size());
    // The log keeps the sub-address as it stood at each transfer, not the one the lines show now.
    EXPECT_EQ(11, transfers[0].address);
    EXPECT_EQ(1, transfers[1].address);
    EXPECT_EQ(0, transfers[2].address);
}

TEST_F(SpiBusTest, NodesExistOnlyWhereTheScenarioHasThem)
{
    EXPECT_EQ(-1, open("/dev/spidev0.2", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    // Bus 1 does exist, but with chip select 2 alone; a bus does not bring its other nodes with
    // it.
    EXPECT_EQ(-1, open("/dev/spidev1.0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(SpiBusTest, ConfigurationRequestsFollowThePisController)
{
    int fd = open("/dev/spidev0.0", O_RDWR);
    uint8_t mode = SPI_MODE_3;
    EXPECT_EQ(0, ioctl(fd, SPI_IOC_WR_MODE, &mode));
    mode = SPI_LSB_FIRST; // the controller shifts MSB first only
    EXPECT_EQ(-1, ioctl(fd, SPI_IOC_WR_MODE, &mode));
    EXPECT_EQ(EINVAL, errno);
    uint8_t bits = 16;
    EXPECT_EQ(-1, ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits));
    bits = 8;
    EXPECT_EQ(0, ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits));
    uint32_t speed = 10000000;
    EXPECT_EQ(0, ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed));
    uint8_t readMode = 0;
    uint32_t readSpeed = 0;
    // Reading back SPI_MODE_3 also shows that the refused LSB-first request left the earlier mode
    // in place.
    ASSERT_EQ(0, ioctl(fd, SPI_IOC_RD_MODE, &readMode));
    ASSERT_EQ(0, ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &readSpeed));
    EXPECT_EQ(SPI_MODE_3, readMode);
    EXPECT_EQ(10000000u, readSpeed);

    uint8_t out[2] = {0xAB, 0xCD};
    // Speed and word size stay zero, which for spidev means the node's own settings; the log below
    // therefore shows 10 MHz and 8 bits.
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(out);
    transfer.len = 2;
    transfer.delay_usecs = 7;
    EXPECT_EQ(2, ioctl(fd, SPI_IOC_MESSAGE(1), &transfer)) << "no receive buffer is fine";
    close(fd);

    std::vector<Logged> requests = Log("/dev/spidev0.0", ORVELSIM_OP_IOCTL);
    // Two mode, two word size and one speed request. The two read requests and the message do not
    // appear under this operation.
    ASSERT_EQ(5u, requests.size());
    EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
    // The log holds the value behind the pointer, here SPI_MODE_3, and not the pointer itself.
    EXPECT_EQ(3u, requests[0].argument);
    // Refused requests are logged too, with their negative errno.
    EXPECT_EQ(-EINVAL, requests[1].result);
    std::vector<Logged> transfers = Transfers("/dev/spidev0.0");
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(10000000u, transfers[0].speedHz);
    EXPECT_EQ(7, transfers[0].delayUsecs);
    EXPECT_EQ(8, transfers[0].bitsPerWord);
    EXPECT_EQ(3, transfers[0].mode);
}

TEST_F(SpiBusTest, MessagesOfSeveralTransfersAndTheirLimits)
{
    int fd = open("/dev/spidev0.0", O_RDWR);
    uint8_t first[2] = {1, 2};
    uint8_t second[3] = {3, 4, 5};
    uint8_t in[5] = {};
    spi_ioc_transfer transfers[2] = {};
    transfers[0].tx_buf = reinterpret_cast<uintptr_t>(first);
    transfers[0].rx_buf = reinterpret_cast<uintptr_t>(in);
    transfers[0].len = 2;
    transfers[1].tx_buf = reinterpret_cast<uintptr_t>(second);
    transfers[1].rx_buf = reinterpret_cast<uintptr_t>(in + 2);
    transfers[1].len = 3;
    // The result is the number of bytes over all transfers of the message, 2 + 3.
    EXPECT_EQ(5, ioctl(fd, SPI_IOC_MESSAGE(2), transfers));
    EXPECT_EQ(Bytes(5, 160), Bytes(in, in + 5));
    EXPECT_EQ(2u, Transfers("/dev/spidev0.0").size()) << "one entry per transfer";

    // One byte more than spidev's default buffer of 4096 bytes takes in a message.
    Bytes big(4097, 0);
    spi_ioc_transfer tooLong{};
    tooLong.tx_buf = reinterpret_cast<uintptr_t>(big.data());
    tooLong.len = 4097;
    EXPECT_EQ(-1, ioctl(fd, SPI_IOC_MESSAGE(1), &tooLong));
    EXPECT_EQ(EMSGSIZE, errno);

    Fault("/dev/spidev0.0", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(-1, ioctl(fd, SPI_IOC_MESSAGE(2), transfers));
    EXPECT_EQ(EIO, errno);
    // Replaces only the returned count: the message is 5 bytes long, but the call answers 3. That
    // it answers at all shows that the EIO fault before it is spent.
    Fault("/dev/spidev0.0", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 3);
    EXPECT_EQ(3, ioctl(fd, SPI_IOC_MESSAGE(2), transfers)) << "a short count";
    close(fd);
}

TEST_F(SpiBusTest, PointersTheKernelRefusesAreRefusedAsItRefusesThem)
{
    const int fd = open("/dev/spidev0.0", O_RDWR);
    // Two kinds of bad pointer are needed: memory without access fails when the kernel reads from
    // it, read-only memory only when it writes to it.
    const ProtectedPage unmapped(PROT_NONE);
    const ProtectedPage readOnly(PROT_READ);
    uint8_t out[2] = {1, 2};
    // Sends a one-transfer message of two bytes with the given pointers; a null `rx` asks for no
    // received bytes.
    const auto message = [fd](const void* tx, void* rx) {
        spi_ioc_transfer transfer{};
        transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
        transfer.rx_buf = reinterpret_cast<uintptr_t>(rx);
        transfer.len = 2;
        return ioctl(fd, SPI_IOC_MESSAGE(1), &transfer);
    };
    struct Case
    {
        const char* what;
        std::function<long()> call;
        // Is 1 only for the unwritable receive buffer, because the received bytes are copied out
        // after the frame has been on the bus.
        size_t transfers; // what reached the bus
    };
    const Case cases[] = {
        {"bytes to send where the program has no memory",
         [&] { return message(unmapped.as(), nullptr); }, 0},
        {"transfers where the program has no memory",
         [&] { return ioctl(fd, SPI_IOC_MESSAGE(2), unmapped.as()); }, 0},
        {"received bytes into memory the program cannot write, answered once the frame is over",
         [&] { return message(out, readOnly.as()); }, 1},
        {"a setting read into memory the program cannot write",
         [&] { return ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, readOnly.as()); }, 0},
        {"a setting written from memory the program has not",
         [&] { return ioctl(fd, SPI_IOC_WR_MODE32, unmapped.as()); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keeps the transfer of one case out of the next one's count.
        OrvelSimLogClear();
        EXPECT_EQ(EFAULT, ErrnoOf(c.call()));
        EXPECT_EQ(c.transfers, Transfers("/dev/spidev0.0").size());
    }
    EXPECT_EQ(Bytes(2, 160), Transfer("/dev/spidev0.0", {1, 2})) << "the program goes on";
    close(fd);
}
} // namespace
