// The Modbus TCP register map that a configuration gives. Each board has a block of 100
// addresses in each table, at adapter x 10000 + address x 100 (board 1:0x21 at 13300), so
// that a board keeps its registers whatever else the file lists, and every Pi with a
// board at the same address has the same map. Within its block (offsets):
//   input registers    +0 status: 0 after a good reading, else the board's result code
//                         (65535 before the first one); +1 readings taken, modulo 65536;
//                      input n of the board type at +2+4n: its value (float32), and at
//                         +4+4n its converter code, or its whole value (int32)
//   holding registers  output n at +2n: its value (float32; an ETH-POWER's v2 and fan
//                         0 off, 1 on, 2 auto)
//   discrete inputs    LOGIC16-24V input n at +n
//   coils              LOGIC16-24V output n at +n
// Only the inputs the configuration reads and the outputs it lets be written have
// registers; 32-bit values are two registers, the high word first. Addresses are the
// protocol's, from 0.
#pragma once

#include "gateway/GatewayConfig.hpp"

#include "Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace orvel::gateway
{
enum class DataTable
{
    Coils,
    DiscreteInputs,
    InputRegisters,
    HoldingRegisters
};

enum class Field
{
    Status,      // the board's last result
    Samples,     // readings taken
    InputValue,  // float32
    InputCode,   // int32
    OutputValue, // float32
    InputLevel,  // a bit
    OutputLevel  // a bit
};

struct Register
{
    DataTable table;
    uint16_t address;
    unsigned words; // 2 for a 32-bit value, else 1 (a register or a bit)
    size_t board;   // index into the configuration's boards
    Field field;
    unsigned channel; // the input or output index in the board type
};

struct RegisterHit
{
    const Register* reg;
    unsigned word; // 0: the high word of a 32-bit value, 1 its low word
};

class RegisterMap
{
  public:
    explicit RegisterMap(const GatewayConfig& config);

    // Every register, by table and address.
    const std::vector<Register>& registers() const { return mRegisters; }
    // What address `address` of `table` belongs to; nullopt for an address outside the
    // map.
    std::optional<RegisterHit> find(DataTable table, uint16_t address) const;

    static uint16_t boardBase(const BoardTarget& target);

  private:
    void add(DataTable table, uint16_t address, unsigned words, size_t board, Field field,
             unsigned channel);

    std::vector<Register> mRegisters;
    std::map<std::pair<DataTable, uint16_t>, RegisterHit> mAddresses;
};

// The map for people (a table) or as one JSON document.
void printMap(std::ostream& out, const GatewayConfig& config, const RegisterMap& map);
Json mapJson(const GatewayConfig& config, const RegisterMap& map);
} // namespace orvel::gateway
