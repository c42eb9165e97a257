// The Pi's own facilities as objects: identification, GPIO registers and SPI channels,
// against the simulated Pi.
#include "PiKinds.hpp"
#include "SimTest.hpp"

#include "OrvelPiGpio.hpp"
#include "OrvelPiInfo.hpp"
#include "OrvelSpiInterface.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <string>

using namespace orveltest;

namespace
{
// Block offsets from the peripheral base, in the order they are mapped.
constexpr uint32_t kBlockOffsets[] = {0x101000, 0x200000, 0x100000, 0x20C000, 0x00B000};

// Keeps the order of the offsets, so comparing with the log checks the mapping order as well. For
// base 0xFE000000 the second entry is 0xFE200000. The sum is made in 64 bits to match the logged
// arguments.
std::vector<uint64_t> BlocksAt(uint32_t base)
{
    std::vector<uint64_t> offsets;
    for (uint32_t offset : kBlockOffsets)
    {
        offsets.push_back(uint64_t{base} + offset);
    }
    return offsets;
}

class PiInfoTest : public SimTest
{
};

TEST_F(PiInfoTest, ReportsTheDecodedRevisionCode)
{
    struct Case
    {
        const char* pi;
        int result;
        int code;
        int processor;
        int revision;
        int maker;
        int model;
        // Holds ENOENT when the code carries no memory size. That value is 2, well below the 256
        // MB of the smallest size a new-style code can give, so the two cannot be confused.
        int megabytes;
        const char* modelText;
    };
    // The new-style codes are read by bit fields. In c03111 the lowest digit is revision 1, the
    // next two are model 0x11 or 17, then come processor 3 and maker 0. The top digit c is binary
    // 1100: the high bit marks the new style and the remaining 4 gives 256 MB shifted left by 4,
    // or 4096.
    const Case cases[] = {
        {R"({"revision": "c03111"})", 0, 0xc03111, 3, 1, 0, 17, 4096, "Pi 4B"},
        {R"({"revision": "a22082"})", 0, 0xa22082, 2, 2, 2, 8, 1024, "Pi 3"},
        {R"({"revision": "d04170"})", 0, 0xd04170, 4, 0, 0, 23, 8192, "Pi 5"},
        {R"({"revision": "e04180"})", 0, 0xe04180, 4, 0, 0, 24, 16384, "CM5"},
        {R"({"revision": "000e"})", 0, 0x0e, 0, 0, 0, 0, ENOENT, "Unknown"}, // old style
        // Maker 15 and model 255 lie outside the named codes; they are reported as read.
        {R"({"revision": "cf3ff1"})", 0, 0xcf3ff1, 3, 1, 15, 255, 4096, "Unknown"},
        {R"({"cpuinfo": null})", ENOENT, 0, 0, 0, 0, 0, ENOENT, "Unknown"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pi);
        // Has to come before the object, whose constructor already reads the revision. Each case
        // also starts with a fresh log, or the count of opens at the end would grow from case to
        // case.
        Start(std::string(R"({"pi": )") + c.pi + "}");
        OrvelPiInfo info;
        EXPECT_EQ(c.result, info.GetConstructResult());
        EXPECT_EQ(c.code, info.GetCpuInfoRevision());
        EXPECT_EQ(c.processor, info.GetProcessor());
        EXPECT_EQ(c.revision, info.GetRevision());
        EXPECT_EQ(c.maker, info.GetManufacture());
        EXPECT_EQ(c.model, info.GetModel());
        EXPECT_EQ(c.megabytes, info.GetMemSize());
        EXPECT_STREQ(c.modelText, info.GetModelStr());
        // Counted after all the getters have run, so a getter that read the file again would show.
        EXPECT_EQ(1u, Log("/proc/cpuinfo", ORVELSIM_OP_OPEN).size())
            << "read once, when the object is built";
    }
}

TEST_F(PiInfoTest, GivesTheLibraryVersionAndDate)
{
    // Both are static: they need neither an object nor a started simulation.
    EXPECT_STREQ("1.4", OrvelPiInfo::GetLibraryVersion());
    EXPECT_STREQ("5 Jan 2024", OrvelPiInfo::GetLibraryDate());
}

class PiGpioTest : public SimTest
{
  protected:
    // Physical offsets of the logged mappings (or unmappings).
    static std::vector<uint64_t> Offsets(int op)
    {
        // The entries stay in the order they were logged, so a caller comparing whole lists also
        // checks the sequence.
        std::vector<uint64_t> offsets;
        for (const Logged& entry : Log("", op))
        {
            offsets.push_back(entry.argument);
        }
        return offsets;
    }
};

TEST_F(PiGpioTest, MapsTheBlocksOfThePiModelAndUnmapsThemWhenDestroyed)
{
    struct Case
    {
        const char* pi;
        int result;
        uint32_t base;
    };
    const Case cases[] = {
        {R"({"revision": "c03111"})", 0, 0xFE000000},
        {R"({"revision": "a02082"})", 0, 0x3F000000},
        // Without an identification the Pi counts as model A, with that model's base ...
        {R"({"soc": "BCM2835", "cpuinfo": null})", 0, 0x20000000},
        // ... which a Pi 4B refuses.
        {R"({"revision": "c03111", "cpuinfo": null})", EINVAL, 0x20000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pi);
        Start(std::string(R"({"pi": )") + c.pi + "}");
        {
            // The inner block ends the object's life before the unmappings are checked.
            OrvelPiGpio gpio;
            EXPECT_EQ(c.result, gpio.GetConstructResult());
            EXPECT_EQ(c.result == 0 ? 1u : 0u, gpio.GetControl()->configuredFlg);
            std::vector<uint64_t> maps = Offsets(ORVELSIM_OP_MMAP);
            if (c.result == 0)
            {
                // All five blocks, in the order of the offset table.
                EXPECT_EQ(BlocksAt(c.base), maps);
            }
            else
            {
                ASSERT_EQ(1u, maps.size()) << "the first mapping is refused";
                // For base 0x20000000 that is 0x20101000. Construction stops there and tries none
                // of the other four blocks.
                EXPECT_EQ(uint64_t{c.base} + kBlockOffsets[0], maps[0]);
            }
            // While the object lives its mappings stay in place; a refused one has nothing to
            // undo.
            EXPECT_TRUE(Offsets(ORVELSIM_OP_MUNMAP).empty());
        }
        // The destructor unmaps in the same order as the blocks were mapped, and an object that
        // failed to map unmaps nothing.
        EXPECT_EQ(c.result == 0 ? BlocksAt(c.base) : std::vector<uint64_t>{},
                  Offsets(ORVELSIM_OP_MUNMAP));
        // One open also for the refused case: the failure does not lead to a second try.
        EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_OPEN).size());
        EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_CLOSE).size()) << "the node is given back";
    }
}

// The object on each simulated Pi of the matrix.
class PiGpioPinsTest : public PiGpioTest, public ::testing::WithParamInterface<PiKind>
{
};

TEST_P(PiGpioPinsTest, DrivesAndReadsPinsThroughTheRegisters)
{
    Start(piScenario(GetParam(), ""));
    OrvelPiGpio gpio;
    ASSERT_EQ(0, gpio.GetConstructResult());

    EXPECT_EQ(0, gpio.SetPinMode(17, ORVEL_GPIO_MODE_OUTPUT));
    ExpectOutput(GetParam(), 17);
    EXPECT_EQ(0, gpio.SetPinValue(17, 1));
    // Level looks at the simulated pin and the next line at the object's own reading, so a mistake
    // shared by writing and reading back would still be noticed.
    EXPECT_EQ(1, Level(17));
    EXPECT_EQ(1, gpio.GetPinValue(17));
    EXPECT_EQ(0, gpio.SetPinValue(17, 0));
    EXPECT_EQ(0, Level(17));

    EXPECT_EQ(0, gpio.SetPinMode(4, ORVEL_GPIO_MODE_INPUT));
    ASSERT_EQ(0, OrvelSimGpioSetInput(4, 1));
    EXPECT_EQ(1, gpio.GetPinValue(4));
    // Pin 17 was left low above, so of the two bits kept by the mask just bit 4 may be set, giving
    // 16. The other pins are masked out because the test has not set them.
    EXPECT_EQ(1u << 4, gpio.GetPinsValue() & ((1u << 4) | (1u << 17)));

    EXPECT_EQ(0, gpio.SetPinMode(22, ORVEL_GPIO_MODE_OUTPUT));
    // The first mask drives pins low and the second drives them high. Pin 22 is in both, which
    // fixes the order: clear first, then set. Swapping the two steps would leave it low.
    EXPECT_EQ(0, gpio.SetPinsValue(1u << 22, (1u << 17) | (1u << 22)));
    EXPECT_EQ(1, Level(17));
    EXPECT_EQ(1, Level(22)) << "a pin in both masks ends high";
    // An empty set mask leaves the other pins alone; pin 22 goes low through the first mask.
    EXPECT_EQ(0, gpio.SetPinsValue(1u << 22, 0));
    EXPECT_EQ(0, Level(22));
}

INSTANTIATE_TEST_SUITE_P(Pis, PiGpioPinsTest, kPis, PiName);

TEST_F(PiGpioTest, PassesTheResultsOfBadPinsAndOfAnUnmappedObject)
{
    Start(pi4Scenario(""));
    {
        OrvelPiGpio gpio;
        ASSERT_EQ(0, gpio.GetConstructResult());
        EXPECT_EQ(EINVAL, gpio.SetPinMode(28, ORVEL_GPIO_MODE_OUTPUT));
        EXPECT_EQ(EINVAL, gpio.SetPinMode(4, ORVEL_GPIO_MODE_MAX));
        EXPECT_EQ(EINVAL, gpio.SetPinValue(28, 1));
        // The getter returns a level and has no room for an error, so a refused pin looks the same
        // as a low one. A caller has to know that the pin is valid.
        EXPECT_EQ(0, gpio.GetPinValue(28));
    }

    // Neither device node can be opened, each for a different reason. The errno that reaches the
    // caller is the one from dev_gpiomem, not the EACCES of dev_mem.
    Start(R"({"pi": {"revision": "c03111", "dev_mem": "EACCES", "dev_gpiomem": "ENOENT"}})");
    OrvelPiGpio gpio;
    EXPECT_EQ(ENOENT, gpio.GetConstructResult());
    // Without a mapping each setter answers ENXIO instead of touching a register, while the two
    // getters below fall back to 0.
    EXPECT_EQ(ENXIO, gpio.SetPinMode(17, ORVEL_GPIO_MODE_OUTPUT));
    EXPECT_EQ(ENXIO, gpio.SetPinValue(17, 1));
    EXPECT_EQ(ENXIO, gpio.SetPinsValue(0, 1));
    EXPECT_EQ(0, gpio.GetPinValue(17));
    EXPECT_EQ(0u, gpio.GetPinsValue());
}

// An SPI channel object whose protected state a test may read and preset.
class ObservedSpi : public OrvelSpiInterface
{
  public:
    using OrvelSpiInterface::OrvelSpiInterface;
    // A reference, not a copy, so that assigning to the result changes the object itself.
    uint8_t& Channel() { return mChannel; }
};

class SpiInterfaceTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // The nodes described are /dev/spidev0.1 and /dev/spidev1.2. The chip on the second
        // answers each byte with 90, whatever it is sent.
        Start(pi4Scenario("", R"("spi": {"nodes": [{"bus": 0, "cs": 1}, {"bus": 1, "cs": 2}],
                                         "chips": [{"model": "fill", "fill": 90, "bus": 1,
                                                    "cs": 2}]})"));
    }
};

TEST_F(SpiInterfaceTest, OpensTheChannelsNodeAndTransfersThroughIt)
{
    {
        // The second argument is the delay in microseconds; it turns up as 7 in the logged
        // transfer below.
        ObservedSpi spi(1, 7);
        ASSERT_EQ(0, spi.GetConstructResult());
        EXPECT_EQ(ORVEL_SPI_BUS_1, spi.GetBus());
        // Channel, speed and mode, in that order. The channel picks the chip select, so bus 1 with
        // channel 2 is /dev/spidev1.2.
        ASSERT_EQ(0, spi.Open(2, 2000000, 1));
        EXPECT_EQ(2, spi.Channel());
        std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
        // A single open in the whole log also shows that the constructor opens nothing by itself.
        ASSERT_EQ(1u, opens.size());
        EXPECT_EQ("/dev/spidev1.2", opens[0].device);
        std::vector<Logged> requests = Log("/dev/spidev1.2", ORVELSIM_OP_IOCTL);
        // The mode is set first and the speed last; the request between them is counted but not
        // looked at.
        ASSERT_EQ(3u, requests.size());
        EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
        EXPECT_EQ(1u, requests[0].argument);
        EXPECT_EQ(SPI_IOC_WR_MAX_SPEED_HZ, requests[2].request);
        EXPECT_EQ(2000000u, requests[2].argument);

        uint8_t out[3] = {0x12, 0x34, 0x56};
        uint8_t in[3] = {};
        // Success is the number of bytes moved, not 0 as for Open and Close.
        EXPECT_EQ(3, spi.WriteRead(in, out, 3));
        EXPECT_EQ(Bytes(3, 90), Bytes(in, in + 3));
        std::vector<Logged> transfers = Transfers("/dev/spidev1.2");
        ASSERT_EQ(1u, transfers.size());
        EXPECT_EQ((Bytes{0x12, 0x34, 0x56}), transfers[0].out);
        EXPECT_EQ(2000000u, transfers[0].speedHz);
        EXPECT_EQ(7, transfers[0].delayUsecs);
        EXPECT_EQ(1, transfers[0].mode);
        EXPECT_GE(spi.GetControl()->handle, 0);

        Fault("/dev/spidev1.2", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EMSGSIZE);
        // WriteRead returns a count, so an errno has to come back negative to be told apart from
        // one. Open and Close return theirs positive.
        EXPECT_EQ(-EMSGSIZE, spi.WriteRead(in, out, 3)) << "the byte-count convention";

        EXPECT_EQ(0, spi.Close());
        EXPECT_EQ(1u, Log("/dev/spidev1.2", ORVELSIM_OP_CLOSE).size());
        // After Close the object has no node to write to and says so with an error of its own.
        EXPECT_EQ(-EINVAL, spi.WriteRead(in, out, 3));
        EXPECT_EQ(0, spi.Close()) << "nothing open";

        // A closed object can be opened again. It is left open here on purpose, for the destructor
        // to close.
        ASSERT_EQ(0, spi.Open(2, 1000000, 0));
    }
    // One close is from the explicit call and one from the destructor. The Close with nothing open
    // added none.
    EXPECT_EQ(2u, Log("/dev/spidev1.2", ORVELSIM_OP_CLOSE).size())
        << "destruction gives the open node back";
}

TEST_F(SpiInterfaceTest, AFailedOpenKeepsTheChannelAndGivesTheErrno)
{
    ObservedSpi spi(0, 1);
    EXPECT_EQ(ENOENT, spi.Open(7, 1000000, 0)) << "no /dev/spidev0.7";
    // The channel is stored before the node is tried, so after a failure it names the attempt and
    // not the last success. That holds for 32 as well, which is refused with EINVAL.
    EXPECT_EQ(7, spi.Channel());
    EXPECT_EQ(EINVAL, spi.Open(32, 1000000, 0));
    EXPECT_EQ(32, spi.Channel());
    // A handle of -1 means nothing is open.
    EXPECT_EQ(-1, spi.GetControl()->handle);
}

TEST_F(SpiInterfaceTest, AfterAFailedConstructionNothingIsOpened)
{
    // Buses 0 and 1 are accepted by the tests above, so 2 is the first refused; 255 is the largest
    // a uint8_t can hold.
    for (uint8_t bus : {uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{255}})
    {
        SCOPED_TRACE(int(bus));
        ObservedSpi spi(bus, 1);
        EXPECT_EQ(EINVAL, spi.GetConstructResult());
        // The refused number is still kept and reported.
        EXPECT_EQ(bus, static_cast<int>(spi.GetBus()));
        // 0x5A differs from the 1 passed to Open, so a store by Open would be seen.
        spi.Channel() = 0x5A;
        EXPECT_EQ(EINVAL, spi.Open(1, 1000000, 0));
        EXPECT_EQ(0x5A, spi.Channel()) << "the channel is not touched";
        uint8_t byte = 0;
        EXPECT_EQ(-EINVAL, spi.WriteRead(&byte, &byte, 1)) << "nothing moved, as a byte count says";
        // Here Close fails, whereas on a properly built object with nothing open it returns 0.
        EXPECT_EQ(EIO, spi.Close());
    }
    // Checked after the loop, so it covers all four buses at once.
    EXPECT_EQ(0u, OrvelSimLogCount()) << "no node opened";
}
} // namespace
