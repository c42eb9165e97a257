// A descriptor of a simulated device node, and a family of node names that the
// simulator answers for (whether or not the scenario has the node).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace orvelsim
{
// Node names with numbers in them ("/dev/i2c-1", "/dev/spidev0.1"): reads the decimal
// numbers of `path` where `pattern` has '#', and checks the rest character for character.
bool matchNodeName(const std::string& path, const char* pattern, int* pNumbers, int count);

// Where a mapping of a simulated node lands: a page of the simulator's own memory file.
struct MapTarget
{
    int backingFd = -1;
    off_t backingOffset = 0;
    bool trapStores = false; // the program's stores must be seen one by one
};

class DeviceFile
{
  public:
    explicit DeviceFile(std::string path) : mPath(std::move(path)) {}
    virtual ~DeviceFile() = default;
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    const std::string& path() const { return mPath; }

    // Each operation gives a non-negative result or a negated errno, as the kernel does.
    virtual long ioctl(unsigned long /*request*/, void* /*argument*/) { return -25; } // ENOTTY
    virtual long read(void* /*buffer*/, size_t /*count*/) { return -22; }             // EINVAL
    virtual long write(const void* /*buffer*/, size_t /*count*/) { return -22; }
    // The page that a mapping of `length` bytes at file offset `offset` shows.
    virtual long mapTarget(uint64_t /*offset*/, size_t /*length*/, MapTarget& /*target*/)
    {
        return -19; // ENODEV: the node cannot be mapped
    }

  private:
    std::string mPath;
};

class DeviceFamily
{
  public:
    virtual ~DeviceFamily() = default;
    // True for every path of the family's naming scheme: while a simulation runs, such a
    // path never reaches the real system.
    virtual bool claims(const std::string& path) const = 0;
    // Opens a claimed path; a null result with `error` set (ENOENT when the scenario has
    // no such node).
    virtual std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) = 0;
};
} // namespace orvelsim
