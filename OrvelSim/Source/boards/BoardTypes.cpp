#include "BoardTypes.hpp"

#include "Ain8Aout2Board.hpp"

#include <utility>

namespace orvelsim
{
namespace
{
const std::pair<int, const char*> kTypeNames[] = {
    {1, "SLAVE"},         {2, "PROTO"},       {3, "AIN8-AOUT2"}, {4, "CAN-UART-ISO"},
    {5, "LOGIC16-24V"},   {6, "ETH-POWER"},   {7, "LOOP-IN8"},   {8, "LOOP-IN16"},
    {9, "LOOP-OUT8"},     {10, "LOOP-OUT16"}, {11, "PROBE4"},    {12, "PROBE8"},
    {13, "TWIN-CAN-ISO"}, {14, "CAN-STATION"}};
} // namespace

std::optional<int> boardTypeCode(const std::string& name)
{
    for (const auto& [code, text] : kTypeNames)
    {
        if (name == text)
        {
            return code;
        }
    }
    return std::nullopt;
}

const char* boardTypeName(int code)
{
    for (const auto& [value, text] : kTypeNames)
    {
        if (value == code)
        {
            return text;
        }
    }
    return nullptr;
}

std::unique_ptr<BoardBehaviour> createBehaviour(int code, Board& board, const Json& description)
{
    switch (code)
    {
    case 3:
        return std::make_unique<Ain8Aout2Board>(board, description);
    default:
        return std::make_unique<BoardBehaviour>();
    }
}
} // namespace orvelsim
