// The chip models that a scenario can wire on their own, outside any board, by the model
// name of an "spi.chips" entry. A chip model is one file pair and one row of the table in
// ChipTypes.cpp; its constructor takes the chip's scenario entry.
#pragma once

#include "../Json.hpp"
#include "SpiChip.hpp"

#include <memory>

namespace orvelsim
{
// The chip that a "spi.chips" entry describes; throws SimError for an unknown model.
std::unique_ptr<SpiChip> createStandaloneChip(const Json& description);
} // namespace orvelsim
