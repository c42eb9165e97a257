// SPI transfers through the simulated spidev nodes, with and without sub-address lines
// driven through the simulated GPIO registers (of every Pi of the matrix).
#include "PiKinds.hpp"
#include "SimTest.hpp"

#include "OrvelGpio.h"
#include "OrvelSpi.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <linux/spi/spidev.h>
#include <string>
#include <thread>

using namespace orveltest;

namespace
{
// Bus 0 carries its sub-address bits 0 to 3 on GPIO 5, 6, 12 and 13, bus 1 on 22 to 25.
// Fill chips answer with a byte that names them: 0x<cs><sub-address> on bus 0.
const std::string kWiring = R"(
  "spi": {
    "nodes": [{"bus": 0, "cs": 0}, {"bus": 0, "cs": 1}, {"bus": 0, "cs": 7}],
    "address_lines": {"0": [5, 6, 12, 13], "1": [22, 23, 24, 25]},
    "chips": [
      {"model": "fill", "fill": 17, "bus": 0, "cs": 1, "sub_address": 1},
      {"model": "fill", "fill": 33, "bus": 0, "cs": 1, "sub_address": 2},
      {"model": "fill", "fill": 2, "bus": 0, "cs": 0, "sub_address": 2},
      {"model": "fill", "fill": 1, "bus": 0, "cs": 0, "sub_address": 1},
      {"model": "fill", "fill": 160, "bus": 1, "cs": 2}
    ]
  })";
// Joins the Pi description, which ends in a comma, to kWiring, which has no outer braces of its
// own. It must stay below kWiring, as it is built from that string when the program starts.
const std::string kScenario = R"({
  "pi": {"revision": "c03111"},)" +
                              kWiring + "}";

// The position in the map is the bit number: GPIO 5 carries bit 0 (value 1) and GPIO 13 bit 3
// (value 8). The order has to agree with address_lines in kWiring, or the simulated chips would
// see a different sub-address from the one driven.
constexpr OrvelSpiDesc_t kBus0Lines{
    ORVEL_SPI_BUS_0, {ORVEL_GPIO_PIN_5, ORVEL_GPIO_PIN_6, ORVEL_GPIO_PIN_12, ORVEL_GPIO_PIN_13}};
constexpr OrvelSpiDesc_t kBus1Lines{
    ORVEL_SPI_BUS_1, {ORVEL_GPIO_PIN_22, ORVEL_GPIO_PIN_23, ORVEL_GPIO_PIN_24, ORVEL_GPIO_PIN_25}};

// Runs on the one Pi of kScenario and gives each test a constructed GPIO control and an empty log,
// so that log counts cover only what the test itself did.
class SpiTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(kScenario);
        // The model number has to suit the Pi that kScenario describes; SpiLinesTest takes it from
        // its parameter instead.
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, 17));
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        // The result is ignored because a test may have destroyed the GPIO control itself.
        OrvelGpioDestroy(&mGpio);
        SimTest::TearDown();
    }

    // A record on `bus` opened at `channel`, 1 MHz, mode 0.
    static void OpenAt(OrvelSpiCtrl_t& spi, OrvelSpiBus_t bus, uint_t channel,
                       OrvelSpiSubAdrGpioCtrl_t* pSa)
    {
        // Callers pass records they have not initialised, and constructing over leftover memory
        // could look like constructing an open record again. The reset also forgets an open
        // descriptor, so a record that is reused here must have been closed or destroyed first.
        spi = OrvelSpiCtrl_t{};
        // A failed ASSERT leaves only this helper; the calling test carries on with a record that
        // is not open.
        ASSERT_EQ(0, OrvelSpiConstruct(&spi, bus, 1, pSa));
        ASSERT_EQ(0, OrvelSpiOpen(&spi, channel, 1000000, 0));
    }

    // One transfer of `length` zero bytes; the bytes received.
    static Bytes Exchange(const OrvelSpiCtrl_t& spi, size_t length = 1)
    {
        Bytes out(length, 0);
        Bytes in(length, 0);
        // Not fatal, so the buffer is returned after a failure too. It starts as zeros and no chip
        // in kWiring fills with 0, so a reply that never came cannot pass for a chip's answer.
        EXPECT_EQ(static_cast<int>(length),
                  OrvelSpiWriteRead(&spi, in.data(), out.data(), static_cast<uint_t>(length)));
        return in;
    }

    // Gives the sub-address that was on the lines at the node's latest transfer. Sub-addresses run
    // from 0 to 15, so -100 for "no transfer" cannot match an expected one.
    static int LastTransferAddress(const std::string& node)
    {
        std::vector<Logged> transfers = Transfers(node);
        return transfers.empty() ? -100 : transfers.back().address;
    }

    OrvelGpioCtrl_t mGpio{};
};

// The tests of the sub-address lines, on each simulated Pi.
class SpiLinesTest : public SpiTest, public ::testing::WithParamInterface<PiKind>
{
  protected:
    // Replaces SpiTest::SetUp without calling it, so kScenario is not started first. TearDown is
    // still inherited and destroys mGpio.
    void SetUp() override { Restart(); }

    // The Pi of the parameter afresh, with its GPIO mapped; an empty log.
    void Restart()
    {
        // The old control is released before Start replaces the Pi beneath it. On the first call
        // mGpio is still zero-filled and the result does not matter.
        OrvelGpioDestroy(&mGpio);
        Start(piScenario(GetParam(), "", kWiring));
        mGpio = OrvelGpioCtrl_t{};
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, GetParam().model));
        OrvelSimLogClear();
    }
};

TEST_P(SpiLinesTest, ChannelsMapToTheirNodeAndSubAddress)
{
    struct Case
    {
        OrvelSpiBus_t bus;
        bool withLines;
        uint_t channel;
        int result;
        const char* node; // opened, or nullptr when nothing may be opened
        int subAddress;
    };
    // With lines, bus 0 has two chip selects and bus 1 three, and channel = sub-address * chip
    // selects + chip select. So 5 on bus 0 is 2 * 2 + 1, and 47 on bus 1 is 15 * 3 + 2. The first
    // channels past the end are 16 * 2 = 32 and 16 * 3 = 48. Without lines the channel is the chip
    // select itself and the sub-address is 0.
    const Case cases[] = {
        {ORVEL_SPI_BUS_0, true, 5, 0, "/dev/spidev0.1", 2},
        {ORVEL_SPI_BUS_0, true, 4, 0, "/dev/spidev0.0", 2},
        {ORVEL_SPI_BUS_0, true, 31, 0, "/dev/spidev0.1", 15},
        {ORVEL_SPI_BUS_0, true, 0, 0, "/dev/spidev0.0", 0},
        {ORVEL_SPI_BUS_0, true, 32, EINVAL, nullptr, 0},
        {ORVEL_SPI_BUS_0, true, ORVEL_SPI_CHAN_NONE, EINVAL, nullptr, 0},
        {ORVEL_SPI_BUS_1, true, 47, 0, "/dev/spidev1.2", 15},
        {ORVEL_SPI_BUS_1, true, 48, EINVAL, nullptr, 0},
        {ORVEL_SPI_BUS_0, false, 1, 0, "/dev/spidev0.1", 0},
        {ORVEL_SPI_BUS_0, false, 7, 0, "/dev/spidev0.7", 0},
        {ORVEL_SPI_BUS_0, false, 32, EINVAL, nullptr, 0},
        {ORVEL_SPI_BUS_1, false, 2, 0, "/dev/spidev1.2", 0},
        {ORVEL_SPI_BUS_1, false, 47, ENOENT, "/dev/spidev1.47", 0}, // asked for, not there
        {ORVEL_SPI_BUS_1, false, ORVEL_SPI_CHAN_NONE, EINVAL, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bus " << c.bus << (c.withLines ? " with" : " without")
                                        << " lines, channel " << c.channel);
        // The clear per case lets the checks below expect exactly one open, or none.
        OrvelSimLogClear();
        OrvelSpiSubAdrGpioCtrl_t lines{};
        if (c.withLines)
        {
            ASSERT_EQ(0, OrvelSpiConstructGpioSA(
                             &lines, c.bus == ORVEL_SPI_BUS_0 ? &kBus0Lines : &kBus1Lines, &mGpio));
        }
        OrvelSpiCtrl_t spi{};
        ASSERT_EQ(0, OrvelSpiConstruct(&spi, c.bus, 1, c.withLines ? &lines : nullptr));
        EXPECT_EQ(c.result, OrvelSpiOpen(&spi, c.channel, 1000000, 0));

        std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
        if (c.node == nullptr)
        {
            EXPECT_TRUE(opens.empty());
        }
        else
        {
            ASSERT_EQ(1u, opens.size());
            EXPECT_EQ(c.node, opens[0].device);
            EXPECT_EQ(uint64_t{O_RDWR}, opens[0].argument);
        }
        if (c.result == 0)
        {
            EXPECT_EQ(c.channel, spi.channel);
            EXPECT_EQ(c.subAddress, spi.subAddress);
            Exchange(spi);
            // The record's subAddress shows only what was computed at open; the logged address
            // shows that the GPIO lines really carried it during the transfer.
            EXPECT_EQ(c.subAddress, LastTransferAddress(c.node)) << "the lines at the transfer";
        }
        else
        {
            EXPECT_EQ(-1, spi.handle);
        }
        // The record goes before the lines because it refers to their control, which each transfer
        // consults.
        EXPECT_EQ(0, OrvelSpiDestroy(&spi));
        if (c.withLines)
        {
            EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
        }
    }
}

TEST_F(SpiTest, OpenConfiguresClockModeBitsAndSpeed)
{
    // Pairs of the mode asked for and the mode configured. Only the two low bits get through: 7
    // and 0xFF become 3, and SPI_CS_HIGH, which lies outside those bits, becomes 0.
    const std::pair<uint_t, uint64_t> modes[] = {{0, 0}, {1, 1},           {2, 2},   {3, 3},
                                                 {7, 3}, {SPI_CS_HIGH, 0}, {0xFF, 3}};
    for (const auto& [mode, configured] : modes)
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        OrvelSimLogClear();
        OrvelSpiCtrl_t spi{};
        ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_0, 0, nullptr));
        // Constructing sets a starting speed of 100 kHz, which a successful open replaces.
        EXPECT_EQ(100000u, spi.speedHz);
        ASSERT_EQ(0, OrvelSpiOpen(&spi, 0, 10000000, mode));
        std::vector<Logged> requests = Log("/dev/spidev0.0", ORVELSIM_OP_IOCTL);
        // The order is part of the check: mode, then word size, then speed, and nothing else.
        ASSERT_EQ(3u, requests.size());
        EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
        EXPECT_EQ(configured, requests[0].argument);
        EXPECT_EQ(SPI_IOC_WR_BITS_PER_WORD, requests[1].request);
        EXPECT_EQ(8u, requests[1].argument);
        EXPECT_EQ(SPI_IOC_WR_MAX_SPEED_HZ, requests[2].request);
        EXPECT_EQ(10000000u, requests[2].argument);
        EXPECT_EQ(10000000u, spi.speedHz);
        EXPECT_EQ(8, spi.bitsPerWord);
        EXPECT_GE(spi.handle, 0);
        EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    }
}

TEST_F(SpiTest, AFailedConfigurationRequestClosesTheNode)
{
    const unsigned long requests[] = {SPI_IOC_WR_MODE, SPI_IOC_WR_BITS_PER_WORD,
                                      SPI_IOC_WR_MAX_SPEED_HZ};
    // Each pass lets the requests before `failing` succeed. With failing = 1 the mode is set and
    // the word size is refused, so two ioctls are logged and the speed is not attempted.
    for (size_t failing = 0; failing < 3; ++failing)
    {
        SCOPED_TRACE(failing);
        OrvelSimLogClear();
        Fault("/dev/spidev0.1", ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, ENOTTY, 1, -1, -1,
              requests[failing]);
        OrvelSpiCtrl_t spi{};
        ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_0, 0, nullptr));
        EXPECT_EQ(ENOTTY, OrvelSpiOpen(&spi, 1, 1000000, 0));
        EXPECT_EQ(-1, spi.handle);
        EXPECT_EQ(failing + 1, Log("/dev/spidev0.1", ORVELSIM_OP_IOCTL).size())
            << "nothing configured after the failure";
        EXPECT_EQ(1u, Log("/dev/spidev0.1", ORVELSIM_OP_CLOSE).size());
        uint8_t byte = 0;
        // The failed open leaves the record constructed but closed: a transfer is refused with
        // -EINVAL, yet destroying it succeeds.
        EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&spi, &byte, &byte, 1));
        EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    }
}

TEST_F(SpiTest, WriteReadMakesOneTransferOfTheRecordsSettings)
{
    OrvelSpiCtrl_t spi{};
    // The 7 is the delay in microseconds, which must turn up in each transfer. Without lines,
    // channel 2 on bus 1 is chip select 2, where the chip filling with 160 sits.
    ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_1, 7, nullptr));
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 2, 2000000, 1));
    uint8_t out[3] = {0x12, 0x34, 0x56};
    uint8_t in[3] = {};
    EXPECT_EQ(3, OrvelSpiWriteRead(&spi, in, out, 3));
    EXPECT_EQ(Bytes(3, 160), Bytes(in, in + 3));

    // One buffer serves both directions; the log must still show AB CD as sent, although the reply
    // has overwritten them by then.
    uint8_t both[2] = {0xAB, 0xCD}; // sent and received in place
    EXPECT_EQ(2, OrvelSpiWriteRead(&spi, both, both, 2));
    EXPECT_EQ(Bytes(2, 160), Bytes(both, both + 2));

    std::vector<Logged> transfers = Transfers("/dev/spidev1.2");
    ASSERT_EQ(2u, transfers.size());
    // SPI_IOC_MESSAGE(1) carries a single spi_ioc_transfer, so sending and receiving happen in the
    // same clocked bytes rather than one after the other.
    EXPECT_EQ(SPI_IOC_MESSAGE(1), transfers[0].request);
    EXPECT_EQ((Bytes{0x12, 0x34, 0x56}), transfers[0].out);
    EXPECT_EQ(Bytes(3, 160), transfers[0].in);
    EXPECT_EQ(2000000u, transfers[0].speedHz);
    EXPECT_EQ(7, transfers[0].delayUsecs);
    EXPECT_EQ(8, transfers[0].bitsPerWord);
    EXPECT_EQ(1, transfers[0].mode);
    EXPECT_EQ(3, transfers[0].result);
    EXPECT_EQ((Bytes{0xAB, 0xCD}), transfers[1].out);

    Fault("/dev/spidev1.2", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EMSGSIZE);
    EXPECT_EQ(-EMSGSIZE, OrvelSpiWriteRead(&spi, in, out, 3));
    // A short count is passed on unchanged and not turned into an error, so a caller has to
    // compare the result with the length it asked for.
    Fault("/dev/spidev1.2", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 1);
    EXPECT_EQ(1, OrvelSpiWriteRead(&spi, in, out, 3)) << "the count the driver reports";
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
}

TEST_P(SpiLinesTest, WriteReadRefusesBadArgumentsAndSkipsEmptyTransfers)
{
    OrvelSpiSubAdrGpioCtrl_t lines{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &mGpio));
    OrvelSpiCtrl_t channel5;
    OpenAt(channel5, ORVEL_SPI_BUS_0, 5, &lines); // sub-address 2
    OrvelSpiCtrl_t channel3;
    OpenAt(channel3, ORVEL_SPI_BUS_0, 3, &lines); // sub-address 1
    // Leaves sub-address 2 on the lines, GPIO 5 low and GPIO 6 high, as the state that the refused
    // and empty calls below must not disturb.
    EXPECT_EQ(Bytes(1, 33), Exchange(channel5));
    OrvelSimLogClear();

    uint8_t byte = 0;
    // Channel 3 has sub-address 1, so had this call driven the lines, GPIO 5 would now be high and
    // GPIO 6 low.
    EXPECT_EQ(0, OrvelSpiWriteRead(&channel3, &byte, &byte, 0));
    EXPECT_EQ(0, Level(5)) << "the lines keep the last sub-address, 2";
    EXPECT_EQ(1, Level(6));
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&channel3, nullptr, &byte, 1));
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&channel3, &byte, nullptr, 1));
    // Refusals of a byte-moving call are negative: +5 would read as a count of 5.
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(nullptr, &byte, &byte, 1));
    OrvelSpiCtrl_t unconstructed{};
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&unconstructed, &byte, &byte, 1));
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&unconstructed, &byte, &byte, 5));
    EXPECT_EQ(0u, Transfers("/dev/spidev0.1").size());
    EXPECT_EQ(1, Level(6));

    ASSERT_EQ(0, OrvelSpiClose(&channel3));
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&channel3, &byte, &byte, 1));
    EXPECT_EQ(0, OrvelSpiDestroy(&channel3));
    EXPECT_EQ(0, OrvelSpiDestroy(&channel5));
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

TEST_P(SpiLinesTest, AnUnusableSubAddressControlIsRefusedWithoutTouchingTheBus)
{
    // Three controls without wiring to drive: never constructed, construct refused (GPIO 4
    // may not be a line), and destroyed after a record was opened with it.
    const OrvelSpiDesc_t badMap{
        ORVEL_SPI_BUS_0,
        {ORVEL_GPIO_PIN_4, ORVEL_GPIO_PIN_6, ORVEL_GPIO_PIN_12, ORVEL_GPIO_PIN_13}};
    OrvelSpiSubAdrGpioCtrl_t zeroFilled{};
    OrvelSpiSubAdrGpioCtrl_t refused{};
    ASSERT_EQ(EINVAL, OrvelSpiConstructGpioSA(&refused, &badMap, &mGpio));
    EXPECT_EQ(nullptr, refused.pDesc) << "no wiring kept by a failed construct";
    EXPECT_EQ(nullptr, refused.pGpio);
    OrvelSpiSubAdrGpioCtrl_t destroyed{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&destroyed, &kBus0Lines, &mGpio));
    OrvelSpiCtrl_t openedBefore;
    // Opened while the control is still good, so that the transfer below has an open descriptor
    // and can fail only because of the control.
    OpenAt(openedBefore, ORVEL_SPI_BUS_0, 5, &destroyed);
    ASSERT_EQ(0, OrvelSpiDestroyGpioSA(&destroyed));
    OrvelSimLogClear();

    uint8_t byte = 0;
    // The control is checked again at each transfer; a successful open is not enough once the
    // control has been destroyed.
    EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&openedBefore, &byte, &byte, 1));
    for (OrvelSpiSubAdrGpioCtrl_t* pControl : {&zeroFilled, &refused, &destroyed})
    {
        SCOPED_TRACE(pControl == &zeroFilled ? "zero-filled"
                     : pControl == &refused  ? "refused"
                                             : "destroyed");
        OrvelSpiCtrl_t spi{};
        // Constructing a record accepts an unusable control without complaint; it is the open that
        // refuses it.
        ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_0, 1, pControl));
        EXPECT_EQ(EINVAL, OrvelSpiOpen(&spi, 5, 1000000, 0));
        EXPECT_EQ(-1, spi.handle);
        EXPECT_EQ(-EINVAL, OrvelSpiWriteRead(&spi, &byte, &byte, 1));
        EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    }
    EXPECT_EQ(0u, OrvelSimLogCount()) << "no node opened, no line driven, no transfer";
    for (int line : {5, 6, 12, 13})
    {
        ExpectInput(GetParam(), line); // as the destroyed control left them
    }
    // Comes after the log count because closing this record's descriptor would itself be logged.
    // It also shows that a record can be destroyed after its control.
    EXPECT_EQ(0, OrvelSpiDestroy(&openedBefore));
}

TEST_P(SpiLinesTest, ATransferIsNotMadeWhenTheLinesCannotBeDriven)
{
    OrvelSpiSubAdrGpioCtrl_t lines{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &mGpio));
    OrvelSpiCtrl_t spi;
    OpenAt(spi, ORVEL_SPI_BUS_0, 3, &lines);
    // Takes the GPIO registers away while the control and the open record still depend on them.
    ASSERT_EQ(0, OrvelGpioDestroy(&mGpio));
    uint8_t byte = 0;
    EXPECT_EQ(-ENXIO, OrvelSpiWriteRead(&spi, &byte, &byte, 1));
    // A transfer made anyway would go out with whatever sub-address the lines last held and could
    // reach the wrong chip.
    EXPECT_EQ(0u, Transfers("/dev/spidev0.1").size());
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    // Releasing the control succeeds although its pins can no longer be set back to input.
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

TEST_F(SpiTest, CloseDestroyAndConstructGiveTheDescriptorBack)
{
    OrvelSpiCtrl_t spi{};
    EXPECT_EQ(EIO, OrvelSpiClose(&spi));
    EXPECT_EQ(EIO, OrvelSpiDestroy(&spi));
    EXPECT_EQ(EIO, OrvelSpiClose(nullptr));
    EXPECT_EQ(EIO, OrvelSpiDestroy(nullptr));
    EXPECT_EQ(EIO, OrvelSpiConstruct(nullptr, ORVEL_SPI_BUS_0, 0, nullptr));
    EXPECT_EQ(EIO, OrvelSpiOpen(&spi, 0, 1000000, 0));
    // 2 is one past the last bus. The refused construct leaves the record unusable, as the open
    // after it shows.
    EXPECT_EQ(EINVAL, OrvelSpiConstruct(&spi, static_cast<OrvelSpiBus_t>(2), 0, nullptr));
    EXPECT_EQ(EIO, OrvelSpiOpen(&spi, 0, 1000000, 0)) << "left unconstructed";

    OpenAt(spi, ORVEL_SPI_BUS_0, 0, nullptr);
    EXPECT_EQ(0, OrvelSpiClose(&spi));
    EXPECT_EQ(-1, spi.handle);
    EXPECT_EQ(0, OrvelSpiClose(&spi)) << "nothing open";
    // The second close returned 0 without a system call, so the count is still 1.
    EXPECT_EQ(1u, Log("/dev/spidev0.0", ORVELSIM_OP_CLOSE).size());

    // Opening again, constructing again and destroying each close what is open.
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 0, 1000000, 0));
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 1, 1000000, 0));
    // The log is not cleared in this test, so counts add up: one close from OrvelSpiClose above
    // and one from reopening the record at channel 1.
    EXPECT_EQ(2u, Log("/dev/spidev0.0", ORVELSIM_OP_CLOSE).size());
    ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_1, 0, nullptr));
    EXPECT_EQ(1u, Log("/dev/spidev0.1", ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(-1, spi.handle);
    EXPECT_EQ(100000u, spi.speedHz);
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 2, 1000000, 0));
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    EXPECT_EQ(1u, Log("/dev/spidev1.2", ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(0u, spi.constructedFlg);
    EXPECT_EQ(EIO, OrvelSpiDestroy(&spi));

    // A failed close still gives the descriptor up.
    OpenAt(spi, ORVEL_SPI_BUS_0, 0, nullptr);
    // On Linux a close that ends in EINTR has already released the descriptor. Trying again could
    // close a descriptor that another thread has since been given, so the record must forget it at
    // once.
    Fault("/dev/spidev0.0", ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, EINTR);
    EXPECT_EQ(EINTR, OrvelSpiClose(&spi));
    EXPECT_EQ(-1, spi.handle);
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));

    size_t opens = Log("", ORVELSIM_OP_OPEN).size();
    // The failed close is counted as well, so the two totals match only if each open was followed
    // by exactly one attempt to close.
    EXPECT_EQ(opens, Log("", ORVELSIM_OP_CLOSE).size()) << "every descriptor given back";
}

TEST_P(SpiLinesTest, ConstructGpioSAChecksTheMapAndDrivesItsLinesLow)
{
    struct Case
    {
        OrvelSpiDesc_t desc;
        int result;
    };
    const auto pin = [](int n) {
        return static_cast<OrvelGpioPin_t>(n);
    };
    // Entry 0 means that the bit has no line, so {5, 0, 24, 0} is accepted and drives two pins.
    // Each refused case has a single bad value, GPIO 4, 26 or 28 or the bus number 2, among
    // otherwise good ones, so the refusal can be traced to it.
    const Case cases[] = {
        {kBus0Lines, 0},
        {{ORVEL_SPI_BUS_1, {pin(27), pin(19), pin(20), pin(21)}}, 0},
        {{ORVEL_SPI_BUS_0, {pin(5), pin(0), pin(24), pin(0)}}, 0},
        {{ORVEL_SPI_BUS_0, {pin(4), pin(6), pin(12), pin(13)}}, EINVAL},
        {{ORVEL_SPI_BUS_0, {pin(5), pin(6), pin(12), pin(26)}}, EINVAL},
        {{ORVEL_SPI_BUS_0, {pin(5), pin(6), pin(12), pin(28)}}, EINVAL},
        {{static_cast<OrvelSpiBus_t>(2), {pin(5), pin(6), pin(12), pin(13)}}, EINVAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "lines " << c.desc.adrGpioMap[0] << " " << c.desc.adrGpioMap[1] << " "
                     << c.desc.adrGpioMap[2] << " " << c.desc.adrGpioMap[3]);
        // Starts from fresh registers, since pins set by the previous case would spoil the checks
        // for untouched pins.
        Restart();
        // Every line's latch is high beforehand: the lines must be driven low.
        uint32_t lineBits = 0;
        for (OrvelGpioPin_t line : c.desc.adrGpioMap)
        {
            // Leaves out 0, which is no line, and numbers from 28 up. For {5, 0, 24, 0} the mask
            // is 1 << 5 | 1 << 24 = 0x1000020.
            lineBits |= line != 0 && line < 28 ? 1u << line : 0;
        }
        SetLatchesHigh(GetParam(), lineBits);
        OrvelSpiSubAdrGpioCtrl_t lines{};
        EXPECT_EQ(c.result, OrvelSpiConstructGpioSA(&lines, &c.desc, &mGpio));
        for (OrvelGpioPin_t line : c.desc.adrGpioMap)
        {
            if (line != 0 && line < 28)
            {
                if (c.result == 0)
                {
                    ExpectOutput(GetParam(), line);
                }
                else
                {
                    // In {5, 6, 12, 26} the good pins come before the bad one, so this holds only
                    // if the whole map is checked before the first pin is changed.
                    ExpectUntouched(GetParam(), line);
                }
                // Holds for both outcomes: an accepted line is driven low despite its high latch,
                // and a refused one is still not an output, so the latch does not show.
                EXPECT_EQ(0, Level(line)) << line;
            }
        }
        if (c.result == 0)
        {
            EXPECT_EQ(1u, lines.constructedFlg);
            EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
            for (OrvelGpioPin_t line : c.desc.adrGpioMap)
            {
                if (line != 0)
                {
                    ExpectInput(GetParam(), line); // back to input
                }
            }
        }
        // Both paths end with an unconstructed control: an accepted one was destroyed just above,
        // and a refused one never became constructed.
        EXPECT_EQ(EIO, OrvelSpiDestroyGpioSA(&lines));
    }
}

TEST_P(SpiLinesTest, ConstructGpioSAEdgeCases)
{
    OrvelSpiSubAdrGpioCtrl_t lines{};
    EXPECT_EQ(EINVAL, OrvelSpiConstructGpioSA(&lines, nullptr, &mGpio));
    EXPECT_EQ(EINVAL, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, nullptr));
    EXPECT_EQ(EIO, OrvelSpiConstructGpioSA(nullptr, &kBus0Lines, &mGpio));
    EXPECT_EQ(EIO, OrvelSpiDestroyGpioSA(nullptr));

    // A map of all zeros drives no line at all, not even GPIO 0.
    DriveDirectly(GetParam(), 0, 1);
    // The functions of all pins are recorded after GPIO 0 was set up, so that the comparison below
    // shows only what constructing with the empty map changes.
    int modes[ORVEL_GPIO_PIN_MAX];
    for (int pin = 0; pin < ORVEL_GPIO_PIN_MAX; ++pin)
    {
        modes[pin] = Mode(pin);
    }
    const OrvelSpiDesc_t none{ORVEL_SPI_BUS_0, {}};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &none, &mGpio));
    for (int pin = 0; pin < ORVEL_GPIO_PIN_MAX; ++pin)
    {
        EXPECT_EQ(modes[pin], Mode(pin)) << "no pin's function changed: " << pin;
    }
    EXPECT_EQ(1, Level(0));
    OrvelSpiCtrl_t spi;
    // Channel 3 carries sub-address 1, whose bits 1 to 3 are clear. If the zero entries were taken
    // for GPIO 0, those bits could pull it low during the exchange.
    OpenAt(spi, ORVEL_SPI_BUS_0, 3, &lines);
    Exchange(spi);
    EXPECT_EQ(1, Level(0));
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
    ExpectOutput(GetParam(), 0); // not a line, so not returned to input

    // A line that cannot be set to output leaves the control unconstructed.
    OrvelGpioCtrl_t unmapped{};
    // The map is valid here, so the error is ENXIO from the missing register mapping and not
    // EINVAL.
    EXPECT_EQ(ENXIO, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &unmapped));
    EXPECT_EQ(0u, lines.constructedFlg);

    // Constructing again releases the lines of the previous map.
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &mGpio));
    // The two maps share no pin: 5 and 13 must be inputs again while 22 has become an output.
    // Without the release, the old lines would stay driven with no control left to free them.
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus1Lines, &mGpio));
    ExpectInput(GetParam(), 5);
    ExpectInput(GetParam(), 13);
    ExpectOutput(GetParam(), 22);
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

TEST_P(SpiLinesTest, SubAddressDrivesOnlyTheLinesItHas)
{
    // Bit 2 has no line; GPIO 0 and GPIO 12 are outputs held high by someone else and
    // must stay so.
    const OrvelSpiDesc_t desc{
        ORVEL_SPI_BUS_0,
        {ORVEL_GPIO_PIN_5, ORVEL_GPIO_PIN_6, ORVEL_GPIO_PIN_NONE, ORVEL_GPIO_PIN_13}};
    OrvelSpiSubAdrGpioCtrl_t lines{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &desc, &mGpio));
    DriveDirectly(GetParam(), 0, 1);
    DriveDirectly(GetParam(), 12, 1);

    // On bus 0 the sub-address is the channel divided by 2: 10 gives 5, whose bits 0 and 2 are
    // set. Bit 0 raises GPIO 5, and bit 2 has no line and is dropped. Going from 15 to 0 at the
    // end shows that lines are also lowered, not just raised.
    const struct
    {
        uint_t channel;
        int line5, line6, line13;
    } cases[] = {
        {10, 1, 0, 0}, // sub-address 5 = 0101
        {20, 0, 1, 1}, // sub-address 10 = 1010
        {31, 1, 1, 1}, // sub-address 15
        {1, 0, 0, 0},  // sub-address 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channel);
        OrvelSpiCtrl_t spi;
        OpenAt(spi, ORVEL_SPI_BUS_0, c.channel, &lines);
        // The levels are checked after a transfer because that is when the lines are driven.
        Exchange(spi);
        EXPECT_EQ(c.line5, Level(5));
        EXPECT_EQ(c.line6, Level(6));
        EXPECT_EQ(c.line13, Level(13));
        EXPECT_EQ(1, Level(0));
        EXPECT_EQ(1, Level(12));
        EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    }
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

TEST_P(SpiLinesTest, LinesAreDrivenBeforeEveryTransfer)
{
    OrvelSpiSubAdrGpioCtrl_t lines{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &mGpio));
    OrvelSpiCtrl_t spi;
    OpenAt(spi, ORVEL_SPI_BUS_0, 3, &lines); // spidev0.1, sub-address 1
    EXPECT_EQ(Bytes(2, 17), Exchange(spi, 2));
    // At chip select 1, sub-address 2 belongs to the chip that fills with 33, so a transfer that
    // trusted the lines as it found them would return 33 instead of 17.
    DriveDirectly(GetParam(), 5, 0); // someone moves the lines to sub-address 2
    DriveDirectly(GetParam(), 6, 1);
    // The same record also made the previous transfer, so this fails if driving is skipped when
    // the sub-address seems unchanged.
    EXPECT_EQ(Bytes(2, 17), Exchange(spi, 2));
    std::vector<Logged> transfers = Transfers("/dev/spidev0.1");
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ(1, transfers[0].address);
    EXPECT_EQ(1, transfers[1].address);
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

// Both channels share four GPIO lines but need different values on them, so setting the lines and
// making the transfer has to be one indivisible step for the bus. If another thread got in
// between, a chip would be addressed with the other channel's sub-address.
TEST_P(SpiLinesTest, ThreadsOnTwoChannelsOfABusNeverSeeEachOthersLines)
{
    OrvelSpiSubAdrGpioCtrl_t lines{};
    ASSERT_EQ(0, OrvelSpiConstructGpioSA(&lines, &kBus0Lines, &mGpio));
    struct Worker
    {
        uint_t channel;
        uint8_t fill; // of the chip at the channel's chip select and sub-address
        OrvelSpiCtrl_t spi;
    };
    // Channel 3 is chip select 1 with sub-address 1, which fills with 17; channel 4 is chip select
    // 0 with sub-address 2, which fills with 2. Two threads per channel add contention between
    // records on the same node. Each worker has its own record and descriptor, and only the lines
    // are shared.
    Worker workers[] = {{3, 17, {}}, {4, 2, {}}, {3, 17, {}}, {4, 2, {}}};
    for (Worker& worker : workers)
    {
        OpenAt(worker.spi, ORVEL_SPI_BUS_0, worker.channel, &lines);
    }

    constexpr int kTransfers = 400;
    // The threads add to these totals, and the assertions are made on the main thread after the
    // joins.
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    const auto work = [&](const Worker& worker) {
        for (int i = 0; i < kTransfers; ++i)
        {
            uint8_t out[4] = {static_cast<uint8_t>(i), 1, 2, 3};
            uint8_t in[4] = {};
            if (OrvelSpiWriteRead(&worker.spi, in, out, 4) != 4)
            {
                ++failed;
            }
            for (uint8_t byte : in)
            {
                // The buffer starts as zeros and neither fill is 0, so a transfer that delivered
                // nothing counts here as four wrong bytes as well as one failure.
                wrong += byte != worker.fill ? 1 : 0;
            }
        }
    };
    std::vector<std::thread> threads;
    for (const Worker& worker : workers)
    {
        // std::cref passes the worker itself rather than a copy; the array outlives the threads
        // because all of them are joined below.
        threads.emplace_back(work, std::cref(worker));
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, wrong.load()) << "bytes from another chip";

    const std::pair<const char*, int> nodes[] = {{"/dev/spidev0.1", 1}, {"/dev/spidev0.0", 2}};
    for (const auto& [node, subAddress] : nodes)
    {
        std::vector<Logged> transfers = Transfers(node);
        // Two workers per node with 400 transfers each make 800. A smaller number would mean that
        // some calls never reached the node.
        EXPECT_EQ(2u * kTransfers, transfers.size()) << node;
        int misaddressed = 0;
        for (const Logged& transfer : transfers)
        {
            // Checks the sub-address itself, apart from the bytes received, so a wrong line level
            // shows up whatever the chip answered.
            misaddressed += transfer.address != subAddress ? 1 : 0;
        }
        EXPECT_EQ(0, misaddressed) << node;
    }
    for (Worker& worker : workers)
    {
        // The records are destroyed before the control of the lines they share.
        EXPECT_EQ(0, OrvelSpiDestroy(&worker.spi));
    }
    EXPECT_EQ(0, OrvelSpiDestroyGpioSA(&lines));
}

// Runs each TEST_P above once per entry of kPis, with PiName naming the instances. The TEST_F
// cases of SpiTest are not repeated; they run once, on the Pi of kScenario.
INSTANTIATE_TEST_SUITE_P(Pis, SpiLinesTest, kPis, PiName);
} // namespace
