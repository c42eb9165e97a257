// GPIO register access through the simulated /dev/mem and /dev/gpiomem register pages.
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
// Both nodes are checked for exact equality with these flags, so a flag added to or dropped from
// the library's open call fails the tests.
constexpr int kOpenFlags = O_RDWR | O_SYNC | O_CLOEXEC;
// MAP_FAILED is the pointer value -1, not null, so a block that is not mapped has to be compared
// with this and never with nullptr.
volatile uint32_t* const kUnmapped = static_cast<volatile uint32_t*>(MAP_FAILED);

// Puts extra inside the "pi" object after the revision and adds the comma only when there is
// something to follow it, which keeps the JSON valid. piJson("c03111", R"("dev_mem": "EACCES")")
// gives {"pi": {"revision": "c03111", "dev_mem": "EACCES"}}.
std::string piJson(const std::string& revision, const std::string& extra = "")
{
    return R"({"pi": {"revision": ")" + revision + "\"" + (extra.empty() ? "" : ", " + extra) +
           "}}";
}

// Reads through the simulator by block name and byte offset, not through the pointers in mGpio, so
// a wrong mapping cannot hide a wrong register write.
uint32_t Register(const char* block, uint32_t byteOffset)
{
    // Stays in place if the read fails, so the caller's comparison fails as well as the check
    // below.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(0, OrvelSimRegisterRead(block, byteOffset, &value)) << OrvelSimLastError();
    return value;
}

class GpioTest : public SimTest
{
  protected:
    // Destroys the record while the simulator is still running, before the base class tears down.
    // Tests that already destroyed it, or never constructed it, pass too, because destroying an
    // unconfigured record returns 0.
    void TearDown() override
    {
        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
        SimTest::TearDown();
    }

    // Checks the five block pointers only. pTimerRawIrq is derived from one of them and has to be
    // checked by the caller.
    void ExpectUnmapped() const
    {
        EXPECT_NE(1u, mGpio.configuredFlg);
        for (volatile uint32_t* block :
             {mGpio.pClockMem, mGpio.pGpioMem, mGpio.pPadsMem, mGpio.pPwmMem, mGpio.pTimerMem})
        {
            EXPECT_EQ(kUnmapped, block);
        }
    }

    // Physical offsets of the logged mappings (or unmappings) of one node.
    static std::vector<uint64_t> Offsets(const char* node, int op)
    {
        std::vector<uint64_t> offsets;
        for (const Logged& entry : Log(node, op))
        {
            // For mappings and unmappings the logged argument is the physical offset. Log order is
            // kept, so comparing with BlocksAt checks the sequence as well as the set.
            offsets.push_back(entry.argument);
        }
        return offsets;
    }

    // Gives the first count blocks in mapping order; count must not exceed 5. With base 0xFE000000
    // and count 2 the result is 0xFE101000, 0xFE200000.
    static std::vector<uint64_t> BlocksAt(uint32_t base, size_t count = 5)
    {
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < count; ++i)
        {
            offsets.push_back(uint64_t{base} + kBlockOffsets[i]);
        }
        return offsets;
    }

    // Zeroed, so configuredFlg starts at 0 and the first construct is not refused as a repeat.
    OrvelGpioCtrl_t mGpio{};
};

// The model argument alone has to select the peripheral base; the revision only sets up a matching
// simulated Pi. Each case runs a whole construct and destroy cycle and compares the logged system
// calls in order.
TEST_F(GpioTest, EachModelMapsTheBlocksAtItsPeripheralBase)
{
    struct Case
    {
        const char* revision; // of a Pi with the SoC that the model code has
        int model;
        uint32_t base;
        // Expected pullUpDnOffset: 57 in the rows based at 0xFE000000, 37 in the others.
        uint32_t pullUpDn;
    };
    // The last two rows pass codes outside the model range, ORVEL_PI_MODEL_MAX and -1, and expect
    // the 0x3F000000 base instead of an error.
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
        // A new scenario for each case; the exact counts below hold only if no log entries are
        // left from the case before.
        Start(piJson(c.revision));
        mGpio = OrvelGpioCtrl_t{};
        // A recognisable value, so the check of descriptor.dummy below shows that the descriptor's
        // content reached the record.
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
        // An mmap mapping outlives the descriptor it was made from, so the node can be closed
        // during construct while the blocks stay usable.
        EXPECT_EQ(1u, Log("/dev/mem", ORVELSIM_OP_CLOSE).size()) << "the node is given back";
        // pTimerMem counts in 32-bit words, so byte offset 0x410 becomes index 0x104.
        EXPECT_EQ(mGpio.pTimerMem + 0x410 / 4, mGpio.pTimerRawIrq);

        EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
        // Blocks are unmapped in the order they were mapped, not in reverse.
        EXPECT_EQ(BlocksAt(c.base), Offsets("/dev/mem", ORVELSIM_OP_MUNMAP));
        ExpectUnmapped();
        EXPECT_EQ(kUnmapped, mGpio.pTimerRawIrq);
    }
}

TEST_F(GpioTest, ConstructStartsTheFreeRunningTimer)
{
    Start(pi4Scenario(""));
    // A null descriptor is accepted; the descriptor is optional.
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    EXPECT_EQ(0x280u, Register("timer", 0x408));
    EXPECT_EQ(0xF9u, Register("timer", 0x41C));
    // Written by the simulator and read back through the record's pointer, which shows that
    // pTimerRawIrq really points at byte 0x410 of the timer block.
    ASSERT_EQ(0, OrvelSimRegisterWrite("timer", 0x410, 1));
    EXPECT_EQ(1u, *mGpio.pTimerRawIrq);
}

// The revision is the same in each pass and only the model argument changes, so the refusal must
// come from the model code, before any system call.
TEST_F(GpioTest, Bcm2712BoardsAreRefusedWithoutOpeningAnything)
{
    for (int model : {23, 24, 25, 26}) // Pi 5, Compute Module 5, Pi 500, Compute Module 5 Lite
    {
        SCOPED_TRACE(model);
        Start(piJson("d04170"));
        mGpio = OrvelGpioCtrl_t{};
        EXPECT_EQ(ENODEV, OrvelGpioConstruct(&mGpio, nullptr, model));
        EXPECT_EQ(0u, mGpio.configuredFlg);
        EXPECT_EQ(0u, OrvelSimLogCount()) << "no node opened, nothing mapped";
    }
}

TEST_F(GpioTest, RefusedDevMemFallsBackToGpiomem)
{
    Start(piJson("c03111", R"("dev_mem": "EACCES")"));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    // An empty device name matches every node, so this list shows the order in which the two were
    // tried.
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ("/dev/mem", opens[0].device);
    // The log keeps a failed call's result as a negated errno, while the library returns it
    // positive.
    EXPECT_EQ(-EACCES, opens[0].result);
    EXPECT_EQ("/dev/gpiomem", opens[1].device);
    EXPECT_EQ(uint64_t{kOpenFlags}, opens[1].argument);
    // The fallback node is mapped at the same physical offsets as /dev/mem, not at offsets counted
    // from the GPIO block.
    EXPECT_EQ(BlocksAt(0xFE000000), Offsets("/dev/gpiomem", ORVELSIM_OP_MMAP));
    EXPECT_EQ(1u, Log("/dev/gpiomem", ORVELSIM_OP_CLOSE).size());

    // The GPIO block works through it.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_22, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_22, 1));
    EXPECT_EQ(1, Level(22));
}

TEST_F(GpioTest, BothNodesRefusedGiveTheErrnoOfGpiomem)
{
    // The two errors are swapped between the rows, so the returned value tells which node it came
    // from.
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
    // Makes each of the five mappings fail in turn, from the first, with nothing to undo, to the
    // last, with four blocks to undo.
    for (int failing = 0; failing < 5; ++failing)
    {
        SCOPED_TRACE(testing::Message() << "mapping " << failing << " fails");
        Start(pi4Scenario(""));
        // The last argument lets that many mappings succeed before the fault hits. It hits once,
        // so the second construct below goes through.
        Fault("/dev/mem", ORVELSIM_OP_MMAP, ORVELSIM_FAULT_ERRNO, ENOMEM, 1, -1, -1, 0, failing);
        mGpio = OrvelGpioCtrl_t{};
        EXPECT_EQ(ENOMEM, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
        ExpectUnmapped();

        std::vector<Logged> maps = Log("/dev/mem", ORVELSIM_OP_MMAP);
        ASSERT_EQ(static_cast<size_t>(failing) + 1, maps.size()) << "no mapping after the failure";
        EXPECT_EQ(-ENOMEM, maps.back().result);
        // Only blocks that were really mapped may be unmapped, again in mapping order. With
        // failing = 2 there are three logged mappings and two unmappings, 0xFE101000 and
        // 0xFE200000; with failing = 0 there are none.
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
    // Model 3B would give base 0x3F000000, so an unchanged baseOffset below shows that the refusal
    // comes before the record is written.
    EXPECT_EQ(EBUSY, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_3B));
    EXPECT_EQ(1u, Log("", ORVELSIM_OP_OPEN).size());
    EXPECT_EQ(5u, Log("", ORVELSIM_OP_MMAP).size());
    EXPECT_EQ(0u, Log("", ORVELSIM_OP_MUNMAP).size());
    EXPECT_EQ(first.baseOffset, mGpio.baseOffset);
    EXPECT_EQ(first.pGpioMem, mGpio.pGpioMem);
    // Equal pointers do not prove that the mapping is still alive; driving a pin through it does.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinValue(&mGpio, ORVEL_GPIO_PIN_4, 1));
    EXPECT_EQ(1, Level(4));
}

TEST_F(GpioTest, DestroyOfAnUnconfiguredRecordDoesNothing)
{
    Start(pi4Scenario(""));
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(0u, OrvelSimLogCount());
    // A null record is an error here, unlike an unconfigured one, and the code is EIO where the
    // pin functions give ENXIO.
    EXPECT_EQ(EIO, OrvelGpioDestroy(nullptr));

    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(0, OrvelGpioDestroy(&mGpio));
    EXPECT_EQ(5u, Log("", ORVELSIM_OP_MUNMAP).size()) << "each block unmapped once";
}

TEST_F(GpioTest, SetPinModeRewritesOnlyThePinsField)
{
    struct Case
    {
        OrvelGpioPin_t pin;
        OrvelGpioMode_t mode;
        uint32_t word; // GPFSEL word
        // Three bits for each pin and ten pins to a word: word = pin / 10 and shift = 3 * (pin %
        // 10). Pin 27 is in word 2 at shift 21.
        uint32_t shift;
    };
    // Pins 0, 10 and 20 use the lowest field of their word and pins 9 and 19 the highest, where an
    // error at the word boundary would show.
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
        // All fields clear, all thirty field bits set, and the value 2 in each of the ten fields.
        // The set bits show a missing clear before the new mode is put in; the mixed pattern shows
        // damage to neighbours.
        for (uint32_t before : {0u, 0x3FFFFFFFu, 0x12492492u})
        {
            SCOPED_TRACE(testing::Message() << "pin " << c.pin << " mode " << c.mode << " word "
                                            << std::hex << before);
            ASSERT_EQ(0, OrvelSimRegisterWrite("gpio", c.word * 4, before));
            EXPECT_EQ(0, OrvelGpioSetPinMode(&mGpio, c.pin, c.mode));
            // For pin 14 the mask is 7 << 12 = 0x7000, so 0x3FFFFFFF becomes 0x3FFF8FFF before the
            // mode is merged in.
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
    // Pin 17 is really high, so a 0 from the getters below means a refused record and not a low
    // pin.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    OrvelGpioCtrl_t unconfigured{};
    for (const OrvelGpioCtrl_t* pCtrl : {static_cast<const OrvelGpioCtrl_t*>(nullptr),
                                         static_cast<const OrvelGpioCtrl_t*>(&unconfigured)})
    {
        EXPECT_EQ(ENXIO, OrvelGpioSetPinMode(pCtrl, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_OUTPUT));
        EXPECT_EQ(ENXIO, OrvelGpioSetPinValue(pCtrl, ORVEL_GPIO_PIN_4, 1));
        EXPECT_EQ(ENXIO, OrvelGpioSetPinsValue(pCtrl, 0, 0x10));
        // The getters have no way to report an error; 0 stands for both a low level and a refusal.
        EXPECT_EQ(0u, OrvelGpioGetPinValue(pCtrl, ORVEL_GPIO_PIN_17));
        EXPECT_EQ(0u, OrvelGpioGetPinsValue(pCtrl));
    }

    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
    // Taken after construct, so that the refused calls below can be shown to leave all three
    // function select words alone.
    const uint32_t selects[3] = {Register("gpio", 0), Register("gpio", 4), Register("gpio", 8)};
    // The first number past the last valid pin, 27.
    const auto pin28 = static_cast<OrvelGpioPin_t>(28);
    EXPECT_EQ(EINVAL, OrvelGpioSetPinMode(&mGpio, pin28, ORVEL_GPIO_MODE_OUTPUT));
    EXPECT_EQ(EINVAL, OrvelGpioSetPinMode(&mGpio, ORVEL_GPIO_PIN_4, ORVEL_GPIO_MODE_MAX));
    EXPECT_EQ(EINVAL, OrvelGpioSetPinValue(&mGpio, pin28, 1));
    for (uint32_t word = 0; word < 3; ++word)
    {
        EXPECT_EQ(selects[word], Register("gpio", word * 4)) << "no function changed";
    }
    // The line is high, so the 0 below can only come from the range check.
    ASSERT_EQ(0, OrvelSimGpioSetInput(28, 1));
    EXPECT_EQ(0u, OrvelGpioGetPinValue(&mGpio, pin28));
}

TEST_F(GpioTest, SetAndClearDriveOnlyTheNamedPinsAndLevelsReadBack)
{
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, ORVEL_PI_MODEL_4B));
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

    // The first mask clears and the second sets. For a pin in both to end high, the set has to
    // take effect after the clear.
    EXPECT_EQ(0, OrvelGpioSetPinsValue(&mGpio, 0x10, 0x10));
    EXPECT_EQ(1, Level(4)) << "a pin named in both ends high";
    // Pin 5 was high and pin 27 low before this call, so both levels have to change, while pin 4
    // is in neither mask and keeps its level.
    EXPECT_EQ(0, OrvelGpioSetPinsValue(&mGpio, (1u << 5) | (1u << 27), 1u << 27));
    EXPECT_EQ(0, Level(5));
    EXPECT_EQ(1, Level(27));
    EXPECT_EQ(1, Level(4));

    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    EXPECT_EQ(1u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_17));
    EXPECT_EQ(1u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_4));
    EXPECT_EQ(0u, OrvelGpioGetPinValue(&mGpio, ORVEL_GPIO_PIN_5));
    // Reads inputs and outputs together: 0x10 + 0x20000 + 0x8000000 = 0x08020010, with pin 5
    // missing because it was cleared.
    EXPECT_EQ((1u << 4) | (1u << 17) | (1u << 27), OrvelGpioGetPinsValue(&mGpio));
}
} // namespace
