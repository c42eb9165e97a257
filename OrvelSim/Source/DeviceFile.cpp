/*
 * Resolves and matches node paths, makes up their status, and creates the descriptors that a
 * program holds for simulated files. A descriptor normally duplicates one memory file, published
 * through a process-wide atomic while a SharedFile lives. When descriptors are handed out
 * remotely, it is one end of a socket pair instead, and the DeviceFile keeps the other end until
 * its destructor closes it. The remote flag must therefore be set before files are opened.
 */
#include "DeviceFile.hpp"

#include "RealCalls.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvelsim
{
std::string resolveLink(const std::string& link, const std::string& target)
{
    std::string joined = target;
    if (target.empty() || target[0] != '/')
    {
        joined = link.substr(0, link.find_last_of('/') + 1) + target;
    }
    // From "/sys/class/gpio/gpio17", the target "../../devices/gpio17" yields
    // "/sys/devices/gpio17": each ".." drops one collected part, and at the root it drops nothing.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= joined.size())
    {
        const size_t slash = std::min(joined.find('/', at), joined.size());
        const std::string part = joined.substr(at, slash - at);
        if (part == "..")
        {
            if (!parts.empty())
            {
                parts.pop_back();
            }
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string resolved;
    for (const std::string& part : parts)
    {
        resolved += "/" + part;
    }
    return resolved.empty() ? "/" : resolved;
}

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
        // Six digits at most, so the value cannot overflow an int; a longer number fails at the
        // next pattern character or at the end.
        while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])) &&
               at - start < 6)
        {
            value = value * 10 + (path[at++] - '0');
        }
        // An empty number is no match, and the count test keeps the write below inside pNumbers.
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
std::atomic<bool> gRemote{false};
} // namespace

DeviceFile::~DeviceFile()
{
    if (mPeer >= 0)
    {
        real::close(mPeer);
    }
}

void DeviceFile::handOutRemotely(bool remote)
{
    gRemote.store(remote);
}

bool DeviceFile::handsOutRemotely()
{
    return gRemote.load(std::memory_order_relaxed);
}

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
    // Withdrawn before it is closed, so that a later open does not duplicate a number that may by
    // then belong to another file.
    shareFile(-1);
    if (mFd >= 0)
    {
        real::close(mFd);
    }
}

int DeviceFile::socketDescriptor(int flags)
{
    int ends[2];
    const int cloexec = (flags & O_CLOEXEC) != 0 ? SOCK_CLOEXEC : 0;
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | cloexec, 0, ends) != 0)
    {
        return -errno;
    }
    if ((flags & O_NONBLOCK) != 0)
    {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    // The kept end never passes to an executed program, whatever flags the program's end has; a
    // copy there would hold the pair open.
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    mPeer = ends[1];
    return ends[0];
}

int DeviceFile::createDescriptor(int flags)
{
    if (handsOutRemotely())
    {
        return socketDescriptor(flags);
    }
    const int shared = gSharedFile.load();
    // Without a shared file, each open gets a memory file of its own, named after the node.
    const int fd = shared >= 0 ? fcntl(shared, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0)
                               : memfd_create(mPath.c_str(), (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    return fd < 0 ? -errno : fd;
}
} // namespace orvelsim
