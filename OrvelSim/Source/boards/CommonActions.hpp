// The actions 7 to 31 that every board's management microcontroller serves, each sent to
// the piece that holds its state:
//   7  I2C base address, 2 bytes little-endian, read/write          settings
//   16 information record, 32 bytes, read                           identity
//   17 slave information: a 32-byte write requests it, a 32-byte    identity of the slave
//      read returns it (zeros until requested)
//   18 to 21 chip-enable, interrupt and board-specific records      settings
//   22 to 24 calibration select, set-bit mask and entry             calibration store
// The other codes (8 to 15, 25 to 31) are not acknowledged. A settings record of the
// wrong length is received and then dropped; the transfer itself is acknowledged.
#pragma once

#include "ActionHandler.hpp"
#include "CalibrationStore.hpp"
#include "CommonSettings.hpp"
#include "Identity.hpp"
#include "SavedSettings.hpp"

#include <optional>

namespace orvelsim
{
class CommonActions : public ActionHandler
{
  public:
    CommonActions(const Identity& identity, const std::optional<Identity>& slave,
                  SavedSettings<CommonSettings>& settings, CalibrationStore& calibrations)
        : mIdentity(identity), mSlave(slave), mSettings(settings), mCalibrations(calibrations)
    {
    }

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;
    // A request for the slave information does not outlive the power.
    void powerCycle() { mSlaveRequested = false; }

  private:
    const Identity& mIdentity;
    const std::optional<Identity>& mSlave;
    SavedSettings<CommonSettings>& mSettings;
    CalibrationStore& mCalibrations;
    bool mSlaveRequested = false;
};
} // namespace orvelsim
