/*
 * Sends I2C transfers and named test quantities to the part of the board that owns them, and ties
 * the parts' restarts together. A transfer stores its action as the pointer, actionsOf picks the
 * bootloader, the common actions or the model, and that handler's answer goes back, a read being
 * fitted to the length asked for. Restarts run the other way: the bootloader decides on them and
 * calls back into restart(), which resets the settings, calibrations and model.
 */
#include "Board.hpp"

#include "BoardTypes.hpp"
#include "ModelNames.hpp"

namespace orvelsim
{
namespace
{
constexpr uint8_t kLastBootloaderAction = 6;
constexpr uint8_t kFirstBoardAction = 32;
constexpr uint8_t kFloatingBus = 0xFF;
} // namespace

// The order of the steps matters: the calibrations are loaded with the model at hand, so it must
// exist by then, and the slave's identity must be parsed before manufacture, which passes its
// firmware and date on to the slave's flash. A missing address becomes -1 and fails the range
// check.
Board::Board(const Json& description, SpiBuses& spi, GpioRegisters& gpio)
    : mAdapter(static_cast<int>(jsonInteger(description, "adapter", 1))),
      mAddress(static_cast<int>(jsonInteger(description, "address", -1))),
      mIdentity(Identity::parse(description, "board")), mContext(spi, gpio, *this)
{
    if (mAddress < 0x03 || mAddress > 0x77)
    {
        throw SimError("board address " + std::to_string(mAddress) +
                       " is not a 7-bit I2C device address (0x03 to 0x77)");
    }
    if (auto slave = description.find("slave"); slave != description.end())
    {
        mSlave = Identity::parse(*slave, "slave");
    }
    mSettings = SavedSettings<CommonSettings>(CommonSettings::parse(description, mAddress));
    mModel = createBoardModel(mIdentity.typeCode(), mContext, description);
    mCalibrations.load(description, *mModel);
    mBootloader.manufacture(description);
}

ActionHandler* Board::actionsOf(uint8_t action)
{
    if (!mBootloader.awake())
    {
        return nullptr;
    }
    // A running bootloader takes the common and board actions too, so action 16 then yields its
    // own information record instead of reaching mCommon.
    if (action <= kLastBootloaderAction || mBootloader.running())
    {
        return &mBootloader;
    }
    if (action < kFirstBoardAction)
    {
        return &mCommon;
    }
    return mModel.get();
}

std::optional<Bytes> Board::read(uint8_t action, size_t count)
{
    mPointer = action;
    ActionHandler* actions = actionsOf(action);
    std::optional<Bytes> record = actions ? actions->readAction(action, count) : std::nullopt;
    if (record)
    {
        // Reading 6 bytes of a 4-byte record yields two trailing 0xFF bytes; reading 2 bytes cuts
        // the record short.
        record->resize(count, kFloatingBus);
    }
    return record;
}

bool Board::write(uint8_t action, const Bytes& data)
{
    mPointer = action;
    ActionHandler* actions = actionsOf(action);
    const bool taken = actions != nullptr && actions->writeAction(action, data);
    mContext.changed(); // an action may start or stop the model's timed events
    return taken;
}

void Board::saveSettings()
{
    mSettings.save();
    mModel->save();
}

// Goes through the bootloader, which picks the program to start and calls restart() on the way, so
// nothing else needs resetting here.
void Board::powerCycle()
{
    mBootloader.powerCycle();
}

// mBusy is left alone, so a test's hold outlasts the restart. The pointer returns to 0 even when
// the restart came from a write that had just set it.
void Board::restart()
{
    mSettings.powerCycle();
    mCommon.powerCycle();
    mCalibrations.powerCycle();
    mPointer = 0;
    mModel->powerCycle();
    mContext.changed();
}

std::optional<double> Board::getValue(const std::string& name)
{
    if (std::optional<double> value = mCalibrations.value(name))
    {
        return value;
    }
    if (std::optional<double> value = mIdentity.value(name))
    {
        return value;
    }
    if (name == "base_address")
    {
        return mSettings.live().baseAddress;
    }
    if (name == "busy")
    {
        return mBusy ? 1 : 0;
    }
    if (std::optional<double> value = mBootloader.value(name))
    {
        return value;
    }
    return mModel->getValue(name);
}

bool Board::setValue(const std::string& name, double value)
{
    if (mCalibrations.setValue(name, value) || mIdentity.setValue(name, value))
    {
        return true;
    }
    if (name == "base_address")
    {
        mSettings.live().baseAddress = fieldValue<uint16_t>(value);
        return true;
    }
    if (name == "busy")
    {
        setBusy(value != 0);
        return true;
    }
    if (mBootloader.setValue(name, value))
    {
        return true;
    }
    const bool taken = mModel->setValue(name, value);
    mContext.changed();
    return taken;
}

std::optional<Bytes> Board::getBytes(const std::string& name)
{
    if (const Bytes* record = mSettings.live().record(name))
    {
        return *record;
    }
    if (name == "info")
    {
        return mIdentity.record();
    }
    if (name == "slave_info")
    {
        return mSlave ? mSlave->record() : Bytes(Identity::kRecordSize, 0);
    }
    if (std::optional<Bytes> bytes = mBootloader.bytes(name))
    {
        return bytes;
    }
    return mModel->getBytes(name);
}

bool Board::setBytes(const std::string& name, const Bytes& bytes)
{
    if (Bytes* record = mSettings.live().record(name))
    {
        if (bytes.size() != record->size())
        {
            return false;
        }
        *record = bytes;
        return true;
    }
    if (name == "info" || name == "slave_info")
    {
        if (bytes.size() != Identity::kRecordSize)
        {
            return false;
        }
        // Writing the record of a board without a slave creates one, which also makes the
        // dereference of mSlave below valid.
        if (name == "slave_info" && !mSlave)
        {
            mSlave = Identity{};
        }
        (name == "info" ? mIdentity : *mSlave).apply(bytes);
        return true;
    }
    if (mBootloader.setBytes(name, bytes))
    {
        return true;
    }
    const bool taken = mModel->setBytes(name, bytes);
    mContext.changed();
    return taken;
}
} // namespace orvelsim
