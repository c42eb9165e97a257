// Board type codes (the type byte of a board's information record, bits 0..6) with the
// names the product's board table uses, and the model behaviour of each type.
#pragma once

#include "../Json.hpp"
#include "BoardBehaviour.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvelsim
{
class Board;

constexpr uint8_t kTypeWithSlave = 0x80;

std::optional<int> boardTypeCode(const std::string& name);
// The board table's name of a type code, or nullptr for an unknown code.
const char* boardTypeName(int code);

// The behaviour of a type's own actions and chips, or the plain management
// microcontroller (no actions from 32) for a type not modelled further.
std::unique_ptr<BoardBehaviour> createBehaviour(int code, Board& board, const Json& description);
} // namespace orvelsim
