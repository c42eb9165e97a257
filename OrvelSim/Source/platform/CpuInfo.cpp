/*
 * Answers opens and stat calls on /proc/cpuinfo from one text fixed at construction: the
 * scenario's own, or one generated from its SoC and revision code. Whether the file exists is a
 * separate flag that open and status both test, so the two agree on ENOENT.
 */
#include "CpuInfo.hpp"

#include "TextFile.hpp"

#include <cerrno>
#include <cstdio>

namespace orvelsim
{
namespace
{
std::string generatedText(const PiDescription& pi)
{
    // One block per core as the ARM kernels print it, then the board lines.
    const int cores = pi.soc == Soc::Bcm2835 ? 1 : 4;
    std::string text;
    for (int core = 0; core < cores; ++core)
    {
        text += "processor\t: " + std::to_string(core) + "\n";
        text += "model name\t: ARMv7 Processor rev 3 (v7l)\n";
        text += "BogoMIPS\t: 108.00\n";
        text += "Features\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt\n";
        text += "CPU implementer\t: 0x41\n\n";
    }
    // The format pads to six digits, so revision 0xe prints as "00000e" while 0xa02082 fills the
    // field; a longer code keeps all its digits.
    char revision[64];
    snprintf(revision, sizeof revision, "Revision\t: %06x\n", pi.revision);
    text += "Hardware\t: BCM2835\n";
    text += revision;
    text += "Serial\t\t: 100000000e5a0c2f\n";
    text += std::string("Model\t\t: Simulated Raspberry Pi (") + socName(pi.soc) + ")\n";
    return text;
}

const char* const kCpuInfoPath = "/proc/cpuinfo";
} // namespace

CpuInfoFamily::CpuInfoFamily(const PiDescription& pi)
    : mPresent(pi.cpuinfoPresent), mText(pi.cpuinfoText ? *pi.cpuinfoText : generatedText(pi))
{
}

bool CpuInfoFamily::claims(const std::string& path) const
{
    // Only the exact path is claimed; no other entry of /proc is answered here.
    return path == kCpuInfoPath;
}

std::unique_ptr<DeviceFile> CpuInfoFamily::open(const std::string& path, int /*flags*/, int& error)
{
    if (!mPresent)
    {
        error = ENOENT;
        return nullptr;
    }
    return std::make_unique<TextFile>(path, mText);
}

std::optional<int> CpuInfoFamily::status(const std::string& path, struct stat& status)
{
    if (!mPresent)
    {
        return ENOENT;
    }
    status = nodeStatus(path, S_IFREG, 0444);
    return 0;
}
} // namespace orvelsim
