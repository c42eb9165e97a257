// The simulated Pi's device tree as the kernel shows it, /proc/device-tree (a link to
// /sys/firmware/devicetree/base): "compatible", the board's and then the SoC's
// compatible strings, each ended by a NUL ("raspberrypi,4-model-b", "brcm,bcm2711"), and
// "model", the model text ended by a NUL ("Raspberry Pi 4 Model B Rev 1.1"), both from the
// scenario's revision code (its type field names the board, its processor field the SoC,
// its low four bits the board revision). Other paths below it do not exist. The files are
// plain files of their text, so that open/read and stdio read them alike.
#pragma once

#include "../DeviceFile.hpp"
#include "../Scenario.hpp"

#include <string>

namespace orvelsim
{
class DeviceTreeFamily : public DeviceFamily
{
  public:
    explicit DeviceTreeFamily(const PiDescription& pi);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    bool opensAsStream() const override { return true; }
    int list(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;

  private:
    // The property a path names ("model", "compatible"), "" for the tree's root, or
    // none for a path that does not exist.
    std::optional<std::string> property(const std::string& path) const;
    const std::string* text(const std::string& property) const;

    std::string mModel;
    std::string mCompatible;
};
} // namespace orvelsim
