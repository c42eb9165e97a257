// Answers every byte with the same value: a recognisable chip for routing checks.
//
// Scenario fields: "fill", the byte it answers with.
#pragma once

#include "../Json.hpp"
#include "SpiChip.hpp"

namespace orvelsim
{
class FillChip : public SpiChip
{
  public:
    explicit FillChip(const Json& description);
    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

  private:
    uint8_t mFill;
};
} // namespace orvelsim
