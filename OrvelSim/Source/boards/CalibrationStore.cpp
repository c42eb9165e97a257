/*
 * Entries are kept as raw 32-bit float patterns, so a record written over the bus reads back bit
 * for bit; they become floats only for scenario numbers and named control values. load() lays the
 * board model's factory values over the defaults, then the scenario's entries over those. The host
 * selects an entry and reads it as one record, while a written record names its own entry and
 * leaves the selection alone. The result of writeAction() tells whether the code is served, so a
 * dropped payload still gives true.
 */
#include "CalibrationStore.hpp"

#include "ModelNames.hpp"

#include <cstring>

namespace orvelsim
{
namespace
{
enum Action : uint8_t
{
    kActSelect = 22,
    kActSetBits = 23,
    kActEntry = 24
};

constexpr size_t kEntryRecordSize = 13;

uint32_t floatBits(float value)
{
    // Copying the bytes keeps the pattern without breaking the aliasing rules, as a pointer cast
    // would; 1.0f gives 0x3F800000.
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
} // namespace

void CalibrationStore::load(const Json& description, const BoardModel& model)
{
    for (int number = 0; number < kEntries; ++number)
    {
        if (auto factory = model.factoryCalibration(number))
        {
            mEntries[number] = {floatBits(factory->first), floatBits(factory->second)};
        }
    }
    for (const Json& entry : description.value("calibrations", Json::array()))
    {
        const long number = jsonInteger(entry, "number", -1);
        if (number < 0 || number >= kEntries)
        {
            throw SimError("calibrations: entry number must be 0 to 15");
        }
        Entry& stored = mEntries[number];
        // The stored value serves as the default, so a scenario entry that gives only "span" keeps
        // the factory zero.
        stored.zeroBits =
            floatBits(static_cast<float>(jsonNumber(entry, "zero", bitsFloat(stored.zeroBits))));
        stored.spanBits =
            floatBits(static_cast<float>(jsonNumber(entry, "span", bitsFloat(stored.spanBits))));
        // Bits are only added here: "set" false or absent leaves the mask as it was.
        if (jsonBool(entry, "set", false))
        {
            mMask |= 1u << number;
        }
    }
}

std::optional<Bytes> CalibrationStore::readAction(uint8_t action, size_t /*count*/)
{
    switch (action)
    {
    case kActSetBits:
    {
        Bytes record(4);
        putLe32(record, 0, mMask);
        return record;
    }
    case kActEntry:
    {
        // Number at 0, mask at 1 to 4, zero at 5 to 8 and span at 9 to 12 make the 13 bytes.
        Bytes record(kEntryRecordSize);
        record[0] = mSelected;
        putLe32(record, 1, mMask);
        // mSelected needs no check as an index, because the select action refuses numbers from 16
        // up.
        putLe32(record, 5, mEntries[mSelected].zeroBits);
        putLe32(record, 9, mEntries[mSelected].spanBits);
        return record;
    }
    default:
        return std::nullopt; // the select is write-only
    }
}

bool CalibrationStore::writeAction(uint8_t action, const Bytes& data)
{
    switch (action)
    {
    case kActSelect:
        if (data.size() == 1 && data[0] < kEntries)
        {
            mSelected = data[0];
        }
        return true;
    case kActEntry:
        if (data.size() == kEntryRecordSize && data[0] < kEntries)
        {
            // The mask replaces the bits of the other entries too. With entry 0 already set, a
            // host that calibrates entry 3 must send 0x09; 0x08 would clear entry 0.
            mMask = getLe32(data, 1);
            mEntries[data[0]] = {getLe32(data, 5), getLe32(data, 9)};
        }
        return true;
    default:
        return false; // the mask is read-only
    }
}

std::optional<double> CalibrationStore::value(const std::string& name) const
{
    if (std::optional<EntryName> entry = numberedName(name, "calibration", kEntries))
    {
        const Entry& stored = mEntries[entry->entry];
        if (entry->field == "zero")
        {
            return bitsFloat(stored.zeroBits);
        }
        if (entry->field == "span")
        {
            return bitsFloat(stored.spanBits);
        }
        if (entry->field == "set")
        {
            return (mMask >> entry->entry) & 1u;
        }
        return std::nullopt;
    }
    if (name == "calibration.mask")
    {
        return mMask;
    }
    if (name == "calibration.selected")
    {
        return mSelected;
    }
    return std::nullopt;
}

bool CalibrationStore::setValue(const std::string& name, double value)
{
    if (std::optional<EntryName> entry = numberedName(name, "calibration", kEntries))
    {
        Entry& stored = mEntries[entry->entry];
        if (entry->field == "zero")
        {
            stored.zeroBits = floatBits(static_cast<float>(value));
        }
        else if (entry->field == "span")
        {
            stored.spanBits = floatBits(static_cast<float>(value));
        }
        else if (entry->field == "set")
        {
            const uint32_t bit = 1u << entry->entry;
            // For entry 3 the bit is 0x08; any nonzero value sets it, and the other entries' bits
            // stay.
            mMask = value != 0 ? (mMask | bit) : (mMask & ~bit);
        }
        else
        {
            return false;
        }
        return true;
    }
    if (name == "calibration.mask")
    {
        mMask = fieldValue<uint32_t>(value);
        return true;
    }
    return false;
}
} // namespace orvelsim
