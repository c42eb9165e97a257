// TWIN-CAN-ISO and CAN-UART-ISO: their CAN and serial data go through the Pi's can and
// ttySC devices; the management microcontroller holds only the common records and, on
// CAN-UART-ISO, the UART's full/half-duplex flag, with a save action.
#include "BoardAccess.hpp"
#include "Failure.hpp"

#include "OrvelBoardCanUart.hpp"
#include "OrvelBoardTwinCan.hpp"

namespace orvel
{
namespace
{
class TwinCanAccess : public ObjectAccess<OrvelBoardTwinCan>
{
  public:
    TwinCanAccess(const BoardTarget& target, uint8_t typeByte)
        : ObjectAccess(target, typeByte, target.bus, target.address)
    {
    }
};

class CanUartAccess : public ObjectAccess<OrvelBoardCanUart>
{
  public:
    CanUartAccess(const BoardTarget& target, uint8_t typeByte)
        : ObjectAccess(target, typeByte, target.bus, target.address)
    {
    }

    std::vector<Setting> settings() override
    {
        uint8_t flag = 0;
        checkResult(mBoard.GetFullHalfDuplex(&flag), "reading the full/half-duplex flag");
        return {{"full-half-duplex", std::to_string(flag), flag}};
    }

    void save() override { checkResult(mBoard.SaveSettings(), "saving the settings"); }
};
} // namespace

std::unique_ptr<BoardAccess> makeTwinCanAccess(const BoardTarget& target, uint8_t typeByte,
                                               const IoOptions& /*options*/)
{
    return std::make_unique<TwinCanAccess>(target, typeByte);
}

std::unique_ptr<BoardAccess> makeCanUartAccess(const BoardTarget& target, uint8_t typeByte,
                                               const IoOptions& /*options*/)
{
    return std::make_unique<CanUartAccess>(target, typeByte);
}
} // namespace orvel
