#include "MemDevice.hpp"

#include <cerrno>
#include <dirent.h>
#include <sys/sysmacros.h>

namespace orvelsim
{
namespace
{
const char* const kMemPath = "/dev/mem";
const char* const kGpiomemPrefix = "/dev/gpiomem";
// The status the simulator gives: RP1's GPIO node, a character device whose major the
// kernel allocates (one is picked), minor 0.
const char* const kGpiomem0Path = "/dev/gpiomem0";
constexpr unsigned kGpiomemMajor = 238;

class MemFile : public DeviceFile
{
  public:
    MemFile(const std::string& path, GpioRegisters& registers, bool gpioOnly)
        : DeviceFile(path), mRegisters(registers), mGpioOnly(gpioOnly)
    {
    }

    long mapTarget(uint64_t offset, size_t length, MapTarget& target) override
    {
        const GpioLayout& layout = mRegisters.layout();
        MappedRegion region;
        const long result = mGpioOnly ? layout.mapGpiomem(length, region)
                                      : layout.mapPhysical(offset, length, region);
        if (result != 0)
        {
            return result;
        }
        target.backingFd = layout.memory().fd();
        target.backingOffset = region.offset;
        target.trapStores = region.gpio && StoreTrap::supported();
        mRegisters.startApplier(region.gpio && !target.trapStores);
        return 0;
    }

    bool status(struct stat& status) const override
    {
        if (path() != kGpiomem0Path)
        {
            return false;
        }
        status = nodeStatus(path(), S_IFCHR, 0660, makedev(kGpiomemMajor, 0));
        return true;
    }

  private:
    GpioRegisters& mRegisters;
    bool mGpioOnly;
};
} // namespace

MemFamily::MemFamily(GpioRegisters& registers, int memOpenErrno, int gpiomemOpenErrno)
    : mRegisters(registers), mMemOpenErrno(memOpenErrno), mGpiomemOpenErrno(gpiomemOpenErrno)
{
}

bool MemFamily::claims(const std::string& path) const
{
    // Every GPIO node of any Pi, so that none of the host's leaks through.
    int number = 0;
    return path == kMemPath || path == kGpiomemPrefix ||
           matchNodeName(path, "/dev/gpiomem#", &number, 1);
}

bool MemFamily::hasGpiomem(const std::string& path) const
{
    return path == mRegisters.layout().gpiomemNode() && mGpiomemOpenErrno != ENOENT;
}

std::unique_ptr<DeviceFile> MemFamily::open(const std::string& path, int /*flags*/, int& error)
{
    const bool gpioOnly = path != kMemPath;
    if (gpioOnly && path != mRegisters.layout().gpiomemNode())
    {
        error = ENOENT; // the GPIO node of another Pi
        return nullptr;
    }
    error = gpioOnly ? mGpiomemOpenErrno : mMemOpenErrno;
    if (error != 0)
    {
        return nullptr;
    }
    return std::make_unique<MemFile>(path, mRegisters, gpioOnly);
}

std::optional<int> MemFamily::status(const std::string& path, struct stat& status)
{
    if (path != kGpiomem0Path)
    {
        return std::nullopt;
    }
    if (!hasGpiomem(path))
    {
        return ENOENT;
    }
    status = nodeStatus(path, S_IFCHR, 0660, makedev(kGpiomemMajor, 0));
    return 0;
}

void MemFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    if (hasGpiomem(kGpiomem0Path))
    {
        entries.push_back({"gpiomem0", DT_CHR});
    }
}
} // namespace orvelsim
