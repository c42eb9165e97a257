/*
 * Gives each configured board's readings and writable outputs their places in the four Modbus
 * tables, and prints that layout as text or JSON. The constructor lays out a block per board from
 * boardBase(), sorts the registers, then indexes every single address, so that find() leads from
 * an address to its register and the word within it. printMap() and mapJson() walk the same sorted
 * list, so what they show agrees with what find() resolves. The index points into that list, which
 * must therefore stay unchanged once built.
 */
#include "gateway/RegisterMap.hpp"

#include "Output.hpp"

#include <algorithm>

namespace orvel::gateway
{
namespace
{
constexpr unsigned kAdapterStride = 10000;
// Each board has 100 addresses per table. In the input registers that is room for inputs 0 to 23:
// input 23 ends at offset 97, and input 24 would run into the next block.
constexpr unsigned kAddressStride = 100;
// Offsets 0 and 1 hold the status and the count of readings.
constexpr unsigned kFirstInput = 2;
// Two registers for the value and two for the code.
constexpr unsigned kInputStride = 4;
constexpr unsigned kOutputStride = 2;

const char* tableName(DataTable table)
{
    switch (table)
    {
    case DataTable::Coils:
        return "coil";
    case DataTable::DiscreteInputs:
        return "discrete input";
    case DataTable::InputRegisters:
        return "input register";
    case DataTable::HoldingRegisters:
        return "holding register";
    }
    return "";
}

const char* fieldName(Field field)
{
    switch (field)
    {
    case Field::Status:
        return "status";
    case Field::Samples:
        return "samples";
    case Field::InputValue:
    case Field::OutputValue:
        return "value";
    case Field::InputCode:
        return "code";
    case Field::InputLevel:
    case Field::OutputLevel:
        return "level";
    }
    return "";
}

// Has to agree with the word counts the constructor passes to add(): float32 and int32 take two
// registers, uint16 one, and a bit one coil or discrete input.
const char* valueType(const Register& reg)
{
    switch (reg.field)
    {
    case Field::Status:
    case Field::Samples:
        return "uint16";
    case Field::InputValue:
    case Field::OutputValue:
        return "float32";
    case Field::InputCode:
        return "int32";
    case Field::InputLevel:
    case Field::OutputLevel:
        return "bit";
    }
    return "";
}

// What the register holds, for people: "input 3 (mA)", "output v2 (0 off, 1 on, 2 auto)".
std::string description(const BoardConfig& board, const Register& reg)
{
    switch (reg.field)
    {
    case Field::Status:
        return "status: 0 read, else the board's result code (65535 before the first reading)";
    case Field::Samples:
        return "readings taken, modulo 65536";
    case Field::InputValue:
    {
        const std::string unit = board.inputUnit(reg.channel);
        return "input " + board.type->inputs[reg.channel].name +
               (unit.empty() ? "" : " (" + unit + ")");
    }
    case Field::InputCode:
        return "input " + board.type->inputs[reg.channel].name +
               (board.type->inputs[reg.channel].kind == InputKind::Analogue ? " code"
                                                                            : " as a whole number");
    case Field::OutputValue:
    {
        const OutputChannel& output = board.type->outputs[reg.channel];
        std::string what = "output " + output.name;
        if (output.kind == OutputKind::Choice)
        {
            std::string choices;
            for (size_t i = 0; i < output.choices.size(); ++i)
            {
                choices += (i == 0 ? "" : ", ") + std::to_string(i) + " " + output.choices[i];
            }
            return what + " (" + choices + ")";
        }
        return what + " (" + output.unit + ")";
    }
    case Field::InputLevel:
        return "input " + board.type->inputs[reg.channel].name;
    case Field::OutputLevel:
        return "output " + board.type->outputs[reg.channel].name;
    }
    return "";
}
} // namespace

uint16_t RegisterMap::boardBase(const BoardTarget& target)
{
    // Adapter 1 with address 0x21 (33) gives 10000 + 3300 = 13300. The sum has to stay within
    // 65535, since the cast drops higher bits.
    return static_cast<uint16_t>(target.bus * kAdapterStride + target.address * kAddressStride);
}

RegisterMap::RegisterMap(const GatewayConfig& config)
{
    for (size_t index = 0; index < config.boards.size(); ++index)
    {
        const BoardConfig& board = config.boards[index];
        const uint16_t base = boardBase(board.target);
        // Present for every board, even one without inputs. The channel 0 is a filler that neither
        // description() nor mapJson() reads for these two fields.
        add(DataTable::InputRegisters, base, 1, index, Field::Status, 0);
        add(DataTable::InputRegisters, static_cast<uint16_t>(base + 1), 1, index, Field::Samples,
            0);
        for (unsigned input : board.inputs)
        {
            // With base 13300, input 3 has its value at 13314 and 13315 and its code at 13316 and
            // 13317.
            const auto at = static_cast<uint16_t>(base + kFirstInput + kInputStride * input);
            add(DataTable::InputRegisters, at, 2, index, Field::InputValue, input);
            add(DataTable::InputRegisters, static_cast<uint16_t>(at + 2), 2, index,
                Field::InputCode, input);
            if (board.type->inputs[input].kind == InputKind::Level)
            {
                // A level input is offered a second time as a single bit. Each table has its own
                // address space, so base + input does not clash with the input registers above.
                add(DataTable::DiscreteInputs, static_cast<uint16_t>(base + input), 1, index,
                    Field::InputLevel, input);
            }
        }
        for (unsigned output : board.writable)
        {
            // Each output lands in just one table: a level as a coil, an analogue value or a
            // choice as a float32 in two holding registers. From base 13300, output 2 is coil
            // 13302 or holding register 13304.
            if (board.type->outputs[output].kind == OutputKind::Level)
            {
                add(DataTable::Coils, static_cast<uint16_t>(base + output), 1, index,
                    Field::OutputLevel, output);
            }
            else
            {
                add(DataTable::HoldingRegisters,
                    static_cast<uint16_t>(base + kOutputStride * output), 2, index,
                    Field::OutputValue, output);
            }
        }
    }
    // Must come before the index is built: sorting moves the elements, and pointers taken earlier
    // would then lead to the wrong registers.
    std::sort(mRegisters.begin(), mRegisters.end(), [](const Register& a, const Register& b) {
        return std::make_pair(a.table, a.address) < std::make_pair(b.table, b.address);
    });
    for (const Register& reg : mRegisters)
    {
        for (unsigned word = 0; word < reg.words; ++word)
        {
            // Each word has its own entry, so a value at 13314 is found there as word 0 and at
            // 13315 as word 1.
            mAddresses[{reg.table, static_cast<uint16_t>(reg.address + word)}] = {&reg, word};
        }
    }
}

void RegisterMap::add(DataTable table, uint16_t address, unsigned words, size_t board, Field field,
                      unsigned channel)
{
    mRegisters.push_back({table, address, words, board, field, channel});
}

// Empty for any address nothing was placed at, which includes the gaps left by inputs that are not
// configured.
std::optional<RegisterHit> RegisterMap::find(DataTable table, uint16_t address) const
{
    const auto at = mAddresses.find({table, address});
    if (at == mAddresses.end())
    {
        return std::nullopt;
    }
    return at->second;
}

void printMap(std::ostream& out, const GatewayConfig& config, const RegisterMap& map)
{
    // Without a Modbus section the default unit id is shown, so the map can be printed before the
    // server is configured.
    const unsigned unit = config.modbus ? config.modbus->unitId : ModbusConfig{}.unitId;
    out << "Modbus TCP register map, unit " << unit
        << ": protocol addresses (from 0), 32-bit values in two registers, high word first\n";
    Table table({"table", ">address", ">count", "board", "type", "holds"});
    for (const Register& reg : map.registers())
    {
        const BoardConfig& board = config.boards[reg.board];
        table.add({tableName(reg.table), std::to_string(reg.address), std::to_string(reg.words),
                   board.id(), valueType(reg), description(board, reg)});
    }
    table.print(out);
}

Json mapJson(const GatewayConfig& config, const RegisterMap& map)
{
    Json registers = Json::array();
    for (const Register& reg : map.registers())
    {
        const BoardConfig& board = config.boards[reg.board];
        // These flags choose which list reg.channel indexes. For status and samples both are false
        // and the names become null, without touching lists that may be empty.
        const bool input = reg.field == Field::InputValue || reg.field == Field::InputCode ||
                           reg.field == Field::InputLevel;
        const bool output = reg.field == Field::OutputValue || reg.field == Field::OutputLevel;
        Json entry = {{"table", tableName(reg.table)},
                      {"address", reg.address},
                      {"count", reg.words},
                      {"type", valueType(reg)},
                      {"board", board.id()},
                      {"board_type", board.type->name},
                      {"field", fieldName(reg.field)},
                      {"input", input ? Json(board.type->inputs[reg.channel].name) : Json()},
                      {"output", output ? Json(board.type->outputs[reg.channel].name) : Json()},
                      {"unit", nullptr},
                      {"holds", description(board, reg)}};
        // Only values carry a unit; codes, bits, status and samples keep the null set above, as
        // does a value whose unit is empty.
        if (reg.field == Field::InputValue && !board.inputUnit(reg.channel).empty())
        {
            entry["unit"] = board.inputUnit(reg.channel);
        }
        if (reg.field == Field::OutputValue && !board.type->outputs[reg.channel].unit.empty())
        {
            entry["unit"] = board.type->outputs[reg.channel].unit;
        }
        registers.push_back(entry);
    }
    return {{"unit_id", config.modbus ? config.modbus->unitId : ModbusConfig{}.unitId},
            {"word_order", "high word first"},
            {"registers", registers}};
}
} // namespace orvel::gateway
