// LOGIC16-24V board driver against the simulated board: the expanders' set-up and the
// frames of every 16-bit access, interrupt-on-change up to the IRQ line on GPIO 25, the
// chip-select and interrupt records on I2C, and what each failure returns and leaves.
// What every board driver shares runs in the shared suites, joined at the end.
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "DigitalPowerBoards.hpp"
#include "SimTest.hpp"

#include "OrvelLogic16_24V.h"
#include "OrvelSpi.h"

#include <cerrno>
#include <functional>

using namespace orveltest;

namespace
{
// The board's I2C address. It selects the board for the I2C records and in the simulator's calls;
// the SPI frames don't contain it.
constexpr uint16_t kBoard = 0x24;
constexpr uint_t kChannel = 1;
constexpr int kIrqPin = 25;
const char* const kI2c = "/dev/i2c-1";
// SPI bus 0, chip select 2: the same pair that SetUp constructs and opens, so the log can be
// filtered by this name.
const char* const kNode = "/dev/spidev0.2";

class Logic16_24VTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(pi4Scenario(logic16Json(kBoard)));
        // The SPI channel has to be open before the board is initialised, because Initialise
        // already sends frames through it. The final clear leaves each test with a log of its own
        // traffic.
        ASSERT_EQ(0, OrvelSpiConstruct(&mSpi, ORVEL_SPI_BUS_0, 0, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mSpi, 2, 10000000, 0));
        ASSERT_EQ(0, OrvelLogic16_24vConstruct(&mCtrl, kChannel, kBoard));
        ASSERT_EQ(0, OrvelLogic16_24vInitialise(&mCtrl, &mSpi));
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        OrvelSpiDestroy(&mSpi);
        SimTest::TearDown();
    }

    static double Value(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }

    static void SetValue(const std::string& name, double value)
    {
        // A failing ASSERT ends only this helper, so `name` is printed to show which value was
        // refused.
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, name.c_str(), value)) << name;
    }

    static uint8_t Register(int expander, uint8_t reg)
    {
        // Reads the simulated expander's register directly, without an SPI frame, so checking a
        // register doesn't add to the log that a test compares. at() throws if the register lies
        // outside the returned bytes.
        return BoardBytes(1, kBoard, ("expander." + std::to_string(expander)).c_str()).at(reg);
    }

    // The SPI frames sent since the log was cleared.
    static std::vector<Bytes> Frames()
    {
        // A frame has three bytes: the expander with its direction, the register and the data.
        // 0x40 and 0x42 write to expanders 0 and 1; 0x41 and 0x43 read from them.
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(kNode))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // mCtrl stores a pointer to this record when it is initialised, so both have to stay in place
    // for the whole test.
    OrvelSpiCtrl_t mSpi{};
    OrvelLogic16_24vCtrl_t mCtrl{};
};

// ---- Set-up --------------------------------------------------------------------------------

TEST_F(Logic16_24VTest, InitialiseEnablesAddressPinsOnBothThenSetsEachExpanderUp)
{
    // SetUp has already initialised the board. Without a power cycle both expanders would have
    // their address pins enabled, and the test couldn't show that one first write reaches both.
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard)); // both expanders back at power-on
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelLogic16_24vInitialise(&mCtrl, &mSpi));
    // Eleven frames: one shared write, then five per expander. Until 0x08 is in register 0x0A,
    // both expanders answer to 0x40, so this write has to come first; without it the frames to
    // 0x42 would not reach expander 1 alone.
    const std::vector<Bytes> expected = {
        {0x40, 0x0A, 0x08}, {0x40, 0x00, 0xFF}, {0x40, 0x02, 0x00}, {0x40, 0x0C, 0xFF},
        {0x40, 0x13, 0x00}, {0x40, 0x01, 0x00}, {0x42, 0x00, 0xFF}, {0x42, 0x02, 0x00},
        {0x42, 0x0C, 0xFF}, {0x42, 0x13, 0x00}, {0x42, 0x01, 0x00},
    };
    EXPECT_EQ(expected, Frames());
    for (int expander : {0, 1})
    {
        SCOPED_TRACE(expander);
        EXPECT_EQ(0x08, Register(expander, 0x0A)) << "both took the first write";
        EXPECT_EQ(0xFF, Register(expander, 0x00));
        EXPECT_EQ(0x00, Register(expander, 0x01));
        EXPECT_EQ(0xFF, Register(expander, 0x0C));
    }
    EXPECT_EQ(0, Value("outputs"));
    EXPECT_TRUE(Transfers(kI2c).empty());
}

TEST_F(Logic16_24VTest, InitialiseStoresTheChannelBeforeItChecksTheRecord)
{
    EXPECT_EQ(EIO, OrvelLogic16_24vInitialise(&mCtrl, nullptr));
    // The earlier channel is gone although the call failed, so the driver can't go on using a
    // channel that the caller meant to replace.
    EXPECT_EQ(nullptr, mCtrl.pSpi);
    OrvelLogic16_24vCtrl_t unconstructed{};
    EXPECT_EQ(EIO, OrvelLogic16_24vInitialise(&unconstructed, &mSpi));
    EXPECT_EQ(&mSpi, unconstructed.pSpi);
    EXPECT_EQ(EIO, OrvelLogic16_24vInitialise(nullptr, &mSpi));
    // None of the three refused calls may have reached a bus.
    EXPECT_EQ(0u, OrvelSimLogCount());

    // A construct forgets the channel; a destroy keeps it.
    ASSERT_EQ(0, OrvelLogic16_24vInitialise(&mCtrl, &mSpi));
    ASSERT_EQ(0, OrvelLogic16_24vDestroy(&mCtrl));
    EXPECT_EQ(&mSpi, mCtrl.pSpi);
    ASSERT_EQ(0, OrvelLogic16_24vConstruct(&mCtrl, kChannel, kBoard));
    EXPECT_EQ(nullptr, mCtrl.pSpi);
}

TEST_F(Logic16_24VTest, InitialiseStopsAtTheFirstFailingStep)
{
    // The last argument is the number of transfers to let through: four pass and the fifth fails,
    // which is the write to register 0x13 of expander 0. The failed transfer is logged too, hence
    // 5 below.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, 0, 4);
    EXPECT_EQ(EIO, OrvelLogic16_24vInitialise(&mCtrl, &mSpi));
    EXPECT_EQ(5u, Transfers(kNode).size()) << "the output latch step failed: no more";
}

// ---- The 16-bit words ------------------------------------------------------------------

TEST_F(Logic16_24VTest, EveryWordIsExpanderZeroInTheLowByteThenExpanderOne)
{
    struct Case
    {
        const char* name;
        // The same register number on both expanders; only the first byte of the frame tells them
        // apart.
        uint8_t reg;
        std::function<int_t(const OrvelLogic16_24vCtrl_t*, uint16_t)> set; // none: read only
        std::function<int_t(const OrvelLogic16_24vCtrl_t*, uint16_t*)> get;
    };
    const Case cases[] = {
        {"outputs", 0x13, OrvelLogic16_24vSetOutputs, OrvelLogic16_24vGetOutputs},
        {"input polarity", 0x02, OrvelLogic16_24vSetInputPolarity,
         OrvelLogic16_24vGetInputPolarity},
        {"interrupt enable", 0x04, OrvelLogic16_24vSetInterruptEnable,
         OrvelLogic16_24vGetInterruptEnable},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvelSimLogClear();
        // 0x8001 splits into 0x01 for expander 0 and 0x80 for expander 1. The two halves differ,
        // so swapped bytes or expanders would be noticed.
        ASSERT_EQ(0, c.set(&mCtrl, 0x8001));
        EXPECT_EQ(0x01, Register(0, c.reg));
        EXPECT_EQ(0x80, Register(1, c.reg));
        uint16_t value = 0;
        ASSERT_EQ(0, c.get(&mCtrl, &value));
        EXPECT_EQ(0x8001, value);
        // Two writes from the setter, then two reads from the getter. A read still clocks out
        // three bytes, with 0x00 in the place where the answer comes back.
        const std::vector<Bytes> expected = {
            {0x40, c.reg, 0x01}, {0x42, c.reg, 0x80}, {0x41, c.reg, 0x00}, {0x43, c.reg, 0x00}};
        EXPECT_EQ(expected, Frames());
    }
    // Left over from the first case: the polarity and interrupt words written after it must not
    // have changed the outputs. Bit 15 is set, so output 15 carries the full 24 V.
    EXPECT_EQ(0x8001, Value("outputs"));
    EXPECT_EQ(24.0, Value("output.15.volts"));
}

TEST_F(Logic16_24VTest, InputsReadTheBoardsLevelsThroughTheirPolarity)
{
    uint16_t inputs = 0;
    ASSERT_EQ(0, OrvelLogic16_24vGetInputs(&mCtrl, &inputs));
    // The scenario's starting levels: 0x5A from expander 0 in the low byte and 0x3C from expander
    // 1 in the high byte.
    EXPECT_EQ(0x3C5A, inputs);
    const std::vector<Bytes> expected = {{0x41, 0x12, 0x00}, {0x43, 0x12, 0x00}};
    EXPECT_EQ(expected, Frames());
    // The answer is the third byte, since the first two are clocked in while the expander and
    // register are still being sent.
    EXPECT_EQ(0x5A, Transfers(kNode)[0].in.at(2));
    EXPECT_EQ(0x3C, Transfers(kNode)[1].in.at(2));

    // Inverting expander 1 turns 0x3C into 0xC3, and 24 V on input 0 raises 0x5A to 0x5B, which
    // gives 0xC35B.
    ASSERT_EQ(0, OrvelLogic16_24vSetInputPolarity(&mCtrl, 0xFF00));
    SetValue("input.0.volts", 24.0);
    ASSERT_EQ(0, OrvelLogic16_24vGetInputs(&mCtrl, &inputs));
    EXPECT_EQ(0xC35B, inputs) << "expander 1's inputs inverted";
}

TEST_F(Logic16_24VTest, IntOnChangeGoesDefaultValuesFirstThenControl)
{
    // The arguments are control, then default values, but the frames go the other way round:
    // register 0x06 gets the defaults before 0x08 switches the comparison on. Otherwise an input
    // could be compared with old defaults and raise a false interrupt.
    ASSERT_EQ(0, OrvelLogic16_24vSetIntOnChange(&mCtrl, 0x0F0F, 0x1234));
    std::vector<Bytes> expected = {
        {0x40, 0x06, 0x34}, {0x42, 0x06, 0x12}, {0x40, 0x08, 0x0F}, {0x42, 0x08, 0x0F}};
    EXPECT_EQ(expected, Frames());
    OrvelSimLogClear();
    uint16_t control = 0;
    uint16_t defValue = 0;
    ASSERT_EQ(0, OrvelLogic16_24vGetIntOnChange(&mCtrl, &control, &defValue));
    EXPECT_EQ(0x0F0F, control);
    EXPECT_EQ(0x1234, defValue);
    expected = {{0x41, 0x06, 0x00}, {0x43, 0x06, 0x00}, {0x41, 0x08, 0x00}, {0x43, 0x08, 0x00}};
    EXPECT_EQ(expected, Frames());

    // Only the control reads fail: the default values are already out.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, 0, 3);
    EXPECT_EQ(EIO, OrvelLogic16_24vGetIntOnChange(&mCtrl, &control, &defValue));
    EXPECT_EQ(0, control);
    EXPECT_EQ(0x1234, defValue);
}

// A channel's change raises the expanders' interrupt, which pulls the board's IRQ line on
// GPIO 25 low until the inputs are read.
TEST_F(Logic16_24VTest, AnInputChangeRaisesTheIrqLineUntilTheInputsAreRead)
{
    // A control word of 0 means that an input interrupts when it differs from its previous level,
    // not from a default value.
    ASSERT_EQ(0, OrvelLogic16_24vSetIntOnChange(&mCtrl, 0x0000, 0x0000));
    // Enables channels 0 and 8, the lowest input of each expander, so both can pull the one shared
    // line.
    ASSERT_EQ(0, OrvelLogic16_24vSetInterruptEnable(&mCtrl, 0x0101));
    EXPECT_EQ(1, Level(kIrqPin));
    SetValue("input.8.level", 1);
    EXPECT_EQ(0, Level(kIrqPin));
    uint16_t flags = 0;
    ASSERT_EQ(0, OrvelLogic16_24vGetInterruptFlags(&mCtrl, &flags));
    // Channel 8 is bit 0 of expander 1, so it appears as bit 8 of the word.
    EXPECT_EQ(0x0100, flags);
    EXPECT_EQ(0x0E, Transfers(kNode).back().out.at(1));
    uint16_t inputs = 0;
    ASSERT_EQ(0, OrvelLogic16_24vGetInputs(&mCtrl, &inputs));
    // The starting word 0x3C5A with bit 8 added. This read is also what releases the line.
    EXPECT_EQ(0x3D5A, inputs);
    EXPECT_EQ(1, Level(kIrqPin));
    SetValue("input.1.level", 0); // channel 1 has no interrupt enabled
    EXPECT_EQ(1, Level(kIrqPin));

    // Against default values: channel 0 interrupts while it is high.
    ASSERT_EQ(0, OrvelLogic16_24vSetIntOnChange(&mCtrl, 0x0001, 0x0000));
    SetValue("input.0.level", 1);
    EXPECT_EQ(0, Level(kIrqPin));
    ASSERT_EQ(0, OrvelLogic16_24vGetInputs(&mCtrl, &inputs));
    EXPECT_EQ(0, Level(kIrqPin)) << "still high: raised again";
}

// ---- Failures ----------------------------------------------------------------------------

TEST_F(Logic16_24VTest, AFailedOrShortTransferEndsTheOperation)
{
    struct Case
    {
        const char* what;
        int kind;
        long value;
        // How many transfers pass before the fault: 0 hits expander 0 and 1 hits expander 1. The
        // expected number of frames is one more, as nothing may follow the failed one.
        int skip;
        int expected;
        size_t frames;
    };
    // An errno is passed on unchanged. A frame has 3 bytes, so any other reported count, whether
    // 0, 2 or 4, is turned into EIO.
    const Case cases[] = {
        {"expander 0 fails", ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 0, ETIMEDOUT, 1},
        {"expander 1 fails", ORVELSIM_FAULT_ERRNO, EIO, 1, EIO, 2},
        {"expander 0 short", ORVELSIM_FAULT_COUNT, 2, 0, EIO, 1},
        {"expander 1 moved nothing", ORVELSIM_FAULT_COUNT, 0, 1, EIO, 2},
        {"a count beyond the frame", ORVELSIM_FAULT_COUNT, 4, 0, EIO, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        uint16_t inputs = 0xBEEF;
        OrvelSimLogClear();
        Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(c.expected, OrvelLogic16_24vGetInputs(&mCtrl, &inputs));
        // Zero even when expander 0 was read correctly and only expander 1 failed: the caller
        // never gets half a word.
        EXPECT_EQ(0, inputs);
        EXPECT_EQ(c.frames, Transfers(kNode).size());

        OrvelSimLogClear();
        // The first fault was used up by the read, so it is set again for the write.
        Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(c.expected, OrvelLogic16_24vSetOutputs(&mCtrl, 0xFFFF));
        EXPECT_EQ(c.frames, Transfers(kNode).size());
    }
    // The board record still points to this channel; it is the SPI layer that refuses now, and its
    // negative code arrives as a positive errno.
    ASSERT_EQ(0, OrvelSpiClose(&mSpi));
    uint16_t inputs = 0xBEEF;
    EXPECT_EQ(EINVAL, OrvelLogic16_24vGetInputs(&mCtrl, &inputs)) << "the SPI layer's -22";
}

// The expanders are reached on SPI alone: address 0 disables only the I2C operations.
TEST_F(Logic16_24VTest, SpiOperationsNeedTheChannelButNoBoardAddress)
{
    mCtrl.i2cAddress = 0;
    uint16_t word = 0;
    EXPECT_EQ(0, OrvelLogic16_24vGetInputs(&mCtrl, &word));
    EXPECT_EQ(0, OrvelLogic16_24vSetOutputs(&mCtrl, 1));
    const uint8_t ids[4] = {1, 2, 3, 4};
    EXPECT_EQ(EIO, OrvelLogic16_24vSetCeDecode(&mCtrl, 1, 0, ids));
    EXPECT_TRUE(Transfers(kI2c).empty());

    // A copy is destroyed so that mCtrl stays usable. Destroy keeps the channel pointer, so the
    // refusals below come from the record's own state and not from a missing channel.
    OrvelLogic16_24vCtrl_t destroyed = mCtrl;
    ASSERT_EQ(0, OrvelLogic16_24vDestroy(&destroyed));
    OrvelSimLogClear();
    word = 0xBEEF;
    EXPECT_EQ(EIO, OrvelLogic16_24vGetInputs(&destroyed, &word));
    // A call refused at the start leaves the output alone, unlike a failed transfer, which sets it
    // to 0.
    EXPECT_EQ(0xBEEF, word);
    EXPECT_EQ(EIO, OrvelLogic16_24vSetOutputs(&destroyed, 1));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// ---- I2C records -------------------------------------------------------------------------

TEST_F(Logic16_24VTest, CeDecodeAndIrqRecordsGoToTheManagementMicrocontroller)
{
    const uint8_t ids[4] = {9, 8, 7, 6};
    ASSERT_EQ(0, OrvelLogic16_24vSetCeDecode(&mCtrl, 0x83, 0xF5, ids));
    // The second byte goes in as 0xF5 and arrives as 0x85: bits 4 to 6 are not kept.
    EXPECT_EQ((Bytes{0x83, 0x85, 9, 8, 7, 6}), BoardBytes(1, kBoard, "ce0"));
    ASSERT_EQ(0, OrvelLogic16_24vSetIrq(&mCtrl, 0x0102, 1, 0, 0x0304, 0, 1));
    // Both 16-bit words are stored low byte first: 0x0102 as 02 01 and 0x0304 as 04 03. The last
    // byte packs the four flags.
    EXPECT_EQ((Bytes{0x02, 0x01, 0x04, 0x03, 0x00, 0x0A}), BoardBytes(1, kBoard, "irqs"));
    ASSERT_EQ(0, OrvelLogic16_24vSetIrq(&mCtrl, 0, 2, 1, 0, 0, 2));
    EXPECT_EQ(0x07, BoardBytes(1, kBoard, "irqs").at(5)) << "only exactly 1 counts: 2 is no flag";
    std::vector<Logged> writes = Transfers(kI2c);
    ASSERT_EQ(3u, writes.size());
    // Each of the three calls is a single write, told apart by its register: 18 for the
    // chip-select record and 20 for the interrupt record.
    EXPECT_EQ(18, writes[0].reg);
    EXPECT_EQ(20, writes[1].reg);
    EXPECT_TRUE(Transfers(kNode).empty());
}
} // namespace

// ---- The shared driver suites ---------------------------------------------------------------

struct Logic16_24VDriver
{
    using Ctrl = OrvelLogic16_24vCtrl_t;

    static std::string Board(int address) { return logic16Json(address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_LOGIC16_24V}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelLogic16_24vConstruct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelLogic16_24vDestroy(p); }

    // What the operations write to, filled with a marker. A getter that is refused must leave the
    // marker in place, and Untouched checks that. `ids` is only an input, kept here so that it
    // lives as long as the calls need it.
    struct Outputs
    {
        uint16_t word = 0xBEEF;
        uint16_t word2 = 0xBEEF;
        const uint8_t ids[4] = {1, 2, 3, 4};

        bool Untouched() const { return word == 0xBEEF && word2 == 0xBEEF; }
    };

    // The SPI operations are refused here for want of a channel as much as of a record:
    // their own refusals, with a channel, are tested above.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        using Get = int_t (*)(const Ctrl*, uint16_t*);
        using Set = int_t (*)(const Ctrl*, uint16_t);
        // The lambdas keep a reference to `o`, so it must outlive the returned list. The flag is
        // true for the two operations that go to the board's I2C address and false for those that
        // work without it.
        std::vector<BoardOperation<Ctrl>> operations = {
            {"SetCeDecode", true,
             [&o](Ctrl* p) {
                 return OrvelLogic16_24vSetCeDecode(p, 1, 0, o.ids);
             }},
            {"SetIrq", true,
             [](Ctrl* p) {
                 return OrvelLogic16_24vSetIrq(p, 1, 0, 0, 2, 0, 0);
             }},
            {"GetIntOnChange", false,
             [&o](Ctrl* p) {
                 return OrvelLogic16_24vGetIntOnChange(p, &o.word, &o.word2);
             }},
            {"SetIntOnChange", false,
             [](Ctrl* p) {
                 return OrvelLogic16_24vSetIntOnChange(p, 1, 2);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelLogic16_24vDestroy(p);
             }},
        };
        // These five share one signature, so a table and a single lambda cover them. They all
        // write to the same word, which is enough since a refused call must not write at all.
        const std::pair<const char*, Get> getters[] = {
            {"GetInputs", OrvelLogic16_24vGetInputs},
            {"GetOutputs", OrvelLogic16_24vGetOutputs},
            {"GetInputPolarity", OrvelLogic16_24vGetInputPolarity},
            {"GetInterruptEnable", OrvelLogic16_24vGetInterruptEnable},
            {"GetInterruptFlags", OrvelLogic16_24vGetInterruptFlags},
        };
        for (const auto& [name, get] : getters)
        {
            // `get = get` makes a copy of the pointer under its own name: C++17 doesn't allow a
            // structured binding to be captured directly, and the copy stays valid after the loop.
            operations.push_back({name, false, [&o, get = get](Ctrl* p) {
                                      return get(p, &o.word);
                                  }});
        }
        const std::pair<const char*, Set> setters[] = {
            {"SetOutputs", OrvelLogic16_24vSetOutputs},
            {"SetInputPolarity", OrvelLogic16_24vSetInputPolarity},
            {"SetInterruptEnable", OrvelLogic16_24vSetInterruptEnable},
        };
        for (const auto& [name, set] : setters)
        {
            operations.push_back({name, false, [set = set](Ctrl* p) {
                                      return set(p, 0x0101);
                                  }});
        }
        return operations;
    }

    // Empty: no operation of this board is listed as refusing an argument value by itself.
    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs&) { return {}; }
};

// Runs every test of the three suites for this driver. The suites are defined in their headers, so
// a test added there applies to this board as well.
INSTANTIATE_TYPED_TEST_SUITE_P(Logic16_24V, BoardConstructTest, Logic16_24VDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Logic16_24V, BoardRefusalTest, Logic16_24VDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Logic16_24V, BoardDescriptorTest, Logic16_24VDriver);
