// The TWIN-CAN-ISO and CAN-UART-ISO board objects against the simulated boards: each
// operation reaches its record on the board. What they share with the other board
// classes runs in the suites of BoardClassSuites.hpp, joined at the end.
#include "BoardClassSuites.hpp"
#include "SimTest.hpp"

#include "OrvelBoardCanUart.hpp"
#include "OrvelBoardTwinCan.hpp"

#include <array>
#include <cerrno>
#include <memory>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x20;

// Traits the typed suites take as their type parameter: Description yields the simulated board,
// Make the object under test, and NeedingTheBoard the named operations that have to reach a board.
struct TwinCanClass
{
    using Board = OrvelBoardTwinCan;
    static constexpr const char* kType = "TWIN-CAN-ISO";
    static constexpr std::array<std::pair<int, int>, 0> kSpiChannels = {};

    static std::string Description(int address, const std::string& extra)
    {
        return boardJson(kType, address, 1, extra);
    }
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, static_cast<uint16_t>(address));
    }
    // The object is usable straight after construction, as the tests below use it, so there is
    // nothing to do here but answer 0.
    static int_t Initialise(Board&) { return 0; }
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {{"SetIrq", [](Board& b) {
                     return b.SetIrq(1, 0, 0, 2, 0, 0);
                 }}};
    }
};

struct CanUartClass
{
    using Board = OrvelBoardCanUart;
    static constexpr const char* kType = "CAN-UART-ISO";
    static constexpr std::array<std::pair<int, int>, 0> kSpiChannels = {};

    static std::string Description(int address, const std::string& extra)
    {
        return boardJson(kType, address, 1, extra);
    }
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, static_cast<uint16_t>(address));
    }
    static int_t Initialise(Board&) { return 0; }
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"SetFullHalfDuplex",
             [](Board& b) {
                 return b.SetFullHalfDuplex(1);
             }},
            {"SaveSettings",
             [](Board& b) {
                 return b.SaveSettings();
             }},
        };
    }
};

class BoardCanBoardsTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // Different addresses keep the two boards' records apart: an object opened at 0x26 cannot
        // pass by changing the board at 0x27.
        Start(
            pi4Scenario(boardJson("TWIN-CAN-ISO", 0x26) + ", " + boardJson("CAN-UART-ISO", 0x27)));
    }
};

TEST_F(BoardCanBoardsTest, TwinCanWritesItsChipSelectAndInterruptRecords)
{
    OrvelBoardTwinCan board(1, 0x26);
    ASSERT_EQ(0, board.GetConstructResult());
    uint8_t ids[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, board.SetCeDecode(0x03, 0x01, 0x81, 0x02, ids));
    // The second byte of each record is its argument with bit 7 set, 0x01 to 0x81 here and 0x02 to
    // 0x82 in ce1, and the same four ids close both records. The extra parentheses keep the macro
    // from splitting the list at its commas.
    EXPECT_EQ((Bytes{0x83, 0x81, 1, 2, 3, 4}), BoardBytes(1, 0x26, "ce0"));
    EXPECT_EQ((Bytes{0x81, 0x82, 1, 2, 3, 4}), BoardBytes(1, 0x26, "ce1"));
    ASSERT_EQ(0, board.SetIrq(0x0001, 1, 0, 0x0002, 0, 1));
    // Both masks travel low byte first, 0x0001 as 01 00 and 0x0002 as 02 00. The last byte packs
    // the four remaining settings: 1, 0, 0, 1 gives 0x0A, while 0, 0, 1, 1 gives 0x09 in the test
    // below.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x02, 0x00, 0x00, 0x0A}), BoardBytes(1, 0x26, "irqs"));
}

TEST_F(BoardCanBoardsTest, CanUartAlsoHoldsTheDuplexFlagAndSavesIt)
{
    OrvelBoardCanUart board(1, 0x27);
    ASSERT_EQ(0, board.GetConstructResult());
    uint8_t ids[4] = {9, 0, 0, 0};
    ASSERT_EQ(0, board.SetCeDecode(0x01, 0x00, 0x02, 0x0F, ids));
    EXPECT_EQ((Bytes{0x02, 0x8F, 9, 0, 0, 0}), BoardBytes(1, 0x27, "ce1"));
    ASSERT_EQ(0, board.SetIrq(0x0010, 0, 0, 0x0020, 1, 1));
    EXPECT_EQ((Bytes{0x10, 0x00, 0x20, 0x00, 0x00, 0x09}), BoardBytes(1, 0x27, "irqs"));
    ASSERT_EQ(0, board.SetFullHalfDuplex(1));
    ASSERT_EQ(0, board.SaveSettings());
    // This 0 is set after the save, so the power cycle must discard it and bring back the saved 1.
    // The 7 in flag shows that the read really wrote its output.
    ASSERT_EQ(0, board.SetFullHalfDuplex(0));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, 0x27));
    uint8_t flag = 7;
    ASSERT_EQ(0, board.GetFullHalfDuplex(&flag));
    EXPECT_EQ(1, flag);
}

// The suites' tests run once for each traits class, under the prefix given first.
INSTANTIATE_TYPED_TEST_SUITE_P(TwinCan, BoardClassTest, TwinCanClass);
INSTANTIATE_TYPED_TEST_SUITE_P(CanUart, BoardClassTest, CanUartClass);
} // namespace
