// One board of the stack as its I2C address sees it: the management microcontroller
// common to every board type, with the type's own behaviour attached.
//
// Common actions (register numbers of the microcontroller):
//   7  I2C base address, 2 bytes little-endian, read/write
//   16 information record, 32 bytes, read
//   17 slave information: a 32-byte write requests it, a 32-byte read returns it
//   18, 19 chip-enable decode records of CE0 and CE1, 6 bytes, read/write
//   20 interrupt routing, 6 bytes, read/write
//   21 board-specific settings, 8 bytes, read/write
//   22 calibration number select, 1 byte, write
//   23 calibration set-bit mask, 4 bytes little-endian, read
//   24 calibration record (number, mask, zero, span), 13 bytes, read/write
// Codes from 32 belong to the board type; anything else is not acknowledged.
//
// The settings of actions 7 and 18 to 21 (and those of the board type) live in RAM and
// survive a power cycle only when the board was told to save them; the calibration store
// and the identity are non-volatile.
#pragma once

#include "../Common.hpp"
#include "../Json.hpp"
#include "../platform/I2cSlave.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace orvelsim
{
class Board : public I2cSlave
{
  public:
    static constexpr size_t kInfoSize = 32;
    static constexpr int kCalibrationCount = 16;

    // A board of the description, its chips wired to `spi` and its signals to `gpio`.
    Board(const Json& description, SpiBuses& spi, GpioRegisters& gpio);
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    int adapter() const { return mAdapter; }
    int address() const { return mAddress; }
    int typeCode() const { return mIdentity.type & 0x7F; }

    // The slave side of I2C transfers; none / false is a NACK.
    std::optional<Bytes> read(uint8_t action, size_t count) override;
    bool write(uint8_t action, const Bytes& data) override;
    std::optional<Bytes> readCurrent(size_t count) override { return read(mPointer, count); }
    void select(uint8_t action) override { mPointer = action; }

    // For the board type: the save action copies the settings into EEPROM.
    void saveSettings();
    void powerCycle();
    bool busy() const { return mBusy; }
    void setBusy(bool busyFlg) { mBusy = busyFlg; }

    std::optional<double> getValue(const std::string& name);
    bool setValue(const std::string& name, double value);
    std::optional<Bytes> getBytes(const std::string& name);
    bool setBytes(const std::string& name, const Bytes& bytes);

  private:
    struct Identity
    {
        uint8_t mode = 0;
        uint8_t type = 0;
        uint8_t revision = 1;
        std::string serial;
        uint16_t firmware = 0x0100;
        std::string date;
    };
    struct Settings
    {
        uint16_t baseAddress = 0;
        Bytes ce0 = Bytes(6, 0);
        Bytes ce1 = Bytes(6, 0);
        Bytes irqs = Bytes(6, 0);
        Bytes specific = Bytes(8, 0);
    };
    struct CalibrationEntry
    {
        uint32_t zeroBits = 0;
        uint32_t spanBits = 0x3F800000; // 1.0f
    };

    static Identity parseIdentity(const Json& description, const char* where);
    static Bytes infoRecord(const Identity& identity);
    static void applyInfoRecord(const Bytes& record, Identity& identity);
    Bytes* settingsRecord(uint8_t action);
    Bytes* settingsRecord(const std::string& name);
    void loadCalibrations(const Json& description);
    std::optional<Bytes> readCommon(uint8_t action);
    bool writeCommon(uint8_t action, const Bytes& data);

    int mAdapter;
    int mAddress;
    Identity mIdentity;
    std::optional<Identity> mSlave;
    bool mSlaveRequested = false;
    Settings mLive;
    Settings mSaved;
    std::array<CalibrationEntry, kCalibrationCount> mCalibrations{};
    uint32_t mCalibrationMask = 0;
    uint8_t mSelectedCalibration = 0;
    uint8_t mPointer = 0;
    bool mBusy = false;
    ModelContext mContext;
    std::unique_ptr<BoardModel> mModel;
};
} // namespace orvelsim
