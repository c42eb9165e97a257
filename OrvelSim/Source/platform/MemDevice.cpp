/*
 * Lets a program map the simulated register memory through /dev/mem or the Pi's GPIO node. The
 * family decides whether a path exists and with which errno it opens, and the file it creates
 * turns a mapping request into a descriptor and offset of the layout's memory. Both nodes share
 * one GpioRegisters, so a store made through one is seen through the other.
 */
#include "MemDevice.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/sysmacros.h>

namespace orvelsim
{
namespace
{
const char* const kMemPath = "/dev/mem";
const char* const kGpiomemPrefix = "/dev/gpiomem";
// /dev/mem is the memory driver's minor 1, crw-r----- root:kmem. The GPIO nodes are
// character devices whose major the kernel allocates (one is picked for each), minor 0,
// crw-rw---- root:gpio.
constexpr unsigned kMemMajor = 1;
constexpr unsigned kGpiomemMajor = 239;  // /dev/gpiomem, BCM2835 to BCM2711
constexpr unsigned kGpiomem0Major = 238; // /dev/gpiomem0, RP1

// A path other than the two names compared here gets the gpiomem0 numbers, so callers check first
// that the node exists.
struct stat memStatus(const std::string& path)
{
    if (path == kMemPath)
    {
        return nodeStatus(path, S_IFCHR, 0640, makedev(kMemMajor, 1));
    }
    const unsigned major = path == kGpiomemPrefix ? kGpiomemMajor : kGpiomem0Major;
    return nodeStatus(path, S_IFCHR, 0660, makedev(major, 0));
}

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
        // The GPIO node drops the offset, while /dev/mem takes it as a physical address.
        const long result = mGpioOnly ? layout.mapGpiomem(length, region)
                                      : layout.mapPhysical(offset, length, region);
        if (result != 0)
        {
            return result;
        }
        target.backingFd = layout.memory().fd();
        target.backingOffset = region.offset;
        // Stores to GPIO registers are noticed in one of two ways: trapped where StoreTrap is
        // supported, otherwise through the applier requested on the next line.
        target.trapStores = region.gpio && StoreTrap::supported();
        mRegisters.startApplier(region.gpio && !target.trapStores);
        return 0;
    }

    bool status(struct stat& status) const override
    {
        status = memStatus(path());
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

// ENOENT as the configured errno removes the node from stat and from the listing too. Another
// errno, such as EACCES, leaves it visible and makes just the open fail.
bool MemFamily::hasNode(const std::string& path) const
{
    if (path == kMemPath)
    {
        return mMemOpenErrno != ENOENT;
    }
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
    if (!hasNode(path))
    {
        return ENOENT;
    }
    status = memStatus(path);
    return 0;
}

void MemFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    for (const std::string& node : {std::string(kMemPath), std::string(mRegisters.layout().gpiomemNode())})
    {
        if (hasNode(node))
        {
            // Entries are relative to /dev, so "/dev/gpiomem0" is listed as "gpiomem0".
            entries.push_back({node.substr(std::strlen("/dev/")), DT_CHR});
        }
    }
}
} // namespace orvelsim
