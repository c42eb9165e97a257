#include "RealCalls.hpp"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace orvelsim::real
{
namespace
{
// Looks the symbol up once, after this library in the lookup order (libc, or the
// sanitizer runtime's own forwarders), and keeps it.
template <typename Function> Function next(const char* name, std::atomic<Function>& slot)
{
    // Threads that meet an empty slot together may each call dlsym(). They find the same address,
    // so it does not matter whose store comes last, and no lock is needed.
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT starts the search behind the object that contains this call. The default
        // search could find the simulator's own entry point, which would then call itself without
        // end.
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        if (function == nullptr)
        {
            std::abort(); // the C library itself lacks the entry point: nothing can work
        }
        slot.store(function, std::memory_order_release);
    }
    return function;
}

// Declares `slot` and `function` in the calling block, so it is used once per wrapper and as a
// statement of its own. The slot starts as a constant null, which needs no run-time initialisation
// even when a wrapper is called very early. Commas inside the parentheses of a function type do
// not split the macro argument.
#define ORVELSIM_NEXT(type, name)                                                                  \
    static std::atomic<type> slot{nullptr};                                                        \
    auto function = next<type>(name, slot)
} // namespace

int open(const char* path, int flags, mode_t mode)
{
    // The type is variadic like libc's declaration, so the call follows the variadic convention.
    // `mode` is passed even when nothing is created; open() ignores it then.
    ORVELSIM_NEXT(int (*)(const char*, int, ...), "open");
    return function(path, flags, mode);
}

int open64(const char* path, int flags, mode_t mode)
{
    // Looked up apart from "open", so that a program's call reaches the same symbol it would have
    // reached without the simulator.
    ORVELSIM_NEXT(int (*)(const char*, int, ...), "open64");
    return function(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, mode_t mode)
{
    // `dirfd` matters only for a relative path; an absolute one ignores it.
    ORVELSIM_NEXT(int (*)(int, const char*, int, ...), "openat");
    return function(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, mode_t mode)
{
    ORVELSIM_NEXT(int (*)(int, const char*, int, ...), "openat64");
    return function(dirfd, path, flags, mode);
}

int open2(const char* path, int flags)
{
    // The form that _FORTIFY_SOURCE builds call when open() is given no mode. It has no mode
    // parameter, and glibc ends the program if the flags would need one, so that check stays
    // libc's.
    ORVELSIM_NEXT(int (*)(const char*, int), "__open_2");
    return function(path, flags);
}

int open64_2(const char* path, int flags)
{
    ORVELSIM_NEXT(int (*)(const char*, int), "__open64_2");
    return function(path, flags);
}

int openat2(int dirfd, const char* path, int flags)
{
    // In spite of the wrapper's name, this is glibc's checked openat() without a mode, not the
    // Linux system call openat2().
    ORVELSIM_NEXT(int (*)(int, const char*, int), "__openat_2");
    return function(dirfd, path, flags);
}

int openat64_2(int dirfd, const char* path, int flags)
{
    ORVELSIM_NEXT(int (*)(int, const char*, int), "__openat64_2");
    return function(dirfd, path, flags);
}

FILE* fopen(const char* path, const char* mode)
{
    ORVELSIM_NEXT(FILE * (*)(const char*, const char*), "fopen");
    return function(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    ORVELSIM_NEXT(FILE * (*)(const char*, const char*), "fopen64");
    return function(path, mode);
}

int close(int fd)
{
    // Closes the descriptor without passing through an interposed close().
    ORVELSIM_NEXT(int (*)(int), "close");
    return function(fd);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    ORVELSIM_NEXT(ssize_t(*)(int, void*, size_t), "read");
    return function(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    ORVELSIM_NEXT(ssize_t(*)(int, const void*, size_t), "write");
    return function(fd, buffer, count);
}

off_t lseek(int fd, off_t offset, int whence)
{
    ORVELSIM_NEXT(off_t(*)(int, off_t, int), "lseek");
    return function(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence)
{
    // off64_t has 64 bits even where off_t has 32, so the pointer type has to match the symbol: a
    // mix-up would misplace the arguments after the offset.
    ORVELSIM_NEXT(off64_t(*)(int, off64_t, int), "lseek64");
    return function(fd, offset, whence);
}

int ioctl(int fd, unsigned long request, void* argument)
{
    // `argument` is handed over as the single variadic argument; whether it is a pointer or a
    // plain integer depends on the request.
    ORVELSIM_NEXT(int (*)(int, unsigned long, ...), "ioctl");
    return function(fd, request, argument);
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset)
{
    // Failure is MAP_FAILED, not null, and is returned as it is.
    ORVELSIM_NEXT(void* (*)(void*, size_t, int, int, int, off_t), "mmap");
    return function(address, length, prot, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int prot, int flags, int fd, off64_t offset)
{
    ORVELSIM_NEXT(void* (*)(void*, size_t, int, int, int, off64_t), "mmap64");
    return function(address, length, prot, flags, fd, offset);
}

int munmap(void* address, size_t length)
{
    ORVELSIM_NEXT(int (*)(void*, size_t), "munmap");
    return function(address, length);
}

int clock_gettime(clockid_t clock, struct timespec* pTime) noexcept
{
    // noexcept is part of the function type since C++17. Keeping it in the pointer tells the
    // compiler that the call cannot throw out of this noexcept wrapper.
    ORVELSIM_NEXT(int (*)(clockid_t, struct timespec*) noexcept, "clock_gettime");
    return function(clock, pTime);
}

int nanosleep(const struct timespec* pRequest, struct timespec* pRemain)
{
    // Reports an interrupted sleep as -1 with errno set to EINTR, and the time left in *pRemain if
    // that is not null.
    ORVELSIM_NEXT(int (*)(const struct timespec*, struct timespec*), "nanosleep");
    return function(pRequest, pRemain);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* pRequest,
                    struct timespec* pRemain)
{
    // Unlike nanosleep(), this returns the error number itself, so callers must test for non-zero
    // and not for -1.
    ORVELSIM_NEXT(int (*)(clockid_t, int, const struct timespec*, struct timespec*),
                  "clock_nanosleep");
    return function(clock, flags, pRequest, pRemain);
}

int usleep(useconds_t microseconds)
{
    ORVELSIM_NEXT(int (*)(useconds_t), "usleep");
    return function(microseconds);
}
int sigaction(int signal, const struct sigaction* pAction, struct sigaction* pOld)
{
    // `struct` is required in these types, because the function of the same name hides the plain
    // type name.
    ORVELSIM_NEXT(int (*)(int, const struct sigaction*, struct sigaction*), "sigaction");
    return function(signal, pAction, pOld);
}

sighandler_t signal(int number, sighandler_t handler)
{
    // Returns the previous handler, or SIG_ERR on failure.
    ORVELSIM_NEXT(sighandler_t(*)(int, sighandler_t), "signal");
    return function(number, handler);
}

int mprotect(void* address, size_t length, int prot)
{
    ORVELSIM_NEXT(int (*)(void*, size_t, int), "mprotect");
    return function(address, length, prot);
}

int socket(int domain, int type, int protocol)
{
    ORVELSIM_NEXT(int (*)(int, int, int), "socket");
    return function(domain, type, protocol);
}

int bind(int fd, const sockaddr* address, socklen_t length)
{
    ORVELSIM_NEXT(int (*)(int, const sockaddr*, socklen_t), "bind");
    return function(fd, address, length);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    ORVELSIM_NEXT(int (*)(int, int, int, const void*, socklen_t), "setsockopt");
    return function(fd, level, name, value, length);
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* length)
{
    // `length` works both ways: the caller sets it to the size of `value`, and the call replaces
    // it with the size of the option.
    ORVELSIM_NEXT(int (*)(int, int, int, void*, socklen_t*), "getsockopt");
    return function(fd, level, name, value, length);
}

ssize_t send(int fd, const void* buffer, size_t count, int flags)
{
    ORVELSIM_NEXT(ssize_t(*)(int, const void*, size_t, int), "send");
    return function(fd, buffer, count, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t count, int flags, const sockaddr* address,
               socklen_t length)
{
    // A null `address` with length 0 suits a connected socket and makes this the same as send().
    ORVELSIM_NEXT(ssize_t(*)(int, const void*, size_t, int, const sockaddr*, socklen_t), "sendto");
    return function(fd, buffer, count, flags, address, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    ORVELSIM_NEXT(ssize_t(*)(int, const msghdr*, int), "sendmsg");
    return function(fd, message, flags);
}

ssize_t recv(int fd, void* buffer, size_t count, int flags)
{
    ORVELSIM_NEXT(ssize_t(*)(int, void*, size_t, int), "recv");
    return function(fd, buffer, count, flags);
}

ssize_t recvfrom(int fd, void* buffer, size_t count, int flags, sockaddr* address,
                 socklen_t* length)
{
    // `address` may be null when the sender is of no interest. Otherwise *length must hold the
    // buffer's size beforehand and receives the address's real size.
    ORVELSIM_NEXT(ssize_t(*)(int, void*, size_t, int, sockaddr*, socklen_t*), "recvfrom");
    return function(fd, buffer, count, flags, address, length);
}

ssize_t recvmsg(int fd, msghdr* message, int flags)
{
    ORVELSIM_NEXT(ssize_t(*)(int, msghdr*, int), "recvmsg");
    return function(fd, message, flags);
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    // The interposed poll() ends here with either the program's own array or its translated copy,
    // and with a time-out of 0 when the answer is already known.
    ORVELSIM_NEXT(int (*)(struct pollfd*, nfds_t, int), "poll");
    return function(fds, count, timeout);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout, const sigset_t* pMask)
{
    // A null `pTimeout` waits without limit, so "do not block" has to be a pointer to a zero
    // timespec.
    ORVELSIM_NEXT(int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*),
                  "ppoll");
    return function(fds, count, pTimeout, pMask);
}

int poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t fdsLength)
{
    // Reached from the interposed form when the array is too small for `count`: 16 bytes hold 2
    // entries of 8, so a count of 3 comes here and libc's check ends the program.
    ORVELSIM_NEXT(int (*)(struct pollfd*, nfds_t, int, size_t), "__poll_chk");
    return function(fds, count, timeout, fdsLength);
}

int ppoll_chk(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout,
              const sigset_t* pMask, size_t fdsLength)
{
    ORVELSIM_NEXT(int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*, size_t),
                  "__ppoll_chk");
    return function(fds, count, pTimeout, pMask, fdsLength);
}

DIR* opendir(const char* path)
{
    ORVELSIM_NEXT(DIR * (*)(const char*), "opendir");
    return function(path);
}

DIR* fdopendir(int fd)
{
    // On success the descriptor belongs to the returned stream, and closedir() closes it.
    ORVELSIM_NEXT(DIR * (*)(int), "fdopendir");
    return function(fd);
}

int closedir(DIR* directory)
{
    // This wrapper and the ones below that take a DIR need a pointer made by libc. A simulated
    // stream has another layout behind the same pointer type, so callers sort those out with
    // simulated() first.
    ORVELSIM_NEXT(int (*)(DIR*), "closedir");
    return function(directory);
}

struct dirent* readdir(DIR* directory)
{
    // Null means both the end and an error; only errno, cleared by the caller beforehand, tells
    // them apart.
    ORVELSIM_NEXT(struct dirent * (*)(DIR*), "readdir");
    return function(directory);
}

struct dirent64* readdir64(DIR* directory)
{
    ORVELSIM_NEXT(struct dirent64 * (*)(DIR*), "readdir64");
    return function(directory);
}

int readdir_r(DIR* directory, struct dirent* pEntry, struct dirent** ppResult)
{
    // Returns an error number directly; the end of the directory is 0 with *ppResult set to null.
    ORVELSIM_NEXT(int (*)(DIR*, struct dirent*, struct dirent**), "readdir_r");
    return function(directory, pEntry, ppResult);
}

int readdir64_r(DIR* directory, struct dirent64* pEntry, struct dirent64** ppResult)
{
    ORVELSIM_NEXT(int (*)(DIR*, struct dirent64*, struct dirent64**), "readdir64_r");
    return function(directory, pEntry, ppResult);
}

void rewinddir(DIR* directory)
{
    ORVELSIM_NEXT(void (*)(DIR*), "rewinddir");
    function(directory);
}

long telldir(DIR* directory)
{
    ORVELSIM_NEXT(long (*)(DIR*), "telldir");
    return function(directory);
}

void seekdir(DIR* directory, long position)
{
    // `position` must come from telldir() on the same stream, as libc's values are opaque and need
    // not be entry counts.
    ORVELSIM_NEXT(void (*)(DIR*, long), "seekdir");
    function(directory, position);
}

int dirfd(DIR* directory)
{
    ORVELSIM_NEXT(int (*)(DIR*), "dirfd");
    return function(directory);
}

int scandir(const char* path, struct dirent*** pList, DirentFilter filter, DirentCompare compare)
{
    ORVELSIM_NEXT(int (*)(const char*, struct dirent***, DirentFilter, DirentCompare), "scandir");
    return function(path, pList, filter, compare);
}

int scandir64(const char* path, struct dirent64*** pList, Dirent64Filter filter,
              Dirent64Compare compare)
{
    ORVELSIM_NEXT(int (*)(const char*, struct dirent64***, Dirent64Filter, Dirent64Compare),
                  "scandir64");
    return function(path, pList, filter, compare);
}

int scandirat(int dirfd, const char* path, struct dirent*** pList, DirentFilter filter,
              DirentCompare compare)
{
    ORVELSIM_NEXT(int (*)(int, const char*, struct dirent***, DirentFilter, DirentCompare),
                  "scandirat");
    return function(dirfd, path, pList, filter, compare);
}

int scandirat64(int dirfd, const char* path, struct dirent64*** pList, Dirent64Filter filter,
                Dirent64Compare compare)
{
    ORVELSIM_NEXT(int (*)(int, const char*, struct dirent64***, Dirent64Filter, Dirent64Compare),
                  "scandirat64");
    return function(dirfd, path, pList, filter, compare);
}

int stat(const char* path, struct stat* pStatus)
{
    ORVELSIM_NEXT(int (*)(const char*, struct stat*), "stat");
    return function(path, pStatus);
}

int stat64(const char* path, struct stat64* pStatus)
{
    ORVELSIM_NEXT(int (*)(const char*, struct stat64*), "stat64");
    return function(path, pStatus);
}

int lstat(const char* path, struct stat* pStatus)
{
    ORVELSIM_NEXT(int (*)(const char*, struct stat*), "lstat");
    return function(path, pStatus);
}

int lstat64(const char* path, struct stat64* pStatus)
{
    ORVELSIM_NEXT(int (*)(const char*, struct stat64*), "lstat64");
    return function(path, pStatus);
}

int fstat(int fd, struct stat* pStatus)
{
    ORVELSIM_NEXT(int (*)(int, struct stat*), "fstat");
    return function(fd, pStatus);
}

int fstat64(int fd, struct stat64* pStatus)
{
    ORVELSIM_NEXT(int (*)(int, struct stat64*), "fstat64");
    return function(fd, pStatus);
}

int fstatat(int dirfd, const char* path, struct stat* pStatus, int flags)
{
    ORVELSIM_NEXT(int (*)(int, const char*, struct stat*, int), "fstatat");
    return function(dirfd, path, pStatus, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* pStatus, int flags)
{
    ORVELSIM_NEXT(int (*)(int, const char*, struct stat64*, int), "fstatat64");
    return function(dirfd, path, pStatus, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* pStatus)
{
    ORVELSIM_NEXT(int (*)(int, const char*, int, unsigned int, struct statx*), "statx");
    return function(dirfd, path, flags, mask, pStatus);
}

int access(const char* path, int mode)
{
    ORVELSIM_NEXT(int (*)(const char*, int), "access");
    return function(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags)
{
    ORVELSIM_NEXT(int (*)(int, const char*, int, int), "faccessat");
    return function(dirfd, path, mode, flags);
}

int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttributes, void* (*start)(void*),
                   void* pArgument)
{
    ORVELSIM_NEXT(int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*),
                  "pthread_create");
    return function(pThread, pAttributes, start, pArgument);
}

int dup(int fd)
{
    ORVELSIM_NEXT(int (*)(int), "dup");
    return function(fd);
}

int dup2(int fd, int to)
{
    ORVELSIM_NEXT(int (*)(int, int), "dup2");
    return function(fd, to);
}

int dup3(int fd, int to, int flags)
{
    ORVELSIM_NEXT(int (*)(int, int, int), "dup3");
    return function(fd, to, flags);
}

int fcntl(int fd, int command, void* argument)
{
    ORVELSIM_NEXT(int (*)(int, int, ...), "fcntl");
    return function(fd, command, argument);
}

int fcntl64(int fd, int command, void* argument)
{
    ORVELSIM_NEXT(int (*)(int, int, ...), "fcntl64");
    return function(fd, command, argument);
}

int close_range(unsigned int first, unsigned int last, int flags)
{
    ORVELSIM_NEXT(int (*)(unsigned int, unsigned int, int), "close_range");
    return function(first, last, flags);
}

void closefrom(int first)
{
    ORVELSIM_NEXT(void (*)(int), "closefrom");
    function(first);
}

int select(int count, fd_set* read, fd_set* write, fd_set* except, struct timeval* pTimeout)
{
    ORVELSIM_NEXT(int (*)(int, fd_set*, fd_set*, fd_set*, struct timeval*), "select");
    return function(count, read, write, except, pTimeout);
}

int pselect(int count, fd_set* read, fd_set* write, fd_set* except,
            const struct timespec* pTimeout, const sigset_t* pMask)
{
    ORVELSIM_NEXT(int (*)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*),
                  "pselect");
    return function(count, read, write, except, pTimeout, pMask);
}

int epoll_ctl(int epfd, int operation, int fd, struct epoll_event* pEvent)
{
    ORVELSIM_NEXT(int (*)(int, int, int, struct epoll_event*), "epoll_ctl");
    return function(epfd, operation, fd, pEvent);
}

int epoll_wait(int epfd, struct epoll_event* pEvents, int capacity, int timeout)
{
    ORVELSIM_NEXT(int (*)(int, struct epoll_event*, int, int), "epoll_wait");
    return function(epfd, pEvents, capacity, timeout);
}

int epoll_pwait(int epfd, struct epoll_event* pEvents, int capacity, int timeout,
                const sigset_t* pMask)
{
    ORVELSIM_NEXT(int (*)(int, struct epoll_event*, int, int, const sigset_t*), "epoll_pwait");
    return function(epfd, pEvents, capacity, timeout, pMask);
}

int epoll_pwait2(int epfd, struct epoll_event* pEvents, int capacity,
                 const struct timespec* pTimeout, const sigset_t* pMask)
{
    ORVELSIM_NEXT(int (*)(int, struct epoll_event*, int, const struct timespec*, const sigset_t*),
                  "epoll_pwait2");
    return function(epfd, pEvents, capacity, pTimeout, pMask);
}

ssize_t readlink(const char* path, char* buffer, size_t size)
{
    ORVELSIM_NEXT(ssize_t(*)(const char*, char*, size_t), "readlink");
    return function(path, buffer, size);
}

ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size)
{
    ORVELSIM_NEXT(ssize_t(*)(int, const char*, char*, size_t), "readlinkat");
    return function(dirfd, path, buffer, size);
}

char* realpath(const char* path, char* resolved)
{
    ORVELSIM_NEXT(char* (*)(const char*, char*), "realpath");
    return function(path, resolved);
}

int tcgetattr(int fd, struct termios* pSettings)
{
    ORVELSIM_NEXT(int (*)(int, struct termios*), "tcgetattr");
    return function(fd, pSettings);
}

int tcsetattr(int fd, int action, const struct termios* pSettings)
{
    ORVELSIM_NEXT(int (*)(int, int, const struct termios*), "tcsetattr");
    return function(fd, action, pSettings);
}

int tcflush(int fd, int queue)
{
    ORVELSIM_NEXT(int (*)(int, int), "tcflush");
    return function(fd, queue);
}
} // namespace orvelsim::real
