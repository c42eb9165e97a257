/*
 * Routes each common action code to the object that owns its state, trying the settings records
 * first, then the calibration range, then the codes handled here. The objects are held by
 * reference, so they must outlive this one, and changes made elsewhere show at once.
 */
#include "CommonActions.hpp"

namespace orvelsim
{
namespace
{
enum Action : uint8_t
{
    kActI2cAddress = 7,
    kActInfo = 16,
    kActSlaveInfo = 17,
    kActCalibFirst = 22,
    kActCalibLast = 24
};

bool isCalibrationAction(uint8_t action)
{
    return action >= kActCalibFirst && action <= kActCalibLast;
}
} // namespace

std::optional<Bytes> CommonActions::readAction(uint8_t action, size_t count)
{
    if (const Bytes* record = mSettings.live().record(action))
    {
        return *record;
    }
    if (isCalibrationAction(action))
    {
        return mCalibrations.readAction(action, count);
    }
    switch (action)
    {
    case kActI2cAddress:
    {
        Bytes record(2);
        putLe16(record, 0, mSettings.live().baseAddress);
        return record;
    }
    case kActInfo:
        return mIdentity.record();
    // Without a slave, a request still reads back as a full-length record of zeros.
    case kActSlaveInfo:
        // Nothing is fetched from the slave until the host asks for it.
        return mSlaveRequested && mSlave ? mSlave->record() : Bytes(Identity::kRecordSize, 0);
    default:
        return std::nullopt;
    }
}

bool CommonActions::writeAction(uint8_t action, const Bytes& data)
{
    if (Bytes* record = mSettings.live().record(action))
    {
        // The stored record's own size is the required length, so an accepted write never changes
        // how long later reads are.
        if (data.size() == record->size())
        {
            *record = data;
        }
        return true;
    }
    if (isCalibrationAction(action))
    {
        return mCalibrations.writeAction(action, data);
    }
    switch (action)
    {
    case kActI2cAddress:
        if (data.size() == 2)
        {
            mSettings.live().baseAddress = getLe16(data, 0);
        }
        return true;
    case kActInfo:
        return true; // the identity is written only by the factory
    case kActSlaveInfo:
        // Only the length of the request matters; its bytes are ignored.
        if (data.size() == Identity::kRecordSize)
        {
            mSlaveRequested = true;
        }
        return true;
    default:
        return false;
    }
}
} // namespace orvelsim
