/*
 * Finds a type's code by name and builds the model for a code, both by searching one constant
 * table. No code or name occurs twice in it, so the order of the rows does not matter.
 */
#include "BoardTypes.hpp"

#include "Ain8Aout2Board.hpp"
#include "CanUartBoard.hpp"
#include "EthPowerBoard.hpp"
#include "Logic16_24VBoard.hpp"
#include "LoopInBoard.hpp"
#include "LoopOutBoard.hpp"
#include "ProbeBoard.hpp"

namespace orvelsim
{
namespace
{
struct BoardType
{
    int code;
    const char* name;
    BoardModelFactory factory; // nullptr: the management microcontroller alone
};

// A number after the model class is passed on to its constructor: codes 7 and 8 share LoopInBoard,
// built with 1 and 2.
const BoardType kBoardTypes[] = {
    {1, "SLAVE", nullptr},
    {2, "PROTO", nullptr},
    {3, "AIN8-AOUT2", makeBoardModel<Ain8Aout2Board>},
    {4, "CAN-UART-ISO", makeBoardModel<CanUartBoard>},
    {5, "LOGIC16-24V", makeBoardModel<Logic16_24VBoard>},
    {6, "ETH-POWER", makeBoardModel<EthPowerBoard>},
    {7, "LOOP-IN8", makeBoardModel<LoopInBoard, 1>},
    {8, "LOOP-IN16", makeBoardModel<LoopInBoard, 2>},
    {9, "LOOP-OUT8", makeBoardModel<LoopOut8Board>},
    {10, "LOOP-OUT16", makeBoardModel<LoopOut16Board>},
    {11, "PROBE4", makeBoardModel<ProbeBoard, 1>},
    {12, "PROBE8", makeBoardModel<ProbeBoard, 2>},
    {13, "TWIN-CAN-ISO", nullptr},
    {14, "CAN-STATION", nullptr},
};

} // namespace

std::optional<int> boardTypeCode(const std::string& name)
{
    for (const BoardType& type : kBoardTypes)
    {
        if (name == type.name)
        {
            return type.code;
        }
    }
    return std::nullopt;
}

std::unique_ptr<BoardModel> createBoardModel(int code, ModelContext& context,
                                             const Json& description)
{
    for (const BoardType& type : kBoardTypes)
    {
        if (type.code == code && type.factory != nullptr)
        {
            return type.factory(context, description);
        }
    }
    // Reached for a row without a factory, such as code 2, and for a code outside the table. The
    // result is therefore never null, which Board relies on when it calls the model untested.
    return std::make_unique<BoardModel>();
}
} // namespace orvelsim
