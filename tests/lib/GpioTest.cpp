// GPIO register access through the simulated register pages: /dev/mem and /dev/gpiomem
// on a Pi 1 to 4, RP1's GPIO window through /dev/gpiomem0 or /dev/mem on a Pi 5.
#include "PiKinds.hpp"
#include "SimTest.hpp"

#include "OrvelGpio.h"
#include "OrvelPi.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>

using namespace orveltest;

namespace
{
// Block offsets from the peripheral base, in the order they are mapped.
constexpr uint32_t kBlockOffsets[] = {0x101000, 0x200000, 0x100000, 0x20C000, 0x00B000};
// The log checks compare an open's flags with this exact value, so a flag added to or dropped from
// the library's open call fails the tests.
constexpr int kOpenFlags = O_RDWR | O_SYNC | O_CLOEXEC;
// MAP_FAILED is the address -1, not null. A zeroed record therefore does not count as unmapped:
// the library has to store this value itself after a failed construct or a destroy.
volatile uint32_t* const kUnmapped = static_cast<volatile uint32_t*>(MAP_FAILED);

// RP1's GPIO window: its physical address, and byte offsets of bank 0's registers in it.
constexpr uint64_t kRp1Physical = 0x1f000d0000;
// This offset and the next are in bytes, as Register() takes them. Bit n of either word belongs to
// pin n.
constexpr uint32_t kRp1Out = 0x10000;
constexpr uint32_t kRp1Oe = 0x10004;

// Each pin has two words, status and then control, hence the stride of 8 and the added 4. Pin 17
// gives 8 * 17 + 4 = 140, or 0x8C.
uint32_t Rp1Ctrl(int pin)
{
    return 8u * static_cast<uint32_t>(pin) + 4u;
}

// The first word of the pad block belongs to no pin, so pin 0 starts 4 bytes in. Pin 17 gives
// 0x20000 + 4 + 68 = 0x20048.
uint32_t Rp1Pad(int pin)
{
    return 0x20000u + 4u + 4u * static_cast<uint32_t>(pin);
}

// The extra text is spliced in unescaped behind the revision, so it must be complete JSON members
// without a leading comma. With "d04170" and "cpuinfo": null the result is {"pi": {"revision":
// "d04170", "cpuinfo": null}}.
std::string piJson(const std::string& revision, const std::string& extra = "")
{
    return R"({"pi": {"revision": ")" + revision + "\"" + (extra.empty() ? "" : ", " + extra) +
           "}}";
}

// Reads through the simulator and not through the record's pointers, so a wrong pointer in the
// library cannot hide a wrong write. A failed read is only a non-fatal failure, and the function
// still returns; the preset value makes such a result easy to spot.
uint32_t Register(const char* block, uint32_t byteOffset)
{
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(0, OrvelSimRegisterRead(block, byteOffset, &value)) << OrvelSimLastError();
    return value;
}

// Holds one record for the whole test. Each test calls Start itself, because the simulated Pi
// differs from test to test, and must do so before it constructs the record.
class GpioTest : public SimTest
{
  protected:
    void TearDown() override
    {
        // Destroy has to return 0 for whatever state a test leaves behind: never constructed,
        // failed to construct, still mapped or already destroyed. It comes before the base class's
        // tear-down because the record may still hold mappings.
        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
        SimTest::TearDown();
    }

    void ExpectUnmapped() const
    {
        EXPECT_NE(1u, mGpio.configuredFlg);
        // pTimerRawIrq is not in this list, since it points into the timer block and is no mapping
        // of its own. Tests that care about it check it separately.
        for (volatile uint32_t* block :
             {mGpio.pClockMem, mGpio.pGpioMem, mGpio.pPadsMem, mGpio.pPwmMem, mGpio.pTimerMem})
        {
            EXPECT_EQ(kUnmapped, block);
        }
    }

    // Physical offsets of the logged mappings (or unmappings) of one node.
    static std::vector<uint64_t> Offsets(const char* node, int op)
    {
        // Entries keep the order of the log, so comparing the result also checks the order of the
        // calls. Results are not looked at: a failed mapping is listed too.
        std::vector<uint64_t> offsets;
        for (const Logged& entry : Log(node, op))
        {
            offsets.push_back(entry.argument);
        }
        return offsets;
    }

    // Gives the first count blocks in mapping order: base 0xFE000000 and count 2 give 0xFE101000
    // and 0xFE200000, and count 0 gives an empty list. The count must not exceed the five entries
    // of kBlockOffsets, as nothing checks it.
    static std::vector<uint64_t> BlocksAt(uint32_t base, size_t count = 5)
    {
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < count; ++i)
        {
            offsets.push_back(uint64_t{base} + kBlockOffsets[i]);
        }
        return offsets;
    }

    // The braces zero the record, which matters because Construct refuses one whose configuredFlg
    // is already set. Tests that construct in a loop assign a fresh record in each round for the
    // same reason.
    OrvelGpioCtrl_t mGpio{};
};

TEST_F(GpioTest, EachModelMapsTheBlocksAtItsPeripheralBase)
{
    // One model code, the revision of the Pi it runs on, and the base address and pull-up/down
    // offset that the record must then hold.
    struct Case
    {
        const char* revision; // of a Pi with the SoC that the model code has
        int model;
        uint32_t base;
        uint32_t pullUpDn;
    };
    // The last two rows pass codes that name no model. The simulated Pi then decides, and a02082
    // puts the blocks at 0x3F000000.
    const Case cases[] = {
        {"c03111", ORVEL_PI_MODEL_4B, 0xFE000000, 57},
        {"c03130", 19, 0xFE000000, 57}, // Pi 400
        {"a03140", 20, 0xFE000000, 57}, // Compute Module 4
        {"a03150", 21, 0xFE000000, 57}, // Compute Module 4S
        {"9000c1", ORVEL_PI_MODEL_ZERO_W, 0x20000000, 37},
        {"900093", ORVEL_PI_MODEL_ZERO, 0x20000000, 37},
        {"0002", ORVEL_PI_MODEL_A, 0x20000000, 37}, // what a failed revision read gives
        {"a01041", ORVEL_PI_MODEL_2, 0x3F000000, 37},
        {"a02082", ORVEL_PI_MODEL_3B, 0x3F000000, 37},
        {"a020d3", ORVEL_PI_MODEL_3BP, 0x3F000000, 37},
        {"a02082", ORVEL_PI_MODEL_MAX, 0x3F000000, 37},
        {"a02082", -1, 0x3F000000, 37},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.revision << " model " << c.model);
        Start(piJson(c.revision));
        mGpio = OrvelGpioCtrl_t{};
        // A non-zero descriptor, so that the check of descriptor.dummy below can tell a stored
        // descriptor from the zeroed record.
        OrvelGpioDesc_t desc{1};
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, &desc, c.model));
        EXPECT_EQ(1u, mGpio.configuredFlg);
        EXPECT_EQ(c.base, mGpio.baseOffset);
        EXPECT_EQ(c.pullUpDn, mGpio.pullUpDnOffset);
        EXPECT_EQ(1u, mGpio.descriptor.dummy);

        std::vector<Logged> opens = Log("/dev/mem", ORVELSIM_OP_OPEN);
        ASSERT_EQ(1u, opens.size());
        EXPECT_EQ(uint64_t{kOpenFlags}, opens[0].argument);
        EXPECT_EQ(BlocksAt(c.base), Offsets("/dev/mem", ORVELSIM_OP_MMAP));
        for (const Logged& map : Log("/dev/mem", ORVELSIM_OP_MMAP))
        {
            EXPECT_EQ(0, map.result);
        }
        // A mapping outlives the file descriptor it was made through, so the close is expected
        // here already, while the blocks are still in use.
        EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_CLOSE).size()) << "the node is given back";
        // The pointers count 32-bit words, so the byte offset 0x410 becomes 0x410 / 4 = 260 words.
        EXPECT_EQ(mGpio.pTimerMem + 0x410 / 4, mGpio.pTimerRawIrq);

        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
        // Blocks are unmapped in the order they were mapped, not in reverse. The comparison fails
        // if that order changes.
        EXPECT_EQ(BlocksAt(c.base), Offsets("/dev/mem", ORVELSIM_OP_MUNMAP));
        ExpectUnmapped();
        // This pointer must be reset along with the timer block, or it would still point into
        // memory that is no longer mapped.
        EXPECT_EQ(kUnmapped, mGpio.pTimerRawIrq);
    }
}

TEST_F(GpioTest, ConstructStartsTheFreeRunningTimer)
{
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    EXPECT_EQ(0x280u, Register("timer", 0x408));
    EXPECT_EQ(0xF9u, Register("timer", 0x41C));
    // Written through the simulator and read back through the record's pointer, which shows that
    // the pointer reaches the live register and not just that its address was calculated as
    // expected.
    ASSERT_EQ(0, OrvelSimRegisterWrite("timer", 0x410, 1));
    EXPECT_EQ(1u, *mGpio.pTimerRawIrq);
}

TEST_F(GpioTest, Bcm2712BoardsMapRp1sGpioWindowThroughGpiomem0)
{
    // The revision stays the same in all rounds; only the model code changes.
    for (int model : {23, 24, 25, 26}) // Pi 5, Compute Module 5, Pi 500, Compute Module 5 Lite
    {
        SCOPED_TRACE(model);
        Start(piJson("d04170"));
        mGpio = OrvelGpioCtrl_t{};
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, model));
        EXPECT_EQ(1u, mGpio.configuredFlg);
        EXPECT_EQ(ORVEL_GPIO_LAYOUT_RP1, mGpio.layout);
        EXPECT_EQ(0u, mGpio.baseOffset);
        EXPECT_EQ(0u, mGpio.pullUpDnOffset);

        // An empty node name selects the log entries of every node, so an additional open of
        // /dev/mem would raise this count as well.
        std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
        ASSERT_EQ(1u, opens.size());
        EXPECT_EQ("/dev/gpiomem0", opens[0].device);
        EXPECT_EQ(uint64_t{kOpenFlags}, opens[0].argument);
        EXPECT_EQ((std::vector<uint64_t>{0}), Offsets("/dev/gpiomem0", ORVELSIM_OP_MMAP))
            << "one mapping: the whole window";
        EXPECT_EQ(1u, Log("", ORVELSIM_OP_MMAP).size());
        EXPECT_EQ(1u, Log("/dev/gpiomem0", ORVELSIM_OP_CLOSE).size());
        EXPECT_NE(kUnmapped, mGpio.pGpioMem);
        // These pointers hold MAP_FAILED although the record is configured. Code that uses one of
        // these blocks therefore cannot rely on configuredFlg alone and has to look at the layout
        // too.
        for (volatile uint32_t* block :
             {mGpio.pClockMem, mGpio.pPadsMem, mGpio.pPwmMem, mGpio.pTimerMem, mGpio.pTimerRawIrq})
        {
            EXPECT_EQ(kUnmapped, block) << "no counterpart of the older blocks";
        }

        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
        EXPECT_EQ(1u, Log("/dev/gpiomem0", ORVELSIM_OP_MUNMAP).size());
        ExpectUnmapped();
    }
}

// The same unlisted code can lead to different layouts: -1 gives RP1's window on d04170 here, but
// the blocks at 0x3F000000 on a02082 in the test of the model table.
TEST_F(GpioTest, AModelCodeNobodyListedFollowsTheRunningPisSoc)
{
    // The pi member is the whole scenario text, since some rows also take away the sources from
    // which the revision is read.
    const struct
    {
        const char* what;
        std::string pi;
        int model;
    } cases[] = {
        {"a code after the Pi 5 family", piJson("d04170"), 27},
        {"an unnamed code", piJson("d04170"), 22},
        {"a negative code", piJson("d04170"), -1},
        {"no /proc/cpuinfo: the device tree tells", piJson("d04170", R"("cpuinfo": null)"), 27},
        {"no revision line: the device tree tells",
         piJson("d04170", R"("cpuinfo": "Hardware\t: BCM2835\n")"), 15},
        // What the object layer passes when the revision cannot be read: at the Model A's
        // base, /dev/mem of a BCM2712 board is RAM that the ARM timer's set-up would write.
        {"code 0 on a BCM2712 board", piJson("d04170", R"("cpuinfo": null)"), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start(c.pi);
        mGpio = OrvelGpioCtrl_t{};
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, c.model));
        EXPECT_EQ(ORVEL_GPIO_LAYOUT_RP1, mGpio.layout);
        EXPECT_EQ((std::vector<uint64_t>{0}), Offsets("/dev/gpiomem0", ORVELSIM_OP_MMAP));
        EXPECT_TRUE(Log("/dev/mem").empty()) << "no physical memory reached";
        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    }
}

TEST_F(GpioTest, RootWithoutGpiomem0MapsRp1sWindowThroughDevMem)
{
    // This setting also governs /dev/gpiomem0 on a Pi 5, as the logged opens below show.
    Start(piJson("d04170", R"("dev_gpiomem": "ENOENT")"));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_5));
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ("/dev/gpiomem0", opens[0].device);
    // The log holds results as negative errno values, whereas OrvelGpioConstruct returns them
    // positive.
    EXPECT_EQ(-ENOENT, opens[0].result);
    EXPECT_EQ("/dev/mem", opens[1].device);
    EXPECT_EQ(uint64_t{kOpenFlags}, opens[1].argument);
    // The address needs 37 bits. An offset cut to 32 bits would arrive as 0x000D0000 and map
    // something else.
    EXPECT_EQ((std::vector<uint64_t>{kRp1Physical}), Offsets("/dev/mem", ORVELSIM_OP_MMAP));
    EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_CLOSE).size());

    // Driving a pin shows that the register offsets within the window hold for this node as well.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_22, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_22, 1));
    EXPECT_EQ(1, Level(22));
}

TEST_F(GpioTest, Rp1FailuresGiveTheErrnoOfGpiomem0AndMapNothing)
{
    // Each row makes both nodes fail. Where the two errors differ, the expected one is that of
    // /dev/gpiomem0, although /dev/mem is tried after it.
    const struct
    {
        const char* nodes;
        int error;
    } cases[] = {
        {R"("dev_gpiomem": "EACCES", "dev_mem": "EACCES")", EACCES},
        {R"("dev_gpiomem": "ENOENT", "dev_mem": "EACCES")", ENOENT},
        {R"("dev_gpiomem": "EACCES", "dev_mem": "ENOENT")", EACCES},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
        Start(piJson("d04170", c.nodes));
        mGpio = OrvelGpioCtrl_t{};
        EXPECT_EQ(c.error, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_5));
        ExpectUnmapped();
        EXPECT_EQ(2u, Log("", ORVELSIM_OP_OPEN).size());
        EXPECT_EQ(0u, Log("", ORVELSIM_OP_MMAP).size());
    }

    Start(piJson("d04170"));
    // Here the open succeeds and only the mapping fails. The fault strikes once, which is why the
    // last construct of this test succeeds without a new Start.
    Fault("/dev/gpiomem0", ORVELSIM_OP_MMAP, ORVELSIM_FAULT_ERRNO, ENOMEM);
    mGpio = OrvelGpioCtrl_t{};
    EXPECT_EQ(ENOMEM, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_5));
    ExpectUnmapped();
    EXPECT_EQ(1u, Log("/dev/gpiomem0", ORVELSIM_OP_CLOSE).size());
    // Nothing was mapped, so there must be no unmapping either: MAP_FAILED is not an address to
    // hand to munmap.
    EXPECT_EQ(0u, Log("", ORVELSIM_OP_MUNMAP).size());
    EXPECT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_5)) << "usable again";
}

TEST_F(GpioTest, Rp1PinModesAreSetAsTheKernelSetsUpAGpio)
{
    Start(piJson("d04170"));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_5));
    // Pin 17 left with another function, overrides, interrupt bits and pad settings of its
    // own; pin 4's output enable set by another program.
    const uint32_t ctrlKept = 0x0FF00000u; // interrupt mask and reset bits
    // The register starts as 0x0FF3F01F. Setting the mode must clear the override bits 12 to 17,
    // replace the function in the low bits and keep the rest, which leaves 0x0FF00005.
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", Rp1Ctrl(17), ctrlKept | (0x3Fu << 12) | 0x1Fu));
    const uint32_t padKept = 0x3Au; // drive, pull-up, Schmitt trigger
    // The pad starts as 0xBA, with bit 7 disabling the output. The expected 0x7A has bit 7
    // cleared, bit 6 (input enable) set and the other settings kept.
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", Rp1Pad(17), padKept | (1u << 7)));
    ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", kRp1Oe, 1u << 4));

    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_17, ORVEL_GPIO_MODE_OUTPUT));
    EXPECT_EQ(ctrlKept | 5u, Register("gpio", Rp1Ctrl(17))) << "FUNCSEL 5, overrides off";
    EXPECT_EQ(padKept | (1u << 6), Register("gpio", Rp1Pad(17)))
        << "input enabled, output not disabled";
    // 0x10 becomes 0x20010: pin 17 is added and the other program's pin 4 survives.
    EXPECT_EQ((1u << 4) | (1u << 17), Register("gpio", kRp1Oe));
    int output = 0;
    ASSERT_EQ(0, OrvelSimGpioIsOutput(17, &output));
    EXPECT_EQ(1, output);

    // Going back to input changes only the output enable; the pin keeps function 5, and a later
    // switch to output starts from there.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_17, ORVEL_GPIO_MODE_INPUT));
    EXPECT_EQ(1u << 4, Register("gpio", kRp1Oe)) << "only its own output enable cleared";
    EXPECT_EQ(ctrlKept | 5u, Register("gpio", Rp1Ctrl(17)));
    ASSERT_EQ(0, OrvelSimGpioIsOutput(17, &output));
    EXPECT_EQ(0, output);

    // The BCM alternate functions mean nothing on RP1: refused, nothing written.
    for (int mode = ORVEL_GPIO_MODE_ALT5; mode <= ORVEL_GPIO_MODE_ALT3; ++mode)
    {
        // The mode values are the BCM function codes, in which ALT5 is the lowest alternate
        // function and ALT3 the highest, so the loop covers all six. A valid mode that this chip
        // lacks gives EOPNOTSUPP; a mode or pin out of range gives EINVAL.
        EXPECT_EQ(EOPNOTSUPP, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_27,
                                                  static_cast<OrvelGpioMode_t>(mode)))
            << mode;
    }
    EXPECT_EQ(0x1Fu, Register("gpio", Rp1Ctrl(27))) << "still no function";
    EXPECT_EQ(EINVAL, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_27, ORVEL_GPIO_MODE_MAX));
    EXPECT_EQ(EINVAL,
              OrvelGpioSetPinMode(&mGpio, static_cast<OrvelGpioPin_t>(28), ORVEL_GPIO_MODE_OUTPUT));
    // Pin 4's bit alone is left, so none of the refused calls enabled an output.
    EXPECT_EQ(1u << 4, Register("gpio", kRp1Oe));

    // Bits 28 to 31 name no pin of bank 0.
    ASSERT_EQ(0, OrvelGpioSetPinsValue(&mGpio, 0, 0xF0000000u));
    EXPECT_EQ(0u, Register("gpio", kRp1Out));
}

TEST_F(GpioTest, RefusedDevMemFallsBackToGpiomem)
{
    Start(piJson("c03111", R"("dev_mem": "EACCES")"));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ("/dev/mem", opens[0].device);
    EXPECT_EQ(-EACCES, opens[0].result);
    EXPECT_EQ("/dev/gpiomem", opens[1].device);
    EXPECT_EQ(uint64_t{kOpenFlags}, opens[1].argument);
    // The fallback asks for the same five physical offsets as /dev/mem would get, not for offsets
    // counted from the GPIO block.
    EXPECT_EQ(BlocksAt(0xFE000000), Offsets("/dev/gpiomem", ORVELSIM_OP_MMAP));
    EXPECT_EQ(1u, Log("/dev/gpiomem", ORVELSIM_OP_CLOSE).size());

    // The GPIO block works through it.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_22, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_22, 1));
    EXPECT_EQ(1, Level(22));
}

TEST_F(GpioTest, BothNodesRefusedGiveTheErrnoOfGpiomem)
{
    // The second error is the one reported: /dev/mem refused with EACCES and /dev/gpiomem missing
    // gives ENOENT. On a Pi 5 the order of the nodes is reversed, but the error again comes from
    // the gpiomem node.
    const std::pair<const char*, int> cases[] = {
        {R"("dev_mem": "EACCES", "dev_gpiomem": "ENOENT")", ENOENT},
        {R"("dev_mem": "ENOENT", "dev_gpiomem": "EACCES")", EACCES},
    };
    for (const auto& [nodes, error] : cases)
    {
        SCOPED_TRACE(nodes);
        Start(piJson("c03111", nodes));
        mGpio = OrvelGpioCtrl_t{};
        EXPECT_EQ(error, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
        EXPECT_EQ(0u, mGpio.configuredFlg);
        EXPECT_EQ(2u, Log("", ORVELSIM_OP_OPEN).size());
        EXPECT_EQ(0u, Log("", ORVELSIM_OP_MMAP).size());
    }
}

TEST_F(GpioTest, AFailedMappingUnwindsTheBlocksMappedBeforeIt)
{
    for (int failing = 0; failing < 5; ++failing)
    {
        SCOPED_TRACE(testing::Message() << "mapping " << failing << " fails");
        Start(pi4Scenario(""));
        // The last argument is the number of mappings let through first. With 2, the blocks at
        // 0xFE101000 and 0xFE200000 are mapped and the one at 0xFE100000 fails.
        Fault("/dev/mem", ORVELSIM_OP_MMAP, ORVELSIM_FAULT_ERRNO, ENOMEM, 1, -1, -1, 0, failing);
        mGpio = OrvelGpioCtrl_t{};
        EXPECT_EQ(ENOMEM, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
        ExpectUnmapped();

        std::vector<Logged> maps = Log("/dev/mem", ORVELSIM_OP_MMAP);
        ASSERT_EQ(static_cast<size_t>(failing) + 1, maps.size()) << "no mapping after the failure";
        EXPECT_EQ(-ENOMEM, maps.back().result);
        // Exactly the blocks mapped so far are given back, in mapping order. When the very first
        // mapping fails, the expected list is empty.
        EXPECT_EQ(BlocksAt(0xFE000000, failing), Offsets("/dev/mem", ORVELSIM_OP_MUNMAP));
        EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_CLOSE).size());

        // The record is usable again.
        EXPECT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    }
}

TEST_F(GpioTest, ConstructTwiceIsRefusedAndKeepsTheFirstMapping)
{
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    const OrvelGpioCtrl_t first = mGpio;
    // A different model is passed on purpose: if the refusal came only after the base address had
    // been stored, baseOffset would change from 0xFE000000 to 0x3F000000 and the comparison below
    // would fail.
    EXPECT_EQ(EBUSY, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_3B));
    EXPECT_EQ(1u, Log("", ORVELSIM_OP_OPEN).size());
    EXPECT_EQ(5u, Log("", ORVELSIM_OP_MMAP).size());
    // The three counts are still those of the first construct, so the refused call neither opened
    // nor mapped anything, nor released what was there.
    EXPECT_EQ(0u, Log("", ORVELSIM_OP_MUNMAP).size());
    EXPECT_EQ(first.baseOffset, mGpio.baseOffset);
    EXPECT_EQ(first.pGpioMem, mGpio.pGpioMem);
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_4, 1));
    EXPECT_EQ(1, Level(4));
}

TEST_F(GpioTest, DestroyOfAnUnconfiguredRecordDoesNothing)
{
    Start(pi4Scenario(""));
    // The pointers of this zeroed record are null and not MAP_FAILED, so a Destroy that tested
    // only for MAP_FAILED would go on to unmap them and leave entries in the log.
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(0u, OrvelSimLogCount());
    // A null record gives EIO here, while the pin operations answer it with ENXIO.
    EXPECT_EQ(EIO, OrvelGpioDestroy(nullptr));

    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(5u, Log("", ORVELSIM_OP_MUNMAP).size()) << "each block unmapped once";
}

TEST_F(GpioTest, SetPinModeRewritesOnlyThePinsField)
{
    // Word and shift are written out as expected values instead of being calculated: ten pins
    // share a word at three bits each, so pin 27 is in word 27 / 10 = 2 at bit 7 * 3 = 21.
    struct Case
    {
        OrvelGpioPin_t pin;
        OrvelGpioMode_t mode;
        uint32_t word; // GPFSEL word
        uint32_t shift;
    };
    const Case cases[] = {
        {ORVEL_GPIO_PIN_27, ORVEL_GPIO_MODE_OUTPUT, 2, 21},
        {ORVEL_GPIO_PIN_0, ORVEL_GPIO_MODE_INPUT, 0, 0},
        {ORVEL_GPIO_PIN_9, ORVEL_GPIO_MODE_ALT0, 0, 27},
        {ORVEL_GPIO_PIN_10, ORVEL_GPIO_MODE_ALT3, 1, 0},
        {ORVEL_GPIO_PIN_19, ORVEL_GPIO_MODE_ALT5, 1, 27},
        {ORVEL_GPIO_PIN_20, ORVEL_GPIO_MODE_ALT4, 2, 0},
        {ORVEL_GPIO_PIN_14, ORVEL_GPIO_MODE_ALT1, 1, 12},
        {ORVEL_GPIO_PIN_26, ORVEL_GPIO_MODE_ALT2, 2, 18},
    };
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    for (const Case& c : cases)
    {
        // Old contents of all zeros, all ones in the 30 bits used, and 010 in each of the ten
        // fields. Between them they reveal old bits left in the pin's own field and changes to its
        // neighbours.
        for (uint32_t before : {0u, 0x3FFFFFFFu, 0x12492492u})
        {
            SCOPED_TRACE(testing::Message() << "pin " << c.pin << " mode " << c.mode << " word "
                                            << std::hex << before);
            ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", c.word * 4, before));
            EXPECT_EQ(0, OrvelGpioSetPinMode(&mGpio, c.pin, c.mode));
            // Pin 14 with ALT1 (code 5) at shift 12 turns 0x3FFFFFFF into 0x3FFF8FFF once the
            // field is cleared, and then into 0x3FFFDFFF.
            EXPECT_EQ((before & ~(7u << c.shift)) | (uint32_t{c.mode} << c.shift),
                      Register("gpio", c.word * 4));
            int mode = -1;
            ASSERT_EQ(0, OrvelSimGpioGetMode(c.pin, &mode));
            EXPECT_EQ(static_cast<int>(c.mode), mode);
        }
    }
}

TEST_F(GpioTest, PinOperationsCheckTheirRecordPinAndMode)
{
    Start(pi4Scenario(""));
    // Pin 17 is made high first, so that the 0 read below without a usable record can only be the
    // refusal and not the pin's level.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    OrvelGpioCtrl_t unconfigured{};
    // A null record and a zeroed one must be treated alike. The setters return ENXIO, but the
    // getters return the level itself and can only answer 0, which a caller cannot tell from a low
    // pin.
    for (const OrvelGpioCtrl_t* pCtrl : {static_cast<const OrvelGpioCtrl_t*>(nullptr),
                                         static_cast<const OrvelGpioCtrl_t*>(&unconfigured)})
    {
        EXPECT_EQ(ENXIO, OrvelGpioSetPinMode(pCtrl, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_OUTPUT));
        EXPECT_EQ(ENXIO, OrvelGpioSetPinValue(pCtrl, ORVEL_GPIO_PIN_4, 1));
        EXPECT_EQ(ENXIO, OrvelGpioSetPinsValue(pCtrl, 0, 0x10));
        EXPECT_EQ(0u, OrvelGpioGetPinValue(pCtrl, ORVEL_GPIO_PIN_17));
        EXPECT_EQ(0u, OrvelGpioGetPinsValue(pCtrl));
    }

    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    // Taken after Construct and before the refused calls, as the reference for the three function
    // select words.
    const uint32_t selects[3] = {Register("gpio", 0), Register("gpio", 4), Register("gpio", 8)};
    const auto pin28 = static_cast<OrvelGpioPin_t>(28);
    EXPECT_EQ(EINVAL, OrvelGpioSetPinMode(&mGpio, pin28, ORVEL_GPIO_MODE_OUTPUT));
    EXPECT_EQ(EINVAL, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_MAX));
    EXPECT_EQ(EINVAL, OrvelGpioSetPinValue(&mGpio, pin28, 1));
    for (uint32_t word = 0; word < 3; ++word)
    {
        EXPECT_EQ(selects[word], Register("gpio", word * 4)) << "no function changed";
    }
    // Input 28 is driven high, so the 0 that follows comes from the range check and not from a low
    // level.
    ASSERT_EQ(0, OrvelSimGpioSetInput(28, 1));
    EXPECT_EQ(0u, OrvelGpioGetPinValue(&mGpio, pin28));
}

// Runs the same test body for each entry of kPis. The expectations speak only of pins and levels,
// never of register addresses, so they do not depend on the register layout.
class GpioPinsTest : public GpioTest, public ::testing::WithParamInterface<PiKind>
{
};

TEST_P(GpioPinsTest, SetAndClearDriveOnlyTheNamedPinsAndLevelsReadBack)
{
    Start(piScenario(GetParam(), ""));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, GetParam().model));
    for (OrvelGpioPin_t pin : {ORVEL_GPIO_PIN_4, ORVEL_GPIO_PIN_5, ORVEL_GPIO_PIN_27})
    {
        ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, pin, ORVEL_GPIO_MODE_OUTPUT));
    }

    // The simulator takes the set and clear words at its own calls, so each write is
    // looked at before the next one to the same word.
    EXPECT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_5, 1));
    EXPECT_EQ(1, Level(5));
    EXPECT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_27, 2)) << "any non-zero is high";
    EXPECT_EQ(1, Level(27));
    EXPECT_EQ(1, Level(5));
    EXPECT_EQ(0, Level(4));
    EXPECT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_27, 0));
    EXPECT_EQ(0, Level(27));
    EXPECT_EQ(1, Level(5)) << "clearing one pin leaves the others";

    // The first mask names pins to clear and the second pins to set. For pin 4, named in both, the
    // set has to win.
    EXPECT_EQ(0, OrvelGpioSetPinsValue(&mGpio, 0x10, 0x10));
    EXPECT_EQ(1, Level(4)) << "a pin named in both ends high";
    // Pin 5 is only in the clear mask and goes low, pin 27 is in both and stays high, and pin 4 is
    // in neither and keeps its level.
    EXPECT_EQ(0, OrvelGpioSetPinsValue(&mGpio, (1u << 5) | (1u << 27), 1u << 27));
    EXPECT_EQ(0, Level(5));
    EXPECT_EQ(1, Level(27));
    EXPECT_EQ(1, Level(4));

    // Pin 17 was never made an output, so the reads below cover a level driven from outside as
    // well as the levels of the test's own outputs.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    EXPECT_EQ(1u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_17));
    EXPECT_EQ(1u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_4));
    EXPECT_EQ(0u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_5));
    // The whole word is compared, 0x08020010, so a stray bit from any other pin fails the test.
    EXPECT_EQ((1u << 4) | (1u << 17) | (1u << 27), OrvelGpioGetPinsValue(&mGpio));
}

INSTANTIATE_TEST_SUITE_P(Pis, GpioPinsTest, kPis, PiName);
} // namespace
