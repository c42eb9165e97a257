/*
 * Turns an open of either memory node into a MemFile, and each mapping request on that file into a
 * window of the register pages' backing file. MemFamily picks the node's configured errno or
 * builds the file; mapTarget then resolves a page, fills in the target and settles how stores to
 * that page get noticed.
 */
#include "MemDevice.hpp"

#include <cerrno>

namespace orvelsim
{
namespace
{
const char* const kMemPath = "/dev/mem";
const char* const kGpiomemPath = "/dev/gpiomem";

class MemFile : public DeviceFile
{
  public:
    MemFile(const std::string& path, GpioRegisters& registers, bool gpioOnly)
        : DeviceFile(path), mRegisters(registers), mGpioOnly(gpioOnly)
    {
    }

    long mapTarget(uint64_t offset, size_t length, MapTarget& target) override
    {
        if (length == 0 || length > GpioRegisters::kPageSize || !mRegisters.hasBlocks())
        {
            return -EINVAL;
        }
        // The GPIO-only node never looks at `offset`; the other node resolves it and may find no
        // page.
        std::optional<size_t> page = mGpioOnly ? std::optional<size_t>(mRegisters.gpioPage())
                                               : mRegisters.pageOfPhysical(offset);
        if (!page)
        {
            return -EINVAL; // physical memory the simulated Pi does not have registers at
        }
        target.backingFd = mRegisters.backingFd();
        target.backingOffset = static_cast<off_t>(*page * GpioRegisters::kPageSize);
        const bool gpio = *page == mRegisters.gpioPage();
        target.trapStores = gpio && StoreTrap::supported();
        // Exactly one mechanism watches a mapped GPIO page: trapped stores where the platform
        // supports them, otherwise the applier, which gets true only in that case.
        mRegisters.startApplier(gpio && !target.trapStores);
        return 0;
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
    return path == kMemPath || path == kGpiomemPath;
}

std::unique_ptr<DeviceFile> MemFamily::open(const std::string& path, int /*flags*/, int& error)
{
    bool gpioOnly = path == kGpiomemPath;
    error = gpioOnly ? mGpiomemOpenErrno : mMemOpenErrno;
    if (error != 0)
    {
        return nullptr;
    }
    return std::make_unique<MemFile>(path, mRegisters, gpioOnly);
}
} // namespace orvelsim
