// The LOGIC16-24V board object against the simulated board: its SPI channel and the
// expanders' set-up, the digital interface on the wire, and its chip-select and interrupt
// records. What it shares with the other board classes runs in the suites of
// BoardClassSuites.hpp, joined at the end.
#include "BoardClassSuites.hpp"
#include "DigitalPowerBoards.hpp"
#include "SimTest.hpp"

#include "OrvelBoardLogic16_24V.hpp"

#include <array>
#include <cerrno>
#include <linux/spi/spidev.h>
#include <memory>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x20;
constexpr uint32_t kSpeedHz = 10000000;
constexpr int kIrqPin = 25;
// Bus 0, channel 2: the node follows from the bus id 0 in Make and the channel 2 in Initialise, so
// all three have to change together.
const char* const kNode = "/dev/spidev0.2";

// Traits through which the typed suites build and drive this board without knowing its constructor
// or the shape of its Initialise.
struct Logic16_24VClass
{
    using Board = OrvelBoardLogic16_24V;
    static constexpr const char* kType = "LOGIC16-24V";
    // A pair is SPI bus, then channel. It has to agree with the bus id in Make and the channel in
    // Initialise below.
    static constexpr std::array<std::pair<int, int>, 1> kSpiChannels = {{{0, 2}}};

    static std::string Description(int address, const std::string& extra)
    {
        return logic16Json(address, extra);
    }
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, address, 0, 1);
    }
    static int_t Initialise(Board& board) { return board.Initialise(2, kSpeedHz); }
    // Pairs a printable name with a call on the board. The explicit lambda wrappers give calls
    // with different arguments one common type.
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"Initialise",
             [](Board& b) {
                 return b.Initialise(2, kSpeedHz);
             }},
            {"SetIrq",
             [](Board& b) {
                 return b.SetIrq(1, 0, 0, 0, 0, 0);
             }},
            {"SetOutputs",
             [](Board& b) {
                 return b.SetOutputs(1);
             }},
        };
    }
};

class BoardLogic16_24VTest : public BoardClassFixture<Logic16_24VClass>
{
  protected:
    void SetUp() override { Start(Scenario()); }

    static std::unique_ptr<OrvelBoardLogic16_24V> Make(uint8_t busId = 0)
    {
        return std::make_unique<OrvelBoardLogic16_24V>(1, kAddress, busId, 1);
    }

    // The bytes sent on the board's SPI node since the log was last cleared, one element per
    // transfer and in wire order. A test that wants one call's frames must therefore call
    // OrvelSimLogClear first.
    static std::vector<Bytes> Frames()
    {
        std::vector<Bytes> frames;
        for (const Logged& entry : Transfers(kNode))
        {
            frames.push_back(entry.out);
        }
        return frames;
    }
};

TEST_F(BoardLogic16_24VTest, InitialiseOpensTheChannelInModeZeroAndSetsBothExpandersUp)
{
    auto board = Make();
    ASSERT_EQ(0, board->GetConstructResult());
    EXPECT_TRUE(Log(kNode).empty()) << "nothing opened before Initialise";
    ASSERT_EQ(0, board->Initialise(2, 4000000));
    // The mode is set first and the speed last. The 4 MHz used here differs from kSpeedHz, which
    // shows that the argument reaches the device.
    std::vector<Logged> requests = Log(kNode, ORVELSIM_OP_IOCTL);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
    EXPECT_EQ(0u, requests[0].argument);
    EXPECT_EQ(4000000u, requests[2].argument);
    std::vector<Bytes> frames = Frames();
    ASSERT_EQ(11u, frames.size());
    // The first byte picks the expander: 0x40 for the one with channels 0 to 7, 0x42 for the one
    // with channels 8 to 15.
    EXPECT_EQ((Bytes{0x40, 0x0A, 0x08}), frames.front());
    EXPECT_EQ((Bytes{0x42, 0x01, 0x00}), frames.back());
    EXPECT_EQ(1u, Transfers(kNode)[0].delayUsecs);

    uint16_t inputs = 0;
    ASSERT_EQ(0, board->GetInputs(&inputs));
    EXPECT_EQ(0x3C5A, inputs);
}

// The digital interface, through the base class, on the board's registers and pins.
TEST_F(BoardLogic16_24VTest, TheDigitalInterfaceDrivesBothExpanders)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(2, kSpeedHz));
    OrvelBoardDioGeneric& dio = *board;
    OrvelSimLogClear();
    // The word is split by expander: the low byte 0x01 goes out in the 0x40 frame and the high
    // byte 0xA0 in the 0x42 frame, low channels first.
    ASSERT_EQ(0, dio.SetOutputs(0xA001));
    EXPECT_EQ(0xA001, Value("outputs"));
    const std::vector<Bytes> expected = {{0x40, 0x13, 0x01}, {0x42, 0x13, 0xA0}};
    EXPECT_EQ(expected, Frames());
    uint16_t word = 0;
    ASSERT_EQ(0, dio.GetOutputs(&word));
    EXPECT_EQ(0xA001, word);

    // Polarity is applied to what GetInputs returns: the simulated inputs are 0x3C5A, and flipping
    // bits 0 and 1 gives 0x3C59.
    ASSERT_EQ(0, dio.SetInputPolarity(0x0003));
    ASSERT_EQ(0, dio.GetInputPolarity(&word));
    EXPECT_EQ(0x0003, word);
    ASSERT_EQ(0, dio.GetInputs(&word));
    EXPECT_EQ(0x3C59, word) << "channels 0 and 1 inverted";

    // With both words zero an input interrupts on a change of level. Channel 15 starts at 0
    // (0x3C5A has bit 15 clear), so raising it to 1 is the change that pulls the interrupt line
    // low.
    ASSERT_EQ(0, dio.SetIntOnChange(0x0000, 0x0000));
    ASSERT_EQ(0, dio.SetInterruptEnable(0x8000));
    ASSERT_EQ(0, dio.GetInterruptEnable(&word));
    EXPECT_EQ(0x8000, word);
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "input.15.level", 1));
    EXPECT_EQ(0, Level(kIrqPin));
    ASSERT_EQ(0, dio.GetInterruptFlags(&word));
    EXPECT_EQ(0x8000, word);
    // Starts at 9 so that the zeros checked below must have been written by the call.
    uint16_t control = 9;
    uint16_t defValue = 9;
    ASSERT_EQ(0, dio.GetIntOnChange(&control, &defValue));
    EXPECT_EQ(0, control);
    EXPECT_EQ(0, defValue);
    // Reading the inputs is what ends the interrupt: the line is high again afterwards.
    ASSERT_EQ(0, dio.GetInputs(&word));
    EXPECT_EQ(1, Level(kIrqPin));

    OrvelSimLogClear();
    // The base class also offers a form with two channels. This board refuses it before anything
    // reaches a bus.
    EXPECT_EQ(ENOSYS, dio.Initialise(2, 3, kSpeedHz)) << "one channel only";
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(BoardLogic16_24VTest, AnSpiObjectThatFailedToConstructIsReportedWithoutTouchingTheBus)
{
    // Bus id 2 makes the SPI member fail to construct. GetConstructResult covers the board's own
    // answer and stays 0, so the failure first shows in Initialise, as EINVAL.
    auto board = Make(2);
    EXPECT_EQ(0, board->GetConstructResult()) << "the board itself answered";
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, board->Initialise(2, kSpeedHz));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(BoardLogic16_24VTest, AFailedSetUpIsReturnedAndCloseEndsTheChannel)
{
    auto board = Make();
    // Lets six transfers through and fails the seventh, once, so the error falls in the middle of
    // the eleven set-up frames.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, 0, 6);
    EXPECT_EQ(EIO, board->Initialise(2, kSpeedHz));
    EXPECT_EQ(0u, Log(kNode, ORVELSIM_OP_CLOSE).size()) << "the channel stays open";
    // The fault is used up, so a second Initialise succeeds even though the first one left its
    // channel open.
    ASSERT_EQ(0, board->Initialise(2, kSpeedHz));
    ASSERT_EQ(0, board->Close());
    uint16_t inputs = 0;
    EXPECT_EQ(EINVAL, board->GetInputs(&inputs)) << "a closed channel moves nothing";
    EXPECT_EQ(0, board->Close()) << "closing twice is harmless";
}

TEST_F(BoardLogic16_24VTest, CeDecodeAndIrqReachTheBoardsRecords)
{
    auto board = Make();
    uint8_t ids[4] = {5, 6, 7, 8};
    ASSERT_EQ(0, board->SetCeDecode(0x01, 0x02, ids));
    // The record is the two decode bytes and then the four ids. The second decode byte is stored
    // with 0x80 added, so 0x02 becomes 0x82.
    EXPECT_EQ((Bytes{0x01, 0x82, 5, 6, 7, 8}), BoardBytes(1, kAddress, "ce0"));
    ASSERT_EQ(0, board->SetIrq(0x00FF, 0, 1, 0xFF00, 1, 0));
    // Both masks are stored low byte first, 0x00FF as FF 00 and 0xFF00 as 00 FF. The four flags
    // are packed into the last byte, here 0x05.
    EXPECT_EQ((Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x05}), BoardBytes(1, kAddress, "irqs"));
}

INSTANTIATE_TYPED_TEST_SUITE_P(Logic16_24V, BoardClassTest, Logic16_24VClass);
} // namespace
