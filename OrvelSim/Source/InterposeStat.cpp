// stat(), its variants and access() over the simulated files whose status the simulator
// answers (the GPIO character devices and their sysfs "dev" attributes, /dev/gpiomem0, the
// device tree), so that a program that checks a node before it opens it (libgpiod checks
// that a chip is a character device whose numbers match its sysfs "dev") finds the
// simulated Pi's. glibc's own entry points since 2.33 (stat, lstat, fstat, fstatat and
// their 64-bit names) and statx are covered; every other path and descriptor passes on
// to the system unchanged.
#include "Interposing.hpp"
#include "RealCalls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using orvelsim::onDescriptor;
using orvelsim::simulating;
using orvelsim::Simulation;
using orvelsim::Simulator;

namespace
{
// The status of an absolute path when the simulator answers it: 0 or the errno.
std::optional<int> pathStatus(const char* path, struct stat& status)
{
    if (!simulating() || path == nullptr || path[0] != '/')
    {
        return std::nullopt;
    }
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    return simulation != nullptr ? simulation->status(path, status) : std::nullopt;
}

// The status of a simulated descriptor that the simulator answers for: 0.
std::optional<long> descriptorStatus(int fd, struct stat& status)
{
    std::optional<long> answered;
    onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
        if (simulation.status(fd, status))
        {
            answered = 0;
        }
        return orvelsim::DeviceFile::Answer();
    });
    return answered;
}

// The status of what fstatat() and statx() name: a path, or with AT_EMPTY_PATH and an
// empty path the descriptor itself.
std::optional<int> atStatus(int dirfd, const char* path, int flags, struct stat& status)
{
    if (path != nullptr && path[0] == '\0' && (flags & AT_EMPTY_PATH) != 0)
    {
        const std::optional<long> answered = descriptorStatus(dirfd, status);
        return answered ? std::optional<int>(0) : std::nullopt;
    }
    return pathStatus(path, status);
}

template <typename Status> void copyStatus(const struct stat& from, Status* pTo)
{
    *pTo = Status{};
    pTo->st_dev = from.st_dev;
    pTo->st_ino = from.st_ino;
    pTo->st_mode = from.st_mode;
    pTo->st_nlink = from.st_nlink;
    pTo->st_uid = from.st_uid;
    pTo->st_gid = from.st_gid;
    pTo->st_rdev = from.st_rdev;
    pTo->st_size = from.st_size;
    pTo->st_blksize = from.st_blksize;
    pTo->st_blocks = from.st_blocks;
    pTo->st_atim = from.st_atim;
    pTo->st_mtim = from.st_mtim;
    pTo->st_ctim = from.st_ctim;
}

// A path form's answer: -1 with errno, or 0 with the status copied out.
template <typename Status> int answerPath(int error, const struct stat& status, Status* pStatus)
{
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    copyStatus(status, pStatus);
    return 0;
}

template <typename Status, typename PassOn>
int statPath(const char* path, Status* pStatus, PassOn&& passOn)
{
    struct stat status;
    const std::optional<int> error = pathStatus(path, status);
    return error ? answerPath(*error, status, pStatus) : passOn();
}

template <typename Status, typename PassOn>
int statDescriptor(int fd, Status* pStatus, PassOn&& passOn)
{
    struct stat status;
    if (descriptorStatus(fd, status))
    {
        copyStatus(status, pStatus);
        return 0;
    }
    return passOn();
}

template <typename Status, typename PassOn>
int statAt(int dirfd, const char* path, Status* pStatus, int flags, PassOn&& passOn)
{
    struct stat status;
    const std::optional<int> error = atStatus(dirfd, path, flags, status);
    return error ? answerPath(*error, status, pStatus) : passOn();
}

// access() on a file the simulator answers for: the permission bits for the caller's
// user and group (the effective ones with `effective`), root passing every check but
// execution of a file nobody may execute.
int accessAnswer(const struct stat& status, int mode, bool effective)
{
    if (mode == F_OK)
    {
        return 0;
    }
    const uid_t uid = effective ? geteuid() : getuid();
    const gid_t gid = effective ? getegid() : getgid();
    mode_t allowed;
    if (uid == 0)
    {
        allowed = R_OK | W_OK | ((status.st_mode & 0111) != 0 ? X_OK : 0);
    }
    else
    {
        const int shift = status.st_uid == uid ? 6 : status.st_gid == gid ? 3 : 0;
        allowed = (status.st_mode >> shift) & 7;
    }
    if ((mode & ~allowed & (R_OK | W_OK | X_OK)) != 0)
    {
        errno = EACCES;
        return -1;
    }
    return 0;
}

template <typename PassOn>
int accessPath(int dirfd, const char* path, int mode, int flags, PassOn&& passOn)
{
    struct stat status;
    const std::optional<int> error = atStatus(dirfd, path, flags, status);
    if (!error)
    {
        return passOn();
    }
    if (*error != 0)
    {
        errno = *error;
        return -1;
    }
    return accessAnswer(status, mode, (flags & AT_EACCESS) != 0);
}

struct statx_timestamp timestampOf(const struct timespec& time)
{
    struct statx_timestamp stamp = {};
    stamp.tv_sec = time.tv_sec;
    stamp.tv_nsec = static_cast<uint32_t>(time.tv_nsec);
    return stamp;
}
} // namespace

extern "C" {

int stat(const char* path, struct stat* pStatus) __THROW
{
    return statPath(path, pStatus, [&] { return orvelsim::real::stat(path, pStatus); });
}

int stat64(const char* path, struct stat64* pStatus) __THROW
{
    return statPath(path, pStatus, [&] { return orvelsim::real::stat64(path, pStatus); });
}

// The simulated files are no links: lstat() answers as stat() does.
int lstat(const char* path, struct stat* pStatus) __THROW
{
    return statPath(path, pStatus, [&] { return orvelsim::real::lstat(path, pStatus); });
}

int lstat64(const char* path, struct stat64* pStatus) __THROW
{
    return statPath(path, pStatus, [&] { return orvelsim::real::lstat64(path, pStatus); });
}

int fstat(int fd, struct stat* pStatus) __THROW
{
    return statDescriptor(fd, pStatus, [&] { return orvelsim::real::fstat(fd, pStatus); });
}

int fstat64(int fd, struct stat64* pStatus) __THROW
{
    return statDescriptor(fd, pStatus, [&] { return orvelsim::real::fstat64(fd, pStatus); });
}

int fstatat(int dirfd, const char* path, struct stat* pStatus, int flags) __THROW
{
    return statAt(dirfd, path, pStatus, flags,
                  [&] { return orvelsim::real::fstatat(dirfd, path, pStatus, flags); });
}

int fstatat64(int dirfd, const char* path, struct stat64* pStatus, int flags) __THROW
{
    return statAt(dirfd, path, pStatus, flags,
                  [&] { return orvelsim::real::fstatat64(dirfd, path, pStatus, flags); });
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* pStatus) __THROW
{
    struct stat status;
    const std::optional<int> error = atStatus(dirfd, path, flags, status);
    if (!error)
    {
        return orvelsim::real::statx(dirfd, path, flags, mask, pStatus);
    }
    if (*error != 0)
    {
        errno = *error;
        return -1;
    }
    *pStatus = {};
    pStatus->stx_mask = STATX_BASIC_STATS;
    pStatus->stx_blksize = static_cast<uint32_t>(status.st_blksize);
    pStatus->stx_nlink = static_cast<uint32_t>(status.st_nlink);
    pStatus->stx_uid = status.st_uid;
    pStatus->stx_gid = status.st_gid;
    pStatus->stx_mode = static_cast<uint16_t>(status.st_mode);
    pStatus->stx_ino = status.st_ino;
    pStatus->stx_size = static_cast<uint64_t>(status.st_size);
    pStatus->stx_blocks = static_cast<uint64_t>(status.st_blocks);
    pStatus->stx_atime = timestampOf(status.st_atim);
    pStatus->stx_mtime = timestampOf(status.st_mtim);
    pStatus->stx_ctime = timestampOf(status.st_ctim);
    pStatus->stx_rdev_major = major(status.st_rdev);
    pStatus->stx_rdev_minor = minor(status.st_rdev);
    pStatus->stx_dev_major = major(status.st_dev);
    pStatus->stx_dev_minor = minor(status.st_dev);
    return 0;
}

int access(const char* path, int mode) __THROW
{
    return accessPath(AT_FDCWD, path, mode, 0, [&] { return orvelsim::real::access(path, mode); });
}

int faccessat(int dirfd, const char* path, int mode, int flags) __THROW
{
    return accessPath(dirfd, path, mode, flags,
                      [&] { return orvelsim::real::faccessat(dirfd, path, mode, flags); });
}

} // extern "C"
