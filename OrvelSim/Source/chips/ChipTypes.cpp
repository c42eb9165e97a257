/*
 * Looks up a scenario entry's model name in a table and has the matching row's function construct
 * the chip from that same entry.
 */
#include "ChipTypes.hpp"

#include "Ad7193.hpp"
#include "Dac80508.hpp"
#include "FillChip.hpp"
#include "Mcp23s17.hpp"

namespace orvelsim
{
namespace
{
using ChipFactory = std::unique_ptr<SpiChip> (*)(const Json& description);

// Gives every chip constructor the same signature, so that a plain function pointer can stand in
// the table.
template <typename Chip> std::unique_ptr<SpiChip> make(const Json& description)
{
    return std::make_unique<Chip>(description);
}

struct ChipType
{
    const char* model;
    ChipFactory factory;
};

const ChipType kChipTypes[] = {
    {"fill", make<FillChip>},
    {"dac80508", make<Dac80508>},
    {"mcp23s17", make<Mcp23s17>},
    {"ad7193", make<Ad7193>},
};
} // namespace

std::unique_ptr<SpiChip> createStandaloneChip(const Json& description)
{
    const std::string model = jsonString(description, "model", "");
    std::string known;
    for (const ChipType& type : kChipTypes)
    {
        if (model == type.model)
        {
            return type.factory(description);
        }
        // Collects the names passed over, so that a miss can list them all in the error.
        known += (known.empty() ? "" : ", ") + std::string(type.model);
    }
    throw SimError("spi.chips: unknown chip model \"" + model + "\" (known: " + known + ")");
}
} // namespace orvelsim
