// /proc/cpuinfo of the simulated Pi: the lines a Raspberry Pi kernel prints, with the
// scenario's revision code, or the scenario's own text.
#pragma once

#include "../Scenario.hpp"

#include <string>

namespace orvelsim
{
inline const char* const kCpuInfoPath = "/proc/cpuinfo";

class CpuInfo
{
  public:
    explicit CpuInfo(const PiSpec& pi);
    bool present() const { return mPresent; }
    const std::string& text() const { return mText; }
    // A descriptor reading the text from its start, or a negated errno.
    int openDescriptor(int flags) const;

  private:
    bool mPresent;
    std::string mText;
};
} // namespace orvelsim
