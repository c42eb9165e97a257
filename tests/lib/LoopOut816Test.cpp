// LOOP-OUT8 / LOOP-OUT16 board driver against the simulated board: the converters'
// set-up and output frames on their SPI channels, the currents the board then drives,
// the codes of engineering values, the chip-select records, and what each failure
// returns. What every board driver shares runs in the shared suites, joined at the end.
#include "BoardCalibrationSuite.hpp"
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "CalibrationChecks.hpp"
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelLoopOut816.h"

#include <cerrno>
#include <string>

using namespace orveltest;

namespace
{
// The simulated board, the record under test and the direct look-ups of the board's state must
// agree on this address, so it is given once here.
constexpr uint16_t kBoard = 0x23;
constexpr uint_t kChannel = 1;
const char* const kI2c = "/dev/i2c-1";
// The last digit is the chip select StartBoard opens, 4 for Lo and 5 for Hi. If the two disagreed,
// the frames would be logged under another node and Frames would find none.
const char* const kLoNode = "/dev/spidev1.4";
const char* const kHiNode = "/dev/spidev1.5";
constexpr int kActCe0 = 18;
constexpr int kActCe1 = 19;

// The three set-up frames of a converter: soft reset, configuration, gain.
const std::vector<Bytes> kSetUp = {{0x05, 0x00, 0x0A}, {0x03, 0x00, 0x00}, {0x04, 0x00, 0x00}};

// The frame expected for one output: first byte 0x08 plus the channel, then the code, high byte
// first. Channel 3 with code 0x1170 gives 0B 11 70. The channel is the converter's own, 0 to 7,
// not the board's output number.
Bytes OutputFrame(int channel, uint16_t code)
{
    return Bytes{static_cast<uint8_t>(0x08 + channel), static_cast<uint8_t>(code >> 8),
                 static_cast<uint8_t>(code)};
}

// Each test starts on a LOOP-OUT16 with both SPI channels open and the record constructed but not
// initialised. The record then holds only pointers to mLo and mHi, so a test that writes outputs
// calls Initialise first.
class LoopOut816Test : public SimTest
{
  protected:
    void SetUp() override { StartBoard("LOOP-OUT16"); }

    void TearDown() override
    {
        // Destroy may meet a record that is not constructed: after a LOOP-OUT8 start, mHi was
        // already destroyed and not constructed again.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        SimTest::TearDown();
    }

    // A board of the type with its converters' channels open, and a record constructed
    // on it; the log clear.
    void StartBoard(const std::string& type)
    {
        // A test may start a second board after SetUp has started one, so channels left from the
        // first go before the scenario is replaced. On the first start both records are still zero
        // from their initialisers.
        OrvelSpiDestroy(&mHi);
        OrvelSpiDestroy(&mLo);
        Start(pi4Scenario(loopOutJson(type, kBoard)));
        ASSERT_EQ(0, OrvelSpiConstruct(&mLo, ORVEL_SPI_BUS_1, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mLo, 4, 10000000, 0));
        // On any other type mHi stays destroyed, and tests pass a null Hi channel instead.
        if (type == "LOOP-OUT16")
        {
            ASSERT_EQ(0, OrvelSpiConstruct(&mHi, ORVEL_SPI_BUS_1, 1, nullptr));
            ASSERT_EQ(0, OrvelSpiOpen(&mHi, 5, 10000000, 0));
        }
        ASSERT_EQ(0, OrvelLoopOut816Construct(&mCtrl, kChannel, kBoard));
        OrvelSimLogClear();
    }

    // Pass withHi as false on a LOOP-OUT8. The log is cleared afterwards so that the set-up frames
    // do not enter a test's own frame counts. It returns void because ASSERT_EQ can only be used
    // in such functions.
    void Initialise(bool withHi = true)
    {
        ASSERT_EQ(0, OrvelLoopOut816Initialise(&mCtrl, &mLo, withHi ? &mHi : nullptr));
        OrvelSimLogClear();
    }

    // The bytes sent to one node, in log order. The order between Lo and Hi is lost here, so tests
    // that check it read the combined log with an empty device name.
    static std::vector<Bytes> Frames(const char* node)
    {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(node))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // Reads what the simulated board holds for an output, not what the driver believes: output 15
    // with field "ma" looks up "output.15.ma". A double holds 16-bit codes exactly, so they can be
    // compared for equality.
    static double Output(int output, const char* field)
    {
        const std::string name = "output." + std::to_string(output) + "." + field;
        return BoardValue(1, kBoard, name.c_str());
    }

    // The empty braces matter: StartBoard destroys both channel records before it first constructs
    // them.
    OrvelSpiCtrl_t mLo{};
    OrvelSpiCtrl_t mHi{};
    OrvelLoopOut816Ctrl_t mCtrl{};
};

TEST_F(LoopOut816Test, ConstructClearsTheWholeRecordWhateverTheOutcome)
{
    for (int type : {9, 10, 11})
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // The type is changed on the running board, so each turn constructs against a different
        // descriptor: 9 and 10 are accepted, 11 is refused with ENODEV.
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "type", type));
        OrvelLoopOut816Ctrl_t ctrl;
        // The record is scribbled over first, so the zeros below can only come from Construct,
        // even on the turn where it fails.
        Scribble(ctrl);
        EXPECT_EQ(type == 11 ? ENODEV : 0, OrvelLoopOut816Construct(&ctrl, kChannel, kBoard));
        EXPECT_EQ(0, ctrl.numDac);
        EXPECT_EQ(nullptr, ctrl.pSpiDacLo);
        EXPECT_EQ(nullptr, ctrl.pSpiDacHi);
        EXPECT_TRUE(AllZero(ctrl.calibrations)) << "all zero until read";
    }
}

TEST_F(LoopOut816Test, InitialiseSetsUpEachConverterGivenLoFirst)
{
    ASSERT_EQ(0, OrvelLoopOut816Initialise(&mCtrl, &mLo, &mHi));
    EXPECT_EQ(&mLo, mCtrl.pSpiDacLo);
    EXPECT_EQ(&mHi, mCtrl.pSpiDacHi);
    EXPECT_EQ(kSetUp, Frames(kLoNode));
    EXPECT_EQ(kSetUp, Frames(kHiNode));
    // The two checks above cover each converter's own frames. The combined log shows the order
    // between them: index 0 opens Lo's three frames and index 3 opens Hi's.
    std::vector<Logged> spi = Log("", ORVELSIM_OP_TRANSFER);
    ASSERT_EQ(6u, spi.size());
    EXPECT_EQ(kLoNode, spi[0].device);
    EXPECT_EQ(kHiNode, spi[3].device);
    EXPECT_TRUE(Transfers(kI2c).empty());
    EXPECT_EQ(0, mCtrl.numDac) << "not the driver's to set";

    // Only the converters given; none at all is no traffic.
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelLoopOut816Initialise(&mCtrl, nullptr, &mHi));
    EXPECT_TRUE(Frames(kLoNode).empty());
    EXPECT_EQ(kSetUp, Frames(kHiNode));
    OrvelSimLogClear();
    EXPECT_EQ(0, OrvelLoopOut816Initialise(&mCtrl, nullptr, nullptr));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(LoopOut816Test, InitialiseStoresTheChannelsFirstAndStopsAtAFailure)
{
    // An unconstructed record keeps the channels but sets nothing up.
    OrvelLoopOut816Ctrl_t unconstructed{};
    // The channels are stored before the record is found unusable, so they are set although the
    // call returns EIO and nothing is sent.
    EXPECT_EQ(EIO, OrvelLoopOut816Initialise(&unconstructed, &mLo, &mHi));
    EXPECT_EQ(&mLo, unconstructed.pSpiDacLo);
    EXPECT_EQ(&mHi, unconstructed.pSpiDacHi);
    EXPECT_EQ(EIO, OrvelLoopOut816Initialise(nullptr, &mLo, &mHi));
    EXPECT_EQ(0u, OrvelSimLogCount());

    // Lo's set-up fails: Hi is not touched.
    Fault(kLoNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1, -1, -1, 0, 1);
    EXPECT_EQ(ETIMEDOUT, OrvelLoopOut816Initialise(&mCtrl, &mLo, &mHi));
    // The fault lets one transfer pass and fails the second, which is logged as well. The third
    // set-up frame is never sent, hence two and not three.
    EXPECT_EQ(2u, Frames(kLoNode).size());
    EXPECT_TRUE(Frames(kHiNode).empty());
    // A closed channel is no converter to set up.
    ASSERT_EQ(0, OrvelSpiClose(&mHi));
    OrvelSimLogClear();
    // The fault was spent on one transfer, so Lo is now set up in full. The closed Hi channel is
    // met only after that: an EIO here can leave one converter set up and the other not.
    EXPECT_EQ(EIO, OrvelLoopOut816Initialise(&mCtrl, &mLo, &mHi));
    EXPECT_EQ(kSetUp, Frames(kLoNode));
}

TEST_F(LoopOut816Test, SetValueWritesTheOutputsChannelOfItsConverter)
{
    Initialise();
    struct Case
    {
        uint_t output;
        uint32_t code;
        const char* node;
        Bytes frame;
    };
    // The cases sit on both sides of the change of converter, 7 and 8, and at the last output, 15,
    // where a slip in the output's place would show.
    const Case cases[] = {
        {0, 0x1234, kLoNode, OutputFrame(0, 0x1234)},
        {7, 0xFFFF, kLoNode, OutputFrame(7, 0xFFFF)},
        {8, 1, kHiNode, OutputFrame(0, 1)},
        {11, 70000, kHiNode, OutputFrame(3, 0x1170)}, // only the low 16 bits travel
        {15, 0x8000, kHiNode, OutputFrame(7, 0x8000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelLoopOut816SetValue(&mCtrl, c.output, c.code));
        std::vector<Logged> spi = Log("", ORVELSIM_OP_TRANSFER);
        ASSERT_EQ(1u, spi.size());
        EXPECT_EQ(c.node, spi[0].device);
        EXPECT_EQ(c.frame, spi[0].out);
        // The board must hold the code as cut to 16 bits: for 70000 that is 70000 - 65536 = 4464,
        // or 0x1170.
        EXPECT_EQ(c.code & 0xFFFF, Output(static_cast<int>(c.output), "code"));
    }
    // Output 15 was last given 0x8000, half of the 65536 steps, and so drives half of the 25 mA
    // range.
    EXPECT_EQ(12.5, Output(15, "ma"));

    // Output 16 and above: channels the Hi converter does not have.
    OrvelSimLogClear();
    // The large values check that the number is not narrowed on the way: cut to four bits,
    // 0xFFFFFFFF would become 15 and reach a real output.
    for (uint_t output : {16u, 23u, 255u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(EINVAL, OrvelLoopOut816SetValue(&mCtrl, output, 1)) << output;
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// Output i is channel i mod 8 of Lo below 8, of Hi from 8 on; from 16 on the channels are
// those Hi does not have (which it refuses).
TEST(LoopOut816Outputs, EachOutputHasItsConverterAndChannel)
{
    struct Case
    {
        uint_t output;
        OrvelLoopOut816Dac_t dac;
        uint_t channel;
    };
    // The channel is the output less 8, not its remainder, from 8 on: 0xFFFFFFFF gives 0xFFFFFFF7.
    // The number stays out of range, so it can still be refused.
    const Case cases[] = {
        {0, OV_LOOP_OUT_816_DAC_LO, 0},
        {7, OV_LOOP_OUT_816_DAC_LO, 7},
        {8, OV_LOOP_OUT_816_DAC_HI, 0},
        {11, OV_LOOP_OUT_816_DAC_HI, 3},
        {15, OV_LOOP_OUT_816_DAC_HI, 7},
        {16, OV_LOOP_OUT_816_DAC_HI, 8},
        {0xFFFFFFFFu, OV_LOOP_OUT_816_DAC_HI, 0xFFFFFFF7u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        const OrvelLoopOut816Place_t place = OrvelLoopOut816OutputPlace(c.output);
        EXPECT_EQ(c.dac, place.dac);
        EXPECT_EQ(c.channel, place.channel);
    }
}

TEST_F(LoopOut816Test, OnALoopOut8TheOutputsBeyondSevenHaveNoConverter)
{
    StartBoard("LOOP-OUT8");
    Initialise(false);
    EXPECT_EQ(EIO, OrvelLoopOut816SetValue(&mCtrl, 8, 1));
    // On a LOOP-OUT16 the same output gives EINVAL. Here the missing Hi converter is noticed
    // first, so the error is EIO.
    EXPECT_EQ(EIO, OrvelLoopOut816SetValue(&mCtrl, 16, 1)) << "no converter before no channel";
    EXPECT_EQ(0u, OrvelSimLogCount());

    // The array has eight entries only, so without a Hi channel SetValues must not read past the
    // eighth.
    uint32_t codes[8] = {10486, 1, 2, 3, 4, 5, 6, 0xFFFF};
    ASSERT_EQ(0, OrvelLoopOut816SetValues(&mCtrl, codes));
    std::vector<Bytes> frames = Frames(kLoNode);
    ASSERT_EQ(8u, frames.size()) << "only the first eight codes";
    for (int output = 0; output < 8; ++output)
    {
        EXPECT_EQ(OutputFrame(output, static_cast<uint16_t>(codes[output])), frames[output]);
    }
    // Code 10486 x 25 / 65536 is about 4.0001 mA, and 0xFFFF falls one step short of 25 mA, hence
    // the tolerance.
    EXPECT_NEAR(4.0, Output(0, "ma"), 1e-3);
    EXPECT_NEAR(25.0, Output(7, "ma"), 1e-3);
}

TEST_F(LoopOut816Test, SetValuesWritesLoThenHiAndStopsAtTheFirstFailure)
{
    Initialise();
    uint32_t codes[16];
    for (uint32_t i = 0; i < 16; ++i)
    {
        // Each code carries its index in both bytes: output 3 gets 0x3003, output 15 gets 0xF00F.
        // Swapped bytes or exchanged outputs would therefore show, and all codes fit 16 bits.
        codes[i] = 0x1000 * i + i;
    }
    ASSERT_EQ(0, OrvelLoopOut816SetValues(&mCtrl, codes));
    std::vector<Logged> spi = Log("", ORVELSIM_OP_TRANSFER);
    ASSERT_EQ(16u, spi.size());
    for (int output = 0; output < 16; ++output)
    {
        SCOPED_TRACE(output);
        EXPECT_EQ(output < 8 ? kLoNode : kHiNode, spi[output].device);
        EXPECT_EQ(OutputFrame(output % 8, static_cast<uint16_t>(codes[output])), spi[output].out);
        EXPECT_EQ(codes[output], Output(output, "code"));
    }

    // The third Lo frame fails: two outputs changed, Hi untouched.
    uint32_t zeros[16] = {};
    OrvelSimLogClear();
    Fault(kLoNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EAGAIN, 1, -1, -1, 0, 2);
    EXPECT_EQ(EAGAIN, OrvelLoopOut816SetValues(&mCtrl, zeros));
    EXPECT_EQ(3u, Frames(kLoNode).size());
    EXPECT_TRUE(Frames(kHiNode).empty());
    // Output 1 has taken its zero, while output 2, whose frame failed, still holds 0x2002 from the
    // first pass. There is no roll-back, so a failure leaves a mix of new and old values.
    EXPECT_EQ(0, Output(1, "code"));
    EXPECT_EQ(codes[2], Output(2, "code"));

    // Without a Lo converter nothing is written.
    OrvelSimLogClear();
    mCtrl.pSpiDacLo = nullptr;
    // Hi is still set in the record, yet SetValues does not go on to it once Lo is missing.
    EXPECT_EQ(EIO, OrvelLoopOut816SetValues(&mCtrl, zeros));
    EXPECT_EQ(EIO, OrvelLoopOut816SetValue(&mCtrl, 0, 0));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(LoopOut816Test, EngToDacAppliesTheOutputsEntryAndSaturatesAtTheConvertersCodes)
{
    // A value no conversion gives, so the zero below must have been written by the call.
    uint32_t code = 0xDEADBEEF;
    EXPECT_EQ(0, OrvelLoopOut816EngToDac(&mCtrl, 0, 12.0f, &code));
    EXPECT_EQ(0u, code) << "the table is all zero until it is read";

    // The board's own entries take milliamps; each output has its own.
    ASSERT_EQ(0, OrvelLoopOut816GetCalibrations(&mCtrl));
    // Only entry 9 is changed, with zero 100 and span 1000: 12 x 1000 + 100 = 12100. Output 8
    // keeps the board's entry, and 12 x 2621.44 = 31457.28 is cut, not rounded up, to 31457.
    ASSERT_EQ(0, OrvelLoopOut816SetCalibration(&mCtrl, 9, 100.0f, 1000.0f));
    OrvelSimLogClear();
    EXPECT_EQ(0, OrvelLoopOut816EngToDac(&mCtrl, 8, 12.0f, &code));
    EXPECT_EQ(31457u, code) << "12 x 2621.44";
    EXPECT_EQ(0, OrvelLoopOut816EngToDac(&mCtrl, 9, 12.0f, &code));
    EXPECT_EQ(12100u, code);
    code = 7;
    EXPECT_EQ(EINVAL, OrvelLoopOut816EngToDac(&mCtrl, 16, 1.0f, &code));
    EXPECT_EQ(7u, code);
    // Conversion works from the table in the record alone; the traffic of reading and writing
    // entries was cleared from the log before it.
    EXPECT_EQ(0u, OrvelSimLogCount());

    // The driver's default is the identity: the value is the code, limited to the
    // converter's 16 bits.
    ASSERT_EQ(0, OrvelLoopOut816DefaultCalibrations(&mCtrl));
    struct Case
    {
        float value;
        uint32_t code;
    };
    // Fractions are dropped, negatives become 0 and large values stop at 65535. The last value
    // exceeds even 32 bits, so the limit has to act before the float becomes an integer.
    const Case identity[] = {
        {12345.7f, 12345}, {-3.0f, 0}, {65535.9f, 65535}, {70000.0f, 65535}, {5e9f, 65535}};
    for (const Case& c : identity)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(0, OrvelLoopOut816EngToDac(&mCtrl, 15, c.value, &code));
        EXPECT_EQ(c.code, code);
    }
    // A code given to SetValue is sent as it is: of 70000 the converter receives 4464
    // (0x1170).
    Initialise();
    ASSERT_EQ(0, OrvelLoopOut816SetValue(&mCtrl, 5, 70000));
    EXPECT_EQ(4464, Output(5, "code"));
}

TEST_F(LoopOut816Test, CeDecodeWritesCe0AloneOrCe0ForLoAndCe1ForHi)
{
    uint8_t ids[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(0, OrvelLoopOut816SetCeDecode8(&mCtrl, 0x03, 0xF5, ids));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(kActCe0, transfers[0].reg);
    // The second byte keeps its low four bits and has its upper four replaced by 8: 0xF5 goes out
    // as 0x85. The first byte, 0x03, goes out as given.
    EXPECT_EQ((Bytes{0x03, 0x85, 0x11, 0x22, 0x33, 0x44}), transfers[0].out);

    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelLoopOut816SetCeDecode16(&mCtrl, 0x01, 0x0F, 0x82, 0x01, ids));
    transfers = Transfers(kI2c);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ(kActCe0, transfers[0].reg);
    // With two records the first byte also gains its top bit, 0x01 becoming 0x81, unlike in the
    // single form above. The same four ids end both records.
    EXPECT_EQ((Bytes{0x81, 0x8F, 0x11, 0x22, 0x33, 0x44}), transfers[0].out);
    EXPECT_EQ(kActCe1, transfers[1].reg);
    EXPECT_EQ((Bytes{0x82, 0x81, 0x11, 0x22, 0x33, 0x44}), transfers[1].out);
    EXPECT_EQ(transfers[1].out, BoardBytes(1, kBoard, "ce1"));
}

// What the shared suites need to know of this driver (see BoardDriverTest.hpp).
struct LoopOut816Driver
{
    using Ctrl = OrvelLoopOut816Ctrl_t;

    static std::string Board(int address) { return loopOutJson("LOOP-OUT16", address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_LOOP_OUT8, OVBC_TYP_LOOP_OUT16}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelLoopOut816Construct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelLoopOut816Destroy(p); }

    // Holds the arguments the operations below point at. Their lambdas capture it by reference, so
    // it must outlive the lists made from it. Only word is written by a driver call here, so
    // Untouched looks at it alone.
    struct Outputs
    {
        uint32_t word = 0xDEADBEEF;
        uint8_t ids[4] = {1, 2, 3, 4};
        uint32_t codes[16] = {};

        bool Untouched() const { return word == 0xDEADBEEF; }
    };

    // The flag is true for the calls that need the record's board address, the chip-select and
    // calibration ones. It is false for those that work from the record's table or its SPI
    // channels, and for Destroy.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"SetCeDecode8", true,
             [&o](Ctrl* p) {
                 return OrvelLoopOut816SetCeDecode8(p, 1, 0, o.ids);
             }},
            {"SetCeDecode16", true,
             [&o](Ctrl* p) {
                 return OrvelLoopOut816SetCeDecode16(p, 1, 0, 2, 0, o.ids);
             }},
            {"GetCalibrations", true,
             [](Ctrl* p) {
                 return OrvelLoopOut816GetCalibrations(p);
             }},
            {"SetCalibration", true,
             [](Ctrl* p) {
                 return OrvelLoopOut816SetCalibration(p, 0, 1.0f, 2.0f);
             }},
            // A default is written to the board as well: no address, no board to write.
            {"DefaultCalibration", true,
             [](Ctrl* p) {
                 return OrvelLoopOut816DefaultCalibration(p, 0);
             }},
            {"DefaultCalibrations", true,
             [](Ctrl* p) {
                 return OrvelLoopOut816DefaultCalibrations(p);
             }},
            {"EngToDac", false,
             [&o](Ctrl* p) {
                 return OrvelLoopOut816EngToDac(p, 0, 1.0f, &o.word);
             }},
            {"SetValue", false,
             [](Ctrl* p) {
                 return OrvelLoopOut816SetValue(p, 0, 1);
             }},
            {"SetValues", false,
             [&o](Ctrl* p) {
                 return OrvelLoopOut816SetValues(p, o.codes);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelLoopOut816Destroy(p);
             }},
        };
    }

    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs& o)
    {
        std::vector<BadArgument<Ctrl>> bad;
        for (int output : {16, 17, 255})
        {
            // The output is captured by value because the loop variable is gone by the time the
            // suite runs the lambda. 255 is the largest number that survives the cast to uint8_t.
            bad.push_back({"output 16 up", EINVAL, [&o, output](Ctrl* p) {
                               return OrvelLoopOut816EngToDac(p, static_cast<uint8_t>(output), 1.0f,
                                                              &o.word);
                           }});
        }
        return bad;
    }

    // One entry per output of the 16-output type; numbers from 16 up are the ones BadArguments
    // expects to be refused.
    static constexpr uint8_t kCalibEntries = 16;
    // This driver offers the suites no loaded flag, so the pointer is null and both constants
    // below are false. A caller must check for null before using it.
    static bool_t* LoadedFlag(Ctrl&) { return nullptr; }
    static constexpr bool kLoadSetsLoadedFlag = false;
    static constexpr bool kDefaultSetsLoadedFlag = false;
    static int_t GetCalibrations(Ctrl* p) { return OrvelLoopOut816GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelLoopOut816SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelLoopOut816DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelLoopOut816DefaultCalibrations(p); }
    static void GetDefaultCalibration(uint8_t number, OrvelAnlCalib_t* pEntry)
    {
        OrvelLoopOut816GetDefaultCalibration(number, pEntry);
    }
    static constexpr bool kScalingNeedsLoad = false; // codes come from whatever the table holds
};
} // namespace

// The suites take the driver as a template type, so a member they use that is renamed or missing
// above stops the build instead of failing in a run.
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut816, BoardConstructTest, LoopOut816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut816, BoardCalibrationTest, LoopOut816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut816, BoardRefusalTest, LoopOut816Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut816, BoardDescriptorTest, LoopOut816Driver);
