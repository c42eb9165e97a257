// /dev/mem and /dev/gpiomem: the two ways a program reaches the register pages.
//
// /dev/mem maps physical addresses: only the five blocks at the scenario's SoC base can
// be mapped; any other offset is refused with EINVAL. /dev/gpiomem, like the Pi kernel's
// driver, maps the GPIO block whatever offset is asked for.
#pragma once

#include "../DeviceFile.hpp"
#include "GpioRegisters.hpp"
#include "StoreTrap.hpp"

namespace orvelsim
{
class MemFamily : public DeviceFamily
{
  public:
    // `openErrno` refusals come from the scenario (0: the node opens).
    MemFamily(GpioRegisters& registers, int memOpenErrno, int gpiomemOpenErrno);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;

  private:
    GpioRegisters& mRegisters;
    int mMemOpenErrno;
    int mGpiomemOpenErrno;
};
} // namespace orvelsim
