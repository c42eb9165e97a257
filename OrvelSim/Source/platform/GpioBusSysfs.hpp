// The GPIO devices on the kernel's GPIO bus, /sys/bus/gpio/devices/gpiochipN, one for each
// controller of GpioControllers, whatever the sysfs GPIO class interface does: "dev"
// holds the major and minor of its character device ("254:0\n"), which is how libgpiod
// tells a GPIO chip's node from any other character device.
#pragma once

#include "../DeviceFile.hpp"
#include "GpioControllers.hpp"

namespace orvelsim
{
class GpioBusSysfsFamily : public DeviceFamily
{
  public:
    explicit GpioBusSysfsFamily(GpioControllers& controllers);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    bool opensAsStream() const override { return true; }
    int list(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addEntries(const std::string& directory, std::vector<DirectoryEntry>& entries) override;

  private:
    // Where a path leads: a directory, a chip's "dev", or nowhere.
    struct Node
    {
        enum Kind
        {
            Missing,
            Bus,
            Devices,
            Chip,
            Dev
        } kind = Missing;
        const GpioControllers::Controller* chip = nullptr;
    };
    Node resolve(const std::string& path) const;

    GpioControllers& mControllers;
};
} // namespace orvelsim
