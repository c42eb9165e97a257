#include "DeviceFile.hpp"

#include "RealCalls.hpp"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

namespace orvelsim
{
bool matchNodeName(const std::string& path, const char* pattern, int* pNumbers, int count)
{
    size_t at = 0;
    int found = 0;
    for (const char* p = pattern; *p != '\0'; ++p)
    {
        if (*p != '#')
        {
            if (at >= path.size() || path[at++] != *p)
            {
                return false;
            }
            continue;
        }
        const size_t start = at;
        long value = 0;
        while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])) &&
               at - start < 6)
        {
            value = value * 10 + (path[at++] - '0');
        }
        if (at == start || found == count)
        {
            return false;
        }
        pNumbers[found++] = static_cast<int>(value);
    }
    return at == path.size() && found == count;
}

struct stat nodeStatus(const std::string& path, mode_t type, mode_t permissions, dev_t rdev,
                       off_t size)
{
    struct stat status;
    std::memset(&status, 0, sizeof status);
    status.st_mode = type | permissions;
    status.st_nlink = type == S_IFDIR ? 2 : 1;
    status.st_uid = 0;
    status.st_gid = type == S_IFCHR ? getegid() : 0;
    status.st_rdev = rdev;
    status.st_size = size;
    status.st_blksize = 4096;
    // Inode numbers that tell the files apart, as a program comparing them expects.
    status.st_ino = static_cast<ino_t>(std::hash<std::string>{}(path) | 1u);
    return status;
}

namespace
{
std::atomic<int> gSharedFile{-1};
} // namespace

void DeviceFile::shareFile(int fd)
{
    gSharedFile.store(fd);
}

DeviceFile::SharedFile::SharedFile() : mFd(memfd_create("orvelsim-device", MFD_CLOEXEC))
{
    shareFile(mFd);
}

DeviceFile::SharedFile::~SharedFile()
{
    shareFile(-1);
    if (mFd >= 0)
    {
        real::close(mFd);
    }
}

int DeviceFile::createDescriptor(int flags)
{
    const int shared = gSharedFile.load();
    const int fd = shared >= 0 ? fcntl(shared, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0)
                               : memfd_create(mPath.c_str(), (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    return fd < 0 ? -errno : fd;
}
} // namespace orvelsim
