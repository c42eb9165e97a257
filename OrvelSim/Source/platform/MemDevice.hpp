// /dev/mem and the GPIO node: the two ways a program reaches the register pages.
//
// /dev/mem maps physical addresses: only the SoC's register blocks can be mapped (the
// five blocks at the SoC's base on a Pi 1 to 4, RP1's GPIO window on a Pi 5); any other
// offset is refused with EINVAL. The GPIO node, like the Pi kernel's driver, maps the
// GPIO block whatever offset is asked for: /dev/gpiomem on a Pi 1 to 4, /dev/gpiomem0
// (RP1's GPIO window) on a Pi 5, where /dev/gpiomem does not exist. stat() shows them as
// the character devices they are (/dev/mem 1:1, the GPIO node of an allocated major).
#pragma once

#include "../DeviceFile.hpp"
#include "GpioRegisters.hpp"
#include "StoreTrap.hpp"

namespace orvelsim
{
class MemFamily : public DeviceFamily
{
  public:
    // `openErrno` refusals come from the scenario (0: the node opens); the GPIO one
    // refuses the Pi's GPIO node.
    MemFamily(GpioRegisters& registers, int memOpenErrno, int gpiomemOpenErrno);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addDeviceEntries(std::vector<DirectoryEntry>& entries) override;

  private:
    // Whether the scenario's Pi has the node `path`: /dev/mem, or its GPIO node
    // ("/dev/gpiomem", "/dev/gpiomem0").
    bool hasNode(const std::string& path) const;

    GpioRegisters& mRegisters;
    int mMemOpenErrno;
    int mGpiomemOpenErrno;
};
} // namespace orvelsim
