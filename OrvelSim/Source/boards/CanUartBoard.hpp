// CAN-UART-ISO: an isolated UART and an isolated CAN controller, whose data paths are the
// Pi's ttySC and can devices. The management microcontroller holds, besides the common
// records, the UART's full/half-duplex flag.
//
// Actions: 32 the full/half-duplex flag (read or write 1 byte, kept as written); 33 saves
// the settings (no data). Records of another length are taken and dropped.
//
// Scenario fields: "full_half_duplex" (the flag at power-on; default 0).
// Control names: "full_half_duplex".
#pragma once

#include "BoardModel.hpp"
#include "ModelContext.hpp"
#include "SavedSettings.hpp"

namespace orvelsim
{
class CanUartBoard : public BoardModel
{
  public:
    struct Settings
    {
        uint8_t fullHalfDuplex = 0;
    };

    CanUartBoard(ModelContext& context, const Json& description);

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;
    void save() override { mSettings.save(); }
    void powerCycle() override { mSettings.powerCycle(); }
    std::optional<double> getValue(const std::string& name) override;

  private:
    ModelContext& mContext;
    SavedSettings<Settings> mSettings;
};
} // namespace orvelsim
