// orvel's tables of the board types against the simulated boards', row by row, so that
// neither drifts from the other: the name of each type code, and the flash of the
// microcontroller that each type is fitted with (which `orvel program` checks images
// against).
#include "Board.hpp"
#include "BoardFlash.hpp"
#include "SimTest.hpp"

#include "OrvelBoardCommon.h"

#include <string>

using namespace orveltest;

namespace
{
constexpr int kAddress = 0x20;

class BoardTablesTest : public SimTest
{
  protected:
    // A stack of one board whose type is given as scenario JSON: a name or a type code.
    static int StartBoard(const std::string& type)
    {
        const std::string scenario = pi4Scenario(R"({"type": )" + type + R"(, "adapter": 1, )" +
                                                 R"("address": )" + std::to_string(kAddress) + "}");
        return OrvelSimStart(scenario.c_str());
    }
};

TEST_F(BoardTablesTest, TheSimulatedBoardsKnowEveryTypeByOrvelsName)
{
    for (unsigned code = OVBC_TYP_NONE + 1; code < OVBC_TYP_MAX; ++code)
    {
        const std::string name = orvel::boardTypeName(static_cast<uint8_t>(code));
        SCOPED_TRACE(name);
        ASSERT_EQ(0, StartBoard("\"" + name + "\"")) << OrvelSimLastError();
        double simulated = 0;
        ASSERT_EQ(0, OrvelSimBoardGetValue(1, kAddress, "type", &simulated));
        EXPECT_EQ(code, simulated);
    }
}

TEST_F(BoardTablesTest, OrvelAndTheSimulatedBoardsGiveEveryTypeTheSameFlash)
{
    for (unsigned code = OVBC_TYP_NONE; code <= 0x7F; ++code)
    {
        SCOPED_TRACE(code);
        const std::optional<orvel::ApplicationArea> area = orvel::masterApplicationArea(code);
        if (!area)
        {
            continue; // no board of a master microcontroller: orvel programs none
        }
        ASSERT_EQ(0, StartBoard(std::to_string(code))) << OrvelSimLastError();
        size_t flashBytes = 0;
        ASSERT_EQ(0, OrvelSimBoardGetBytes(1, kAddress, "flash", nullptr, 0, &flashBytes));
        EXPECT_EQ(area->end, flashBytes);
    }
}
} // namespace
