// One board of the stack as its I2C address sees it: the management microcontroller
// common to every board type, with the type's own model attached.
//
// Its actions (register numbers on the board's address) fall in three groups: 0 to 6
// belong to the bootloader, 7 to 31 are common to every board (CommonActions), codes
// from 32 belong to the board type (its BoardModel). While the microcontroller runs its
// bootloader instead of its application, the bootloader answers every action itself
// (see Bootloader). A read sends the action's record fitted to the length read: beyond
// the record the bus floats (0xFF).
//
// The settings of actions 7 and 18 to 21 (and those of the board type) live in RAM and
// survive a power cycle only when the board was told to save them; the calibration store
// and the identity are non-volatile.
#pragma once

#include "../Json.hpp"
#include "../platform/I2cSlave.hpp"
#include "ActionHandler.hpp"
#include "BoardModel.hpp"
#include "Bootloader.hpp"
#include "CalibrationStore.hpp"
#include "CommonActions.hpp"
#include "CommonSettings.hpp"
#include "Identity.hpp"
#include "ModelContext.hpp"
#include "SavedSettings.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvelsim
{
class Board : public I2cSlave
{
  public:
    // A board of the description, its chips wired to `spi` and its signals to `gpio`.
    Board(const Json& description, SpiBuses& spi, GpioRegisters& gpio);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    int adapter() const { return mAdapter; }
    int address() const { return mAddress; }

    // The slave side of I2C transfers; none / false is a NACK.
    std::optional<Bytes> read(uint8_t action, size_t count) override;
    bool write(uint8_t action, const Bytes& data) override;
    std::optional<Bytes> readCurrent(size_t count) override { return read(mPointer, count); }
    void select(uint8_t action) override { mPointer = action; }

    // The save action of the board type: every setting into EEPROM.
    void saveSettings();
    void powerCycle();
    bool busy() const { return mBusy; }
    // A test's hold: the model's ready lines follow it at the next application of the pins.
    void setBusy(bool busyFlg)
    {
        mBusy = busyFlg;
        mContext.changed();
    }

    // Named model quantities and records of the control API.
    std::optional<double> getValue(const std::string& name);
    bool setValue(const std::string& name, double value);
    std::optional<Bytes> getBytes(const std::string& name);
    bool setBytes(const std::string& name, const Bytes& bytes);

  private:
    // The actions' handler; none while nothing answers (off, restarting).
    ActionHandler* actionsOf(uint8_t action);
    // A restart of the microcontroller: what lives in its RAM starts afresh.
    void restart();

    int mAdapter;
    int mAddress;
    Identity mIdentity;
    std::optional<Identity> mSlave;
    SavedSettings<CommonSettings> mSettings;
    CalibrationStore mCalibrations;
    CommonActions mCommon{mIdentity, mSlave, mSettings, mCalibrations};
    bool mBusy = false;
    Bootloader mBootloader{mIdentity, mSlave, mBusy, [this] {
                               restart();
                           }};
    ModelContext mContext;
    std::unique_ptr<BoardModel> mModel;
    uint8_t mPointer = 0;
};
} // namespace orvelsim
