/*
 * Ties each settings record to its action code and its name through one table, which the scenario
 * parser and both lookups walk. A new record therefore needs a member and a table row.
 */
#include "CommonSettings.hpp"

namespace orvelsim
{
namespace
{
struct RecordField
{
    uint8_t action;
    const char* name;
    // A pointer to member lets one static table serve every CommonSettings object.
    Bytes CommonSettings::*record;
};

const RecordField kRecords[] = {{18, "ce0", &CommonSettings::ce0},
                                {19, "ce1", &CommonSettings::ce1},
                                {20, "irqs", &CommonSettings::irqs},
                                {21, "specific", &CommonSettings::specific}};
} // namespace

CommonSettings CommonSettings::parse(const Json& description, int address)
{
    CommonSettings settings;
    settings.baseAddress = static_cast<uint16_t>(jsonInteger(description, "base_address", address));
    const Json records = description.value("settings", Json::object());
    for (const RecordField& field : kRecords)
    {
        Bytes& record = settings.*field.record;
        // The record supplies both the expected length and the default, so an absent name keeps
        // its zeros.
        record = jsonBytes(records, field.name, record.size(), record);
    }
    return settings;
}

Bytes* CommonSettings::record(uint8_t action)
{
    for (const RecordField& field : kRecords)
    {
        if (field.action == action)
        {
            // The pointer leads into this object, so writing through it changes the settings
            // themselves.
            return &(this->*field.record);
        }
    }
    return nullptr;
}

Bytes* CommonSettings::record(const std::string& name)
{
    for (const RecordField& field : kRecords)
    {
        if (name == field.name)
        {
            return &(this->*field.record);
        }
    }
    return nullptr;
}
} // namespace orvelsim
