// The LOOP-OUT8 and LOOP-OUT16 board objects against the simulated boards: construction,
// the converters' channels opened in mode 0 and set up, what a failed Initialise closes,
// outputs as codes and in milliamps on the wire and in the loop, and the chip-select
// records. What they share with the other board classes runs in the suites of
// BoardClassSuites.hpp, joined at the end.
#include "BoardClassSuites.hpp"
#include "SimTest.hpp"

#include "OrvelBoardLoopOut16.hpp"
#include "OrvelBoardLoopOut8.hpp"

#include <array>
#include <cerrno>
#include <linux/spi/spidev.h>
#include <memory>
#include <string>
#include <utility>

using namespace orveltest;

namespace
{
// 10 MHz, the SPI clock used wherever a test does not check the speed itself.
constexpr uint32_t kSpeedHz = 10000000;
const char* const kLoNode = "/dev/spidev1.4";
const char* const kHiNode = "/dev/spidev1.5";

// The three set-up frames of a converter: soft reset, configuration, gain.
const std::vector<Bytes> kSetUp = {{0x05, 0x00, 0x0A}, {0x03, 0x00, 0x00}, {0x04, 0x00, 0x00}};

// What the two classes share as the suites drive them.
template <typename BoardClass, int kOutputCount> struct LoopOutClass
{
    using Board = BoardClass;
    static constexpr uint8_t kCalibrations = kOutputCount;
    static constexpr uint8_t kTableEntries = 16; // the driver reads the board's whole store
    static constexpr uint8_t kInputs = 0;
    static constexpr uint8_t kOutputs = kOutputCount;
    // Everything of the analogue interface but the outputs (both Initialise forms are
    // the family's).
    static constexpr std::array<const char*, 28> kLacks = {"AdcRead(adcId)",
                                                           "AdcRead",
                                                           "GetAdcConvstSource",
                                                           "GetAdcOsBits",
                                                           "GetExtPort",
                                                           "GetInputRange(int)",
                                                           "GetInputRange(range)",
                                                           "GetOutputRange(int)",
                                                           "GetOutputRange(range)",
                                                           "GetTimedAdc",
                                                           "GetValue(raw)",
                                                           "GetValue(eng)",
                                                           "GetValues(raw)",
                                                           "GetValues(eng)",
                                                           "IsAdcReady(adcId)",
                                                           "IsAdcReady(pin)",
                                                           "IsAdcReady",
                                                           "SaveSettings",
                                                           "SetAdcConvstSource",
                                                           "SetAdcOsBits",
                                                           "SetExtPort",
                                                           "SetInputRange(int)",
                                                           "SetInputRange(range)",
                                                           "SetInputType",
                                                           "SetOutputRange(int)",
                                                           "SetOutputRange(range)",
                                                           "SetTimedAdc",
                                                           "SetSamplingMode"};

    // Only constructs the object. The SPI channels stay closed until one of the Initialise
    // functions below is called.
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, address, 1, 1);
    }
    // The literal types choose the overloads: 4.0 is a current in milliamps, while an int32_t
    // array holds converter codes. Sixteen codes are enough for both models, the LOOP-OUT8 using
    // the first eight.
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"GetCalibrations",
             [](Board& b) {
                 return b.GetCalibrations();
             }},
            {"SetValue",
             [](Board& b) {
                 return b.SetValue(0, 4.0);
             }},
            {"SetValues",
             [](Board& b) {
                 int32_t codes[16] = {};
                 return b.SetValues(codes);
             }},
        };
    }
};

// The LOOP-OUT8 as the typed suites drive it: a single converter on chip select 4 of SPI bus 1,
// which is the node /dev/spidev1.4.
struct LoopOut8Class : LoopOutClass<OrvelBoardLoopOut8, 8>
{
    static constexpr const char* kType = "LOOP-OUT8";
    static constexpr const char* kKindredType = "LOOP-OUT16";
    static constexpr std::array<std::pair<int, int>, 1> kSpiChannels = {{{1, 4}}};

    static std::string Description(int address, const std::string& extra)
    {
        return loopOutJson(kType, address, extra);
    }
    static int_t Initialise(Board& board) { return board.Initialise(4, kSpeedHz); }
    // Lets a suite choose the channel, where Initialise above is fixed to the one the board is
    // wired to.
    static int_t InitialiseOn(Board& board, uint8_t channel)
    {
        return board.Initialise(channel, kSpeedHz);
    }
};

// The LOOP-OUT16 as the typed suites drive it. Its two converters need a channel each, so its
// Initialise takes one argument more than that of the LOOP-OUT8: 4 for outputs 0 to 7 and 5 for
// outputs 8 to 15.
struct LoopOut16Class : LoopOutClass<OrvelBoardLoopOut16, 16>
{
    static constexpr const char* kType = "LOOP-OUT16";
    static constexpr const char* kKindredType = "LOOP-OUT8";
    static constexpr std::array<std::pair<int, int>, 2> kSpiChannels = {{{1, 4}, {1, 5}}};

    static std::string Description(int address, const std::string& extra)
    {
        return loopOutJson(kType, address, extra);
    }
    static int_t Initialise(Board& board) { return board.Initialise(4, 5, kSpeedHz); }
    static int_t InitialiseOn(Board& board, uint8_t channel)
    {
        // The suite supplies one channel, which is passed for both converters.
        return board.Initialise(channel, channel, kSpeedHz);
    }
};

// Starts each test with a simulated LOOP-OUT16. Tests of the smaller model call StartLoopOut8,
// which puts another scenario in its place, and build their own board object after it.
class BoardLoopOut816Test : public BoardClassFixture<LoopOut16Class>
{
  protected:
    void SetUp() override { Start(Scenario()); }

    // A LOOP-OUT8 board in place of the LOOP-OUT16.
    void StartLoopOut8() { Start(pi4Scenario(loopOutJson("LOOP-OUT8", kAddress))); }

    // The bytes sent to one SPI node, frame by frame in the order of the log. Tests clear the log
    // first when the set-up frames are not wanted.
    static std::vector<Bytes> Frames(const char* node)
    {
        std::vector<Bytes> frames;
        for (const Logged& entry : Transfers(node))
        {
            frames.push_back(entry.out);
        }
        return frames;
    }

    // The frame that loads one output: 0x08 plus the channel within the converter, then the code
    // with its high byte first. Channel 3 with code 31457 (0x7AE1) gives 0B 7A E1.
    static Bytes OutputFrame(int channel, uint16_t code)
    {
        return Bytes{static_cast<uint8_t>(0x08 + channel), static_cast<uint8_t>(code >> 8),
                     static_cast<uint8_t>(code)};
    }

    // Reads the simulator's side of an output, such as "output.11.ma", so a test sees what reached
    // the loop and not only what was sent.
    static double Output(int output, const char* field)
    {
        return Value("output." + std::to_string(output) + "." + field);
    }

    // The SPI nodes closed, in order.
    static std::vector<std::string> ClosedChannels()
    {
        std::vector<std::string> closed;
        // The empty device name takes in every node, which keeps the order between the two
        // converters. The prefix test then drops closes of other devices.
        for (const Logged& entry : Log("", ORVELSIM_OP_CLOSE))
        {
            if (entry.device.rfind("/dev/spidev", 0) == 0)
            {
                closed.push_back(entry.device);
            }
        }
        return closed;
    }
};

TEST_F(BoardLoopOut816Test, ConstructionChecksTheBoardAndReadsTheWholeCalibrationStore)
{
    // Generic, so that one set of checks serves both board types. A failed ASSERT leaves only the
    // lambda, not the test.
    auto expectConstructed = [this](auto& board, uint8_t outputs) {
        EXPECT_EQ(0, board.GetConstructResult());
        EXPECT_EQ(OVBC_TYP_NONE, board.GetType());
        std::vector<Logged> i2c = Transfers("/dev/i2c-1");
        ASSERT_FALSE(i2c.empty());
        EXPECT_EQ(16, i2c[0].reg) << "the information record first";
        EXPECT_EQ(16u, TableReads()) << "entries 0 to 15, whatever the outputs";
        // Every transfer in the log, whatever its device, is matched against those on the I2C bus;
        // equal counts leave none for SPI.
        EXPECT_EQ(i2c.size(), Log("", ORVELSIM_OP_TRANSFER).size()) << "no SPI traffic";
        float_t zero = -1;
        float_t span = -1;
        ASSERT_EQ(0, board.GetCalibration(outputs - 1, &zero, &span));
        EXPECT_EQ(0.0f, zero);
        // The span is in codes per milliamp: 65536 codes / 25 mA = 2621.44.
        EXPECT_EQ(2621.44f, span) << "the board's factory entry, in milliamps";
        // The valid numbers end at outputs - 1, even though the object has read sixteen entries
        // from the store. For a LOOP-OUT8, entry 8 is refused.
        EXPECT_EQ(EINVAL, board.GetCalibration(outputs, &zero, &span));
    };
    {
        SCOPED_TRACE("LOOP-OUT16");
        OrvelBoardLoopOut16 board(1, kAddress, 1);
        expectConstructed(board, 16);
    }
    {
        SCOPED_TRACE("LOOP-OUT8");
        StartLoopOut8();
        OrvelBoardLoopOut8 board(1, kAddress, 1);
        expectConstructed(board, 8);
    }
}

TEST_F(BoardLoopOut816Test, InitialiseOpensEachConverterInMode0AndSetsItUp)
{
    OrvelBoardLoopOut16 board(1, kAddress, 1);
    OrvelSimLogClear();
    // 2 MHz differs from kSpeedHz, so the speed request checked below can only have come from this
    // argument.
    ASSERT_EQ(0, board.Initialise(4, 5, 2000000));
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ(kLoNode, opens[0].device);
    EXPECT_EQ(kHiNode, opens[1].device);
    for (const char* node : {kLoNode, kHiNode})
    {
        SCOPED_TRACE(node);
        std::vector<Logged> requests = Log(node, ORVELSIM_OP_IOCTL);
        // Three requests go to each node when it is opened. The first sets the mode and the last
        // the speed; the one between is counted but not examined.
        ASSERT_EQ(3u, requests.size());
        EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
        EXPECT_EQ(0u, requests[0].argument);
        EXPECT_EQ(SPI_IOC_WR_MAX_SPEED_HZ, requests[2].request);
        EXPECT_EQ(2000000u, requests[2].argument);
        EXPECT_EQ(kSetUp, Frames(node));
        for (const Logged& frame : Transfers(node))
        {
            // The mode is checked on every frame as well as in the request, since it has to be in
            // force when the data moves.
            EXPECT_EQ(SPI_MODE_0, frame.mode);
        }
    }
    EXPECT_EQ(SPI_MODE_0, Value("dac.1.mode")) << "the chip saw mode 0";

    StartLoopOut8();
    OrvelBoardLoopOut8 eight(1, kAddress, 1);
    OrvelSimLogClear();
    ASSERT_EQ(0, eight.Initialise(4, kSpeedHz));
    EXPECT_EQ(kSetUp, Frames(kLoNode));
    // With one converter, a second open would mean that the LOOP-OUT8 had reached for a channel it
    // does not own.
    EXPECT_EQ(1u, Log("", ORVELSIM_OP_OPEN).size());
}

TEST_F(BoardLoopOut816Test, AFailedInitialiseClosesWhatItOpened)
{
    // The skip field is the number of matching operations let through before the fault strikes,
    // and closed lists the nodes expected to be closed, in order.
    struct Case
    {
        const char* what;
        const char* node;
        int op;
        int skip;
        int expected;
        std::vector<std::string> closed;
    };
    // Both channels are opened before either converter is set up, so a failure in set-up has two
    // to close, but a refused Hi only Lo. Skipping one transfer makes the configuration frame
    // fail, and skipping two the gain frame.
    const Case cases[] = {
        {"Lo refused", kLoNode, ORVELSIM_OP_OPEN, 0, EACCES, {}},
        {"Hi refused", kHiNode, ORVELSIM_OP_OPEN, 0, EACCES, {kLoNode}},
        {"Lo set-up fails", kLoNode, ORVELSIM_OP_TRANSFER, 1, EACCES, {kLoNode, kHiNode}},
        {"Hi set-up fails", kHiNode, ORVELSIM_OP_TRANSFER, 2, EACCES, {kLoNode, kHiNode}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new scenario for each case, so that no fault or log entry carries over from the case
        // before.
        Start(Scenario());
        OrvelBoardLoopOut16 board(1, kAddress, 1);
        OrvelSimLogClear();
        // The fault strikes once, which is why the second Initialise at the end of the loop can
        // succeed on the same object.
        Fault(c.node, c.op, ORVELSIM_FAULT_ERRNO, EACCES, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(c.expected, board.Initialise(4, 5, kSpeedHz));
        EXPECT_EQ(c.closed, ClosedChannels());
        ExpectAllClosed(kLoNode);
        ExpectAllClosed(kHiNode);
        ASSERT_EQ(0, board.Initialise(4, 5, kSpeedHz)) << "and it may be tried again";
    }

    StartLoopOut8();
    OrvelBoardLoopOut8 eight(1, kAddress, 1);
    // This fault carries no errno of its own, and the failed set-up is reported as EIO. The single
    // channel must be closed here too.
    Fault(kLoNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 1);
    EXPECT_EQ(EIO, eight.Initialise(4, kSpeedHz));
    EXPECT_EQ(std::vector<std::string>{kLoNode}, ClosedChannels());
}

TEST_F(BoardLoopOut816Test, OutputsTakeCodesAsIntegersAndMilliampsAsDoubles)
{
    OrvelBoardLoopOut16 board(1, kAddress, 1);
    ASSERT_EQ(0, board.Initialise(4, 5, kSpeedHz));
    OrvelSimLogClear();
    // Output 11 is channel 11 - 8 = 3 of the Hi converter. The code is cut, not rounded: 12.0 *
    // 2621.44 = 31457.28 gives 31457, and 24.9 mA below, 65273.856, gives 65273.
    ASSERT_EQ(0, board.SetValue(11, 12.0));          // Hi converter, channel 3
    ASSERT_EQ(0, board.SetValue(2, int32_t{10486})); // a code
    ASSERT_EQ(0, board.SetValue(3, 24.9));
    // Beyond the converter's 16 bits: code 70000 would drive 1.7 mA, 25.0 mA (code 65536)
    // 0 mA, a broken loop, and 30.0 mA 5 mA.
    EXPECT_EQ(EINVAL, board.SetValue(4, int32_t{70000}));
    EXPECT_EQ(EINVAL, board.SetValue(4, 25.0));
    EXPECT_EQ(EINVAL, board.SetValue(4, 30.0));
    // The lists are complete, so they also show that the three refused values put no frame on the
    // wire.
    EXPECT_EQ(std::vector<Bytes>{OutputFrame(3, 31457)}, Frames(kHiNode));
    EXPECT_EQ((std::vector<Bytes>{OutputFrame(2, 10486), OutputFrame(3, 65273)}), Frames(kLoNode));
    EXPECT_NEAR(12.0, Output(11, "ma"), 1e-3);
    EXPECT_NEAR(4.0, Output(2, "ma"), 1e-3);
    EXPECT_NEAR(24.9, Output(3, "ma"), 1e-3);

    // Every output's own entry.
    ASSERT_EQ(0, board.SetCalibration(4, 100.0f, 1000.0f));
    // A code is the current times the span plus the zero: 4.0 * 1000 + 100 = 4100. Output 5 keeps
    // the factory entry, 4.0 * 2621.44 = 10485.76, cut to 10485.
    EXPECT_EQ(4100u, board.EngToDac(4, 4.0));
    EXPECT_EQ(10485u, board.EngToDac(5, 4.0));
    // The 0 is no error code: a caller cannot tell an output that does not exist from one whose
    // code is 0.
    EXPECT_EQ(0u, board.EngToDac(16, 4.0)) << "no output 16";
    EXPECT_EQ(0u, board.EngToDac(0, -1.0)) << "negative codes saturate at 0";
    // EngToDac limits the code, whereas SetValue above refuses the same 30.0 mA with EINVAL.
    // Saturation here must not be taken as a sign that the output can be set.
    EXPECT_EQ(65535u, board.EngToDac(0, 30.0)) << "and codes beyond 16 bits at full scale";
}

TEST_F(BoardLoopOut816Test, SetValuesLoadsEveryOutputLoThenHi)
{
    OrvelBoardLoopOut16 board(1, kAddress, 1);
    ASSERT_EQ(0, board.Initialise(4, 5, kSpeedHz));
    double_t milliamps[16];
    int32_t codes[16];
    for (int i = 0; i < 16; ++i)
    {
        // Every output gets a different value, 4 to 19 mA and codes 0 to 15000, so a swapped or
        // shifted output would show.
        milliamps[i] = 4.0 + i;
        codes[i] = 1000 * i;
    }
    OrvelSimLogClear();
    ASSERT_EQ(0, board.SetValues(milliamps));
    // Taken over all devices at once, because the order between the two converters is part of the
    // check.
    std::vector<Logged> frames = Log("", ORVELSIM_OP_TRANSFER);
    ASSERT_EQ(16u, frames.size());
    for (int output = 0; output < 16; ++output)
    {
        SCOPED_TRACE(output);
        EXPECT_EQ(output < 8 ? kLoNode : kHiNode, frames[output].device);
        EXPECT_EQ(
            OutputFrame(output % 8, static_cast<uint16_t>(board.EngToDac(output, 4.0 + output))),
            frames[output].out);
        // One code is 1 / 2621.44 mA, about 0.0004 mA, so the tolerance allows for the cut
        // fraction but not for an error of three codes.
        EXPECT_NEAR(4.0 + output, Output(output, "ma"), 1e-3);
    }
    ASSERT_EQ(0, board.SetValues(codes));
    EXPECT_EQ(15000, Output(15, "code"));
}

TEST_F(BoardLoopOut816Test, ALoopOut8ReadsNoMoreValuesThanItHasOutputs)
{
    StartLoopOut8();
    OrvelBoardLoopOut8 board(1, kAddress, 1);
    // Through the interface a LOOP-OUT8 can also be given a second converter; its arrays
    // still hold eight values (an overrun shows in the sanitizer build).
    OrvelBoardAioGeneric& generic = board;
    ASSERT_EQ(0, board.Initialise(4, kSpeedHz));
    // Output 8 is the first one past the end. Both overloads have to refuse it.
    EXPECT_EQ(EINVAL, board.SetValue(8, int32_t{1}));
    EXPECT_EQ(EINVAL, board.SetValue(8, 1.0));
    // Exactly eight elements each, so reading a ninth would run past the array.
    double_t milliamps[8] = {4, 5, 6, 7, 8, 9, 10, 20};
    int32_t codes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    OrvelSimLogClear();
    ASSERT_EQ(0, generic.SetValues(milliamps));
    ASSERT_EQ(0, generic.SetValues(codes));
    // Two calls with eight outputs each make sixteen frames.
    EXPECT_EQ(16u, Frames(kLoNode).size());
    EXPECT_EQ(8, Output(7, "code"));

    // The simulated board is now a LOOP-OUT16, so that the second channel exists, while the object
    // is still a LOOP-OUT8.
    Start(pi4Scenario(loopOutJson("LOOP-OUT16", kAddress)));
    OrvelBoardLoopOut8 twoConverters(1, kAddress, 1);
    OrvelBoardAioGeneric& asTwo = twoConverters;
    ASSERT_EQ(0, asTwo.Initialise(4, 5, kSpeedHz));
    OrvelSimLogClear();
    ASSERT_EQ(0, asTwo.SetValues(milliamps));
    ASSERT_EQ(0, asTwo.SetValues(codes));
    EXPECT_EQ(8, Output(7, "code"));
    // The second converter still receives eight frames per call, although the arrays hold nothing
    // for it.
    EXPECT_EQ(16u, Frames(kHiNode).size());
    for (const Bytes& frame : Frames(kHiNode))
    {
        // The first byte selects the channel; the other two are the code, and their OR is 0 only
        // when both are.
        EXPECT_EQ(0, frame[1] | frame[2]) << "outputs it does not have get code 0";
    }
}

TEST_F(BoardLoopOut816Test, CloseClosesLoThenHiAndReportsLoFirst)
{
    struct Case
    {
        int loError;
        int hiError;
        int result;
    };
    // When both closes fail, the error of Lo is returned, and an error of Hi only when Lo closed
    // well: EINTR with EIO gives EINTR, 0 with EIO gives EIO.
    const Case cases[] = {{0, 0, 0}, {EINTR, EIO, EINTR}, {0, EIO, EIO}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loError << " " << c.hiError);
        Start(Scenario());
        OrvelBoardLoopOut16 board(1, kAddress, 1);
        ASSERT_EQ(0, board.Initialise(4, 5, kSpeedHz));
        for (const auto& [node, error] : {std::pair{kLoNode, c.loError}, {kHiNode, c.hiError}})
        {
            if (error != 0)
            {
                Fault(node, ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, error);
            }
        }
        EXPECT_EQ(c.result, board.Close());
        // Hi is closed even after Lo has reported an error, so a failing first channel does not
        // leave the second open.
        EXPECT_EQ((std::vector<std::string>{kLoNode, kHiNode}), ClosedChannels());
        // A failed close still counts as closed: the second call reports no error and tries
        // neither channel again.
        EXPECT_EQ(0, board.Close()) << "nothing left open";
        EXPECT_EQ(EIO, board.SetValue(0, int32_t{1})) << "a closed channel is no converter";
    }
}

TEST_F(BoardLoopOut816Test, CeDecodeOfEachModelGoesToItsRecords)
{
    uint8_t ids[4] = {1, 2, 3, 4};
    OrvelBoardLoopOut16 board(1, kAddress, 1);
    OrvelSimLogClear();
    ASSERT_EQ(0, board.SetCeDecode(0x01, 0x02, 0x04, 0x08, ids));
    // One write for each converter's record: action 18 carries CE0 and action 19 CE1.
    EXPECT_EQ(1u, ActionTransfers(18, false).size());
    EXPECT_EQ(1u, ActionTransfers(19, false).size());
    // The first two arguments form CE0 and the next two CE1. The second byte of each has bit 7
    // added, so 0x02 becomes 0x82 and 0x08 becomes 0x88; the same four ids follow in both.
    EXPECT_EQ((Bytes{0x01, 0x82, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce0"));
    EXPECT_EQ((Bytes{0x04, 0x88, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce1"));

    StartLoopOut8();
    OrvelBoardLoopOut8 eight(1, kAddress, 1);
    OrvelSimLogClear();
    // The LOOP-OUT8 form takes a single pair of values, having no second converter to decode for.
    ASSERT_EQ(0, eight.SetCeDecode(0x01, 0x02, ids));
    EXPECT_EQ((Bytes{0x01, 0x82, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce0"));
    EXPECT_TRUE(ActionTransfers(19, false).empty()) << "one converter: CE0 only";
}
} // namespace

// Both models run the same three typed suites, each through its own class struct; the prefix keeps
// their test names apart.
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut8, BoardClassTest, LoopOut8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut8, CalibratedBoardClassTest, LoopOut8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut8, AnalogueBoardClassTest, LoopOut8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut16, BoardClassTest, LoopOut16Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut16, CalibratedBoardClassTest, LoopOut16Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopOut16, AnalogueBoardClassTest, LoopOut16Class);
