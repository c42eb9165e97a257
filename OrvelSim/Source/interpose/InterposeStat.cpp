// stat(), its variants and access() over the simulated Pi's files: its device nodes are
// character devices with the kernel's numbers and a Pi's permissions, its sysfs and
// device-tree files, directories and links look like them, so that a program that checks
// a node before it opens it (libgpiod checks that a chip is a character device whose
// numbers match its sysfs "dev"; Python's mmap checks the size of a regular file) finds
// the simulated Pi's. glibc's own entry points since 2.33 (stat, lstat, fstat, fstatat and
// their 64-bit names) and statx are covered; every other path and descriptor passes on
// to the system unchanged.
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "Interposing.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using orvelsim::programCalls;
using orvelsim::simulating;
using orvelsim::simulatingOn;

namespace
{
// The status of an absolute path when the simulated Pi answers it: 0 or the errno.
std::optional<int> pathStatus(const char* path, bool followLinks, struct stat& status)
{
    const std::optional<std::string> name = simulating() ? orvelsim::user::path(path) : std::nullopt;
    if (!name || name->empty() || (*name)[0] != '/')
    {
        return std::nullopt;
    }
    return programCalls().status(*name, followLinks, status);
}

// The status of a simulated descriptor that the simulated Pi answers for: 0.
std::optional<long> descriptorStatus(int fd, struct stat& status)
{
    if (simulatingOn(fd) && programCalls().status(fd, status))
    {
        return 0;
    }
    return std::nullopt;
}

// The status of what fstatat() and statx() name: a path, or with AT_EMPTY_PATH and an
// empty path the descriptor itself.
std::optional<int> atStatus(int dirfd, const char* path, int flags, struct stat& status)
{
    const std::optional<char> first = simulating() ? orvelsim::user::get<char>(path) : std::nullopt;
    if (first && *first == '\0' && (flags & AT_EMPTY_PATH) != 0)
    {
        const std::optional<long> answered = descriptorStatus(dirfd, status);
        return answered ? std::optional<int>(0) : std::nullopt;
    }
    return pathStatus(path, (flags & AT_SYMLINK_NOFOLLOW) == 0, status);
}

// The status handed to the program's buffer: 0, or -1 with EFAULT.
template <typename Status> int copyStatus(const struct stat& from, Status* pTo)
{
    Status to{};
    to.st_dev = from.st_dev;
    to.st_ino = from.st_ino;
    to.st_mode = from.st_mode;
    to.st_nlink = from.st_nlink;
    to.st_uid = from.st_uid;
    to.st_gid = from.st_gid;
    to.st_rdev = from.st_rdev;
    to.st_size = from.st_size;
    to.st_blksize = from.st_blksize;
    to.st_blocks = from.st_blocks;
    to.st_atim = from.st_atim;
    to.st_mtim = from.st_mtim;
    to.st_ctim = from.st_ctim;
    if (!orvelsim::user::put(pTo, to))
    {
        errno = EFAULT;
        return -1;
    }
    return 0;
}

// A path form's answer: -1 with errno, or 0 with the status copied out.
template <typename Status> int answerPath(int error, const struct stat& status, Status* pStatus)
{
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    return copyStatus(status, pStatus);
}

template <typename Status, typename PassOn>
int statPath(const char* path, bool followLinks, Status* pStatus, PassOn&& passOn)
{
    struct stat status;
    const std::optional<int> error = pathStatus(path, followLinks, status);
    return error ? answerPath(*error, status, pStatus) : passOn();
}

template <typename Status, typename PassOn>
int statDescriptor(int fd, Status* pStatus, PassOn&& passOn)
{
    struct stat status;
    return descriptorStatus(fd, status) ? copyStatus(status, pStatus) : passOn();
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
    return statPath(path, true, pStatus, [&] { return orvelsim::real::stat(path, pStatus); });
}

int stat64(const char* path, struct stat64* pStatus) __THROW
{
    return statPath(path, true, pStatus, [&] { return orvelsim::real::stat64(path, pStatus); });
}

int lstat(const char* path, struct stat* pStatus) __THROW
{
    return statPath(path, false, pStatus, [&] { return orvelsim::real::lstat(path, pStatus); });
}

int lstat64(const char* path, struct stat64* pStatus) __THROW
{
    return statPath(path, false, pStatus, [&] { return orvelsim::real::lstat64(path, pStatus); });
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
    struct statx answer = {};
    answer.stx_mask = STATX_BASIC_STATS;
    answer.stx_blksize = static_cast<uint32_t>(status.st_blksize);
    answer.stx_nlink = static_cast<uint32_t>(status.st_nlink);
    answer.stx_uid = status.st_uid;
    answer.stx_gid = status.st_gid;
    answer.stx_mode = static_cast<uint16_t>(status.st_mode);
    answer.stx_ino = status.st_ino;
    answer.stx_size = static_cast<uint64_t>(status.st_size);
    answer.stx_blocks = static_cast<uint64_t>(status.st_blocks);
    answer.stx_atime = timestampOf(status.st_atim);
    answer.stx_mtime = timestampOf(status.st_mtim);
    answer.stx_ctime = timestampOf(status.st_ctim);
    answer.stx_rdev_major = major(status.st_rdev);
    answer.stx_rdev_minor = minor(status.st_rdev);
    answer.stx_dev_major = major(status.st_dev);
    answer.stx_dev_minor = minor(status.st_dev);
    if (!orvelsim::user::put(pStatus, answer))
    {
        errno = EFAULT;
        return -1;
    }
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

// Extended attributes: the simulated Pi's nodes and sysfs files carry none (ls -l asks
// for "security.selinux", and takes a missing file as an error).
namespace
{
// For a simulated path: 0 when it exists (and has no attributes), else the errno.
std::optional<int> pathAttributes(const char* path, bool followLinks)
{
    struct stat ignored;
    return pathStatus(path, followLinks, ignored);
}

ssize_t noAttribute(int error, int missing)
{
    errno = error != 0 ? error : missing;
    return -1;
}
} // namespace

extern "C" {

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) __THROW
{
    static const auto next = reinterpret_cast<ssize_t (*)(const char*, const char*, void*, size_t)>(
        dlsym(RTLD_NEXT, "getxattr"));
    const std::optional<int> error = pathAttributes(path, true);
    return error ? noAttribute(*error, ENODATA) : next(path, name, value, size);
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) __THROW
{
    static const auto next = reinterpret_cast<ssize_t (*)(const char*, const char*, void*, size_t)>(
        dlsym(RTLD_NEXT, "lgetxattr"));
    const std::optional<int> error = pathAttributes(path, false);
    return error ? noAttribute(*error, ENODATA) : next(path, name, value, size);
}

ssize_t listxattr(const char* path, char* list, size_t size) __THROW
{
    static const auto next =
        reinterpret_cast<ssize_t (*)(const char*, char*, size_t)>(dlsym(RTLD_NEXT, "listxattr"));
    const std::optional<int> error = pathAttributes(path, true);
    return error ? (*error != 0 ? noAttribute(*error, 0) : 0) : next(path, list, size);
}

ssize_t llistxattr(const char* path, char* list, size_t size) __THROW
{
    static const auto next =
        reinterpret_cast<ssize_t (*)(const char*, char*, size_t)>(dlsym(RTLD_NEXT, "llistxattr"));
    const std::optional<int> error = pathAttributes(path, false);
    return error ? (*error != 0 ? noAttribute(*error, 0) : 0) : next(path, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) __THROW
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, const char*, void*, size_t)>(
        dlsym(RTLD_NEXT, "fgetxattr"));
    struct stat ignored;
    return descriptorStatus(fd, ignored) ? noAttribute(0, ENODATA) : next(fd, name, value, size);
}

ssize_t flistxattr(int fd, char* list, size_t size) __THROW
{
    static const auto next =
        reinterpret_cast<ssize_t (*)(int, char*, size_t)>(dlsym(RTLD_NEXT, "flistxattr"));
    struct stat ignored;
    return descriptorStatus(fd, ignored) ? 0 : next(fd, list, size);
}

} // extern "C"
