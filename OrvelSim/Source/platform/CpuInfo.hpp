// /proc/cpuinfo of the simulated Pi: the lines a Raspberry Pi kernel prints, with the
// scenario's revision code, or the scenario's own text; missing when the scenario says
// so. An open gives a plain file holding the text, so that stdio streams read it too.
#pragma once

#include "../DeviceFile.hpp"
#include "../Scenario.hpp"

#include <string>

namespace orvelsim
{
class CpuInfoFamily : public DeviceFamily
{
  public:
    explicit CpuInfoFamily(const PiDescription& pi);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    bool opensAsStream() const override { return true; }
    // A proc file: regular, read-only, of size 0 whatever it holds.
    std::optional<int> status(const std::string& path, struct stat& status) override;

  private:
    bool mPresent;
    std::string mText;
};
} // namespace orvelsim
