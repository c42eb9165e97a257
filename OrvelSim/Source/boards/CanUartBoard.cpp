/*
 * Serves one flag byte and a save request as the board's own actions. The flag lives in the saved
 * settings, starts from the scenario and is only stored and reported here, whatever its value.
 */
#include "CanUartBoard.hpp"

namespace orvelsim
{
namespace
{
constexpr uint8_t kActFullHalfDuplex = 32;
constexpr uint8_t kActSave = 33;

CanUartBoard::Settings initialSettings(const Json& description)
{
    const long flag = jsonInteger(description, "full_half_duplex", 0);
    // The range is checked on the long, before the cast: 256 would otherwise wrap to 0 unnoticed.
    if (flag < 0 || flag > 0xFF)
    {
        throw SimError("full_half_duplex: a byte");
    }
    return CanUartBoard::Settings{static_cast<uint8_t>(flag)};
}
} // namespace

CanUartBoard::CanUartBoard(ModelContext& context, const Json& description)
    : mContext(context), mSettings(initialSettings(description))
{
}

std::optional<Bytes> CanUartBoard::readAction(uint8_t action, size_t /*count*/)
{
    if (action == kActFullHalfDuplex)
    {
        return Bytes{mSettings.live().fullHalfDuplex};
    }
    return std::nullopt; // the save action is write-only
}

bool CanUartBoard::writeAction(uint8_t action, const Bytes& data)
{
    switch (action)
    {
    case kActFullHalfDuplex:
        if (data.size() == 1)
        {
            mSettings.live().fullHalfDuplex = data[0];
        }
        return true;
    case kActSave:
        if (data.empty())
        {
            // The request goes to the context, since this class's save() covers no more than its
            // own flag.
            mContext.saveSettings();
        }
        return true;
    default:
        return false;
    }
}

std::optional<double> CanUartBoard::getValue(const std::string& name)
{
    if (name == "full_half_duplex")
    {
        return mSettings.live().fullHalfDuplex;
    }
    return std::nullopt;
}
} // namespace orvelsim
