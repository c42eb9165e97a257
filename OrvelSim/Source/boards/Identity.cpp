/*
 * Translates a board's identity between three forms: the scenario's JSON, the Identity fields and
 * the 32-byte information record. parse() builds the fields and throws on a type outside one byte
 * or a text too long for its slot; record() lays them out at fixed offsets and apply() reads them
 * back. record() copies serial and date at their full length, so it relies on the limits parse()
 * checks. value() and setValue() reach the numeric fields only.
 */
#include "Identity.hpp"

#include "BoardTypes.hpp"
#include "ModelNames.hpp"

#include <cstring>

namespace orvelsim
{
namespace
{
constexpr size_t kSerialAt = 3;
constexpr size_t kSerialLength = 16;
constexpr size_t kFirmwareAt = 19;
constexpr size_t kDateAt = 21;
constexpr size_t kDateLength = 11;

uint8_t parseType(const Json& description, const std::string& where)
{
    auto type = description.find("type");
    if (type == description.end())
    {
        throw SimError(where + ": a board needs a \"type\"");
    }
    if (type->is_string())
    {
        // A name the board table does not know falls through to the integer reading below.
        if (std::optional<int> code = boardTypeCode(type->get<std::string>()))
        {
            return static_cast<uint8_t>(*code);
        }
    }
    const long code = jsonInteger(*type, where + ".type");
    if (code < 0 || code > 255)
    {
        throw SimError(where + ".type: " + std::to_string(code) + " is not a type byte");
    }
    return static_cast<uint8_t>(code);
}
} // namespace

Identity Identity::parse(const Json& description, const char* where)
{
    Identity identity;
    identity.type = parseType(description, where);
    if (jsonBool(description, "with_slave", false))
    {
        // The flag shares the type byte, so type 5 becomes 0x85; typeCode() masks it off again.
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

Bytes Identity::record() const
{
    // The zero fill supplies the padding: a serial of 4 characters leaves 12 zero bytes after it,
    // and one of 16 fills its slot with no terminator.
    Bytes record(kRecordSize, 0);
    record[0] = mode;
    record[1] = type;
    record[2] = revision;
    std::memcpy(&record[kSerialAt], serial.data(), serial.size());
    putLe16(record, kFirmwareAt, firmware);
    std::memcpy(&record[kDateAt], date.data(), date.size());
    return record;
}

void Identity::apply(const Bytes& record)
{
    mode = record.at(0);
    type = record.at(1);
    revision = record.at(2);
    // The whole slot is taken, padding included, so after apply() the serial is 16 characters long
    // even when its text is shorter.
    serial.assign(reinterpret_cast<const char*>(&record.at(kSerialAt)), kSerialLength);
    firmware = getLe16(record, kFirmwareAt);
    date.assign(reinterpret_cast<const char*>(&record.at(kDateAt)), kDateLength);
}

std::optional<double> Identity::value(const std::string& name) const
{
    if (name == "type")
    {
        return type;
    }
    if (name == "mode")
    {
        return mode;
    }
    if (name == "revision")
    {
        return revision;
    }
    if (name == "firmware")
    {
        return firmware;
    }
    return std::nullopt;
}

bool Identity::setValue(const std::string& name, double value)
{
    if (name == "type")
    {
        type = fieldValue<uint8_t>(value);
    }
    else if (name == "mode")
    {
        mode = fieldValue<uint8_t>(value);
    }
    else if (name == "revision")
    {
        revision = fieldValue<uint8_t>(value);
    }
    else if (name == "firmware")
    {
        firmware = fieldValue<uint16_t>(value);
    }
    else
    {
        // An unknown name changes nothing and is reported to the caller.
        return false;
    }
    return true;
}
} // namespace orvelsim
