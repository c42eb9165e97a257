#include "Board.hpp"

#include "BoardTypes.hpp"

#include <cstring>

namespace orvelsim
{
namespace
{
enum Action : uint8_t
{
    kActI2cAddress = 7,
    kActInfo = 16,
    kActSlaveInfo = 17,
    kActCe0 = 18,
    kActCe1 = 19,
    kActIrqs = 20,
    kActSpecific = 21,
    kActCalibNumber = 22,
    kActCalibSetBits = 23,
    kActCalibValues = 24,
    kActBoardFirst = 32
};

constexpr size_t kSerialLength = 16;
constexpr size_t kDateLength = 11;
constexpr size_t kCalibRecordSize = 13;

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A record read with another length than its own: the microcontroller sends the
// record's bytes and then lets the bus float (0xFF).
Bytes fitted(Bytes record, size_t count)
{
    record.resize(count, 0xFF);
    return record;
}

// "calibration.<n>.<field>" names one field of one entry.
bool parseCalibrationName(const std::string& name, int& number, std::string& field)
{
    const std::string prefix = "calibration.";
    if (name.compare(0, prefix.size(), prefix) != 0)
    {
        return false;
    }
    size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos)
    {
        return false;
    }
    const std::string digits = name.substr(prefix.size(), dot - prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    number = std::stoi(digits);
    field = name.substr(dot + 1);
    return number < Board::kCalibrationCount;
}
} // namespace

Board::Board(const Json& description, SpiBuses& spi, GpioRegisters& gpio)
    : mAdapter(static_cast<int>(jsonInteger(description, "adapter", 1))),
      mAddress(static_cast<int>(jsonInteger(description, "address", -1))),
      mIdentity(parseIdentity(description, "board")), mContext(spi, gpio, *this)
{
    if (mAddress < 0x03 || mAddress > 0x77)
    {
        throw SimError("board address " + std::to_string(mAddress) +
                       " is not a 7-bit I2C device address (0x03 to 0x77)");
    }
    if (auto slave = description.find("slave"); slave != description.end())
    {
        mSlave = parseIdentity(*slave, "slave");
    }
    mLive.baseAddress = static_cast<uint16_t>(jsonInteger(description, "base_address", mAddress));
    const Json settings = description.value("settings", Json::object());
    mLive.ce0 = jsonBytes(settings, "ce0", 6, mLive.ce0);
    mLive.ce1 = jsonBytes(settings, "ce1", 6, mLive.ce1);
    mLive.irqs = jsonBytes(settings, "irqs", 6, mLive.irqs);
    mLive.specific = jsonBytes(settings, "specific", 8, mLive.specific);
    mSaved = mLive;
    mModel = createBoardModel(typeCode(), mContext, description);
    loadCalibrations(description);
}

Board::~Board() = default;

Board::Identity Board::parseIdentity(const Json& description, const char* where)
{
    Identity identity;
    auto type = description.find("type");
    if (type == description.end())
    {
        throw SimError(std::string(where) + ": a board needs a \"type\"");
    }
    if (type->is_string() && boardTypeCode(type->get<std::string>()))
    {
        identity.type = static_cast<uint8_t>(*boardTypeCode(type->get<std::string>()));
    }
    else
    {
        long code = jsonInteger(*type, std::string(where) + ".type");
        if (code < 0 || code > 255)
        {
            throw SimError(std::string(where) + ".type: " + std::to_string(code) +
                           " is not a type byte");
        }
        identity.type = static_cast<uint8_t>(code);
    }
    if (jsonBool(description, "with_slave", false))
    {
        identity.type |= kTypeWithSlave;
    }
    identity.mode = static_cast<uint8_t>(jsonInteger(description, "mode", 0));
    identity.revision = static_cast<uint8_t>(jsonInteger(description, "revision", 1));
    identity.firmware = static_cast<uint16_t>(jsonInteger(description, "firmware", 0x0100));
    identity.serial = jsonString(description, "serial", "");
    identity.date = jsonString(description, "date", "");
    if (identity.serial.size() > kSerialLength || identity.date.size() > kDateLength)
    {
        throw SimError(std::string(where) + ": a serial has at most 16 characters, a date 11");
    }
    return identity;
}

Bytes Board::infoRecord(const Identity& identity)
{
    Bytes record(kInfoSize, 0);
    record[0] = identity.mode;
    record[1] = identity.type;
    record[2] = identity.revision;
    std::memcpy(&record[3], identity.serial.data(), identity.serial.size());
    putLe16(record, 19, identity.firmware);
    std::memcpy(&record[21], identity.date.data(), identity.date.size());
    return record;
}

void Board::applyInfoRecord(const Bytes& record, Identity& identity)
{
    identity.mode = record[0];
    identity.type = record[1];
    identity.revision = record[2];
    identity.serial.assign(reinterpret_cast<const char*>(&record[3]), kSerialLength);
    identity.firmware = getLe16(record, 19);
    identity.date.assign(reinterpret_cast<const char*>(&record[21]), kDateLength);
}

void Board::loadCalibrations(const Json& description)
{
    for (int number = 0; number < kCalibrationCount; ++number)
    {
        if (auto factory = mModel->factoryCalibration(number))
        {
            mCalibrations[number] = {floatBits(factory->first), floatBits(factory->second)};
        }
    }
    for (const Json& entry : description.value("calibrations", Json::array()))
    {
        long number = jsonInteger(entry, "number", -1);
        if (number < 0 || number >= kCalibrationCount)
        {
            throw SimError("calibrations: entry number must be 0 to 15");
        }
        CalibrationEntry& stored = mCalibrations[number];
        stored.zeroBits =
            floatBits(static_cast<float>(jsonNumber(entry, "zero", bitsFloat(stored.zeroBits))));
        stored.spanBits =
            floatBits(static_cast<float>(jsonNumber(entry, "span", bitsFloat(stored.spanBits))));
        if (jsonBool(entry, "set", false))
        {
            mCalibrationMask |= 1u << number;
        }
    }
}

Bytes* Board::settingsRecord(uint8_t action)
{
    switch (action)
    {
    case kActCe0:
        return &mLive.ce0;
    case kActCe1:
        return &mLive.ce1;
    case kActIrqs:
        return &mLive.irqs;
    case kActSpecific:
        return &mLive.specific;
    default:
        return nullptr;
    }
}

Bytes* Board::settingsRecord(const std::string& name)
{
    if (name == "ce0")
    {
        return &mLive.ce0;
    }
    if (name == "ce1")
    {
        return &mLive.ce1;
    }
    if (name == "irqs")
    {
        return &mLive.irqs;
    }
    if (name == "specific")
    {
        return &mLive.specific;
    }
    return nullptr;
}

std::optional<Bytes> Board::read(uint8_t action, size_t count)
{
    mPointer = action;
    std::optional<Bytes> record =
        action >= kActBoardFirst ? mModel->readAction(action, count) : readCommon(action);
    if (!record)
    {
        return std::nullopt;
    }
    return fitted(std::move(*record), count);
}

std::optional<Bytes> Board::readCommon(uint8_t action)
{
    if (Bytes* settings = settingsRecord(action))
    {
        return *settings;
    }
    switch (action)
    {
    case kActI2cAddress:
    {
        Bytes record(2);
        putLe16(record, 0, mLive.baseAddress);
        return record;
    }
    case kActInfo:
        return infoRecord(mIdentity);
    case kActSlaveInfo:
        // Nothing is fetched from the slave until the host asks for it.
        return mSlaveRequested && mSlave ? infoRecord(*mSlave) : Bytes(kInfoSize, 0);
    case kActCalibSetBits:
    {
        Bytes record(4);
        putLe32(record, 0, mCalibrationMask);
        return record;
    }
    case kActCalibValues:
    {
        Bytes record(kCalibRecordSize);
        record[0] = mSelectedCalibration;
        putLe32(record, 1, mCalibrationMask);
        putLe32(record, 5, mCalibrations[mSelectedCalibration].zeroBits);
        putLe32(record, 9, mCalibrations[mSelectedCalibration].spanBits);
        return record;
    }
    default:
        return std::nullopt;
    }
}

bool Board::write(uint8_t action, const Bytes& data)
{
    mPointer = action;
    if (action >= kActBoardFirst)
    {
        return mModel->writeAction(action, data);
    }
    return writeCommon(action, data);
}

bool Board::writeCommon(uint8_t action, const Bytes& data)
{
    // A record of the wrong length is received and then dropped by the firmware; the
    // transfer itself is acknowledged.
    if (Bytes* settings = settingsRecord(action))
    {
        if (data.size() == settings->size())
        {
            *settings = data;
        }
        return true;
    }
    switch (action)
    {
    case kActI2cAddress:
        if (data.size() == 2)
        {
            mLive.baseAddress = getLe16(data, 0);
        }
        return true;
    case kActInfo:
        return true; // the identity is written only by the factory
    case kActSlaveInfo:
        if (data.size() == kInfoSize)
        {
            mSlaveRequested = true;
        }
        return true;
    case kActCalibNumber:
        if (data.size() == 1 && data[0] < kCalibrationCount)
        {
            mSelectedCalibration = data[0];
        }
        return true;
    case kActCalibValues:
        if (data.size() == kCalibRecordSize && data[0] < kCalibrationCount)
        {
            mCalibrationMask = getLe32(data, 1);
            mCalibrations[data[0]] = {getLe32(data, 5), getLe32(data, 9)};
        }
        return true;
    default:
        return false;
    }
}

void Board::saveSettings()
{
    mSaved = mLive;
    mModel->save();
}

void Board::powerCycle()
{
    mLive = mSaved;
    mSlaveRequested = false;
    mSelectedCalibration = 0;
    mPointer = 0;
    mModel->powerCycle();
}

std::optional<double> Board::getValue(const std::string& name)
{
    int number = 0;
    std::string field;
    if (parseCalibrationName(name, number, field))
    {
        if (field == "zero")
        {
            return bitsFloat(mCalibrations[number].zeroBits);
        }
        if (field == "span")
        {
            return bitsFloat(mCalibrations[number].spanBits);
        }
        if (field == "set")
        {
            return (mCalibrationMask >> number) & 1u;
        }
        return std::nullopt;
    }
    if (name == "type")
    {
        return mIdentity.type;
    }
    if (name == "mode")
    {
        return mIdentity.mode;
    }
    if (name == "revision")
    {
        return mIdentity.revision;
    }
    if (name == "firmware")
    {
        return mIdentity.firmware;
    }
    if (name == "base_address")
    {
        return mLive.baseAddress;
    }
    if (name == "calibration.mask")
    {
        return mCalibrationMask;
    }
    if (name == "calibration.selected")
    {
        return mSelectedCalibration;
    }
    if (name == "busy")
    {
        return mBusy ? 1 : 0;
    }
    return mModel->getValue(name);
}

bool Board::setValue(const std::string& name, double value)
{
    int number = 0;
    std::string field;
    if (parseCalibrationName(name, number, field))
    {
        if (field == "zero")
        {
            mCalibrations[number].zeroBits = floatBits(static_cast<float>(value));
        }
        else if (field == "span")
        {
            mCalibrations[number].spanBits = floatBits(static_cast<float>(value));
        }
        else if (field == "set")
        {
            uint32_t bit = 1u << number;
            mCalibrationMask = value != 0 ? (mCalibrationMask | bit) : (mCalibrationMask & ~bit);
        }
        else
        {
            return false;
        }
        return true;
    }
    const auto byte = static_cast<uint8_t>(value);
    if (name == "type")
    {
        mIdentity.type = byte;
    }
    else if (name == "mode")
    {
        mIdentity.mode = byte;
    }
    else if (name == "revision")
    {
        mIdentity.revision = byte;
    }
    else if (name == "firmware")
    {
        mIdentity.firmware = static_cast<uint16_t>(value);
    }
    else if (name == "base_address")
    {
        mLive.baseAddress = static_cast<uint16_t>(value);
    }
    else if (name == "calibration.mask")
    {
        mCalibrationMask = static_cast<uint32_t>(value);
    }
    else if (name == "busy")
    {
        mBusy = value != 0;
    }
    else
    {
        return mModel->setValue(name, value);
    }
    return true;
}

std::optional<Bytes> Board::getBytes(const std::string& name)
{
    if (Bytes* settings = settingsRecord(name))
    {
        return *settings;
    }
    if (name == "info")
    {
        return infoRecord(mIdentity);
    }
    if (name == "slave_info")
    {
        return mSlave ? infoRecord(*mSlave) : Bytes(kInfoSize, 0);
    }
    return mModel->getBytes(name);
}

bool Board::setBytes(const std::string& name, const Bytes& bytes)
{
    if (Bytes* settings = settingsRecord(name))
    {
        if (bytes.size() != settings->size())
        {
            return false;
        }
        *settings = bytes;
        return true;
    }
    if (name == "info" || name == "slave_info")
    {
        if (bytes.size() != kInfoSize)
        {
            return false;
        }
        if (name == "slave_info" && !mSlave)
        {
            mSlave = Identity{};
        }
        applyInfoRecord(bytes, name == "info" ? mIdentity : *mSlave);
        return true;
    }
    return mModel->setBytes(name, bytes);
}
} // namespace orvelsim
