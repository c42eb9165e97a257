// A read-only file of fixed text that the simulated Pi shows (/proc/cpuinfo, device-tree
// properties, sysfs attributes that never change): an open gives a plain memory file of
// its own holding the text, read from its start, so that stdio streams and every read
// and seek work on it as on the kernel's file, and the simulator keeps nothing of it.
#pragma once

#include "../DeviceFile.hpp"

#include <string>

namespace orvelsim
{
class TextFile : public DeviceFile
{
  public:
    TextFile(const std::string& path, std::string text);

    int createDescriptor(int flags) override;
    bool answersCalls() const override { return false; }

  private:
    std::string mText;
};
} // namespace orvelsim
