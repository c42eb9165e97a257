// The board types: the code of a board's information record (its type byte, bits 0..6),
// the name the product's board table uses, and the model of the type's own actions and
// chips. Adding a board model is one row of the table in BoardTypes.cpp.
#pragma once

#include "BoardModel.hpp"

#include <optional>
#include <string>

namespace orvelsim
{
constexpr uint8_t kTypeWithSlave = 0x80;

// The type code of a board table name.
std::optional<int> boardTypeCode(const std::string& name);

// The model of a type's own actions and chips, or the plain management microcontroller
// (no actions from 32) for a type not modelled further.
std::unique_ptr<BoardModel> createBoardModel(int code, ModelContext& context,
                                             const Json& description);
} // namespace orvelsim
