/*
 * Counts the calls a program makes to a set of C library entry points that stand for system calls.
 * The linker's --wrap option sends each reference to a listed name, such as open, to its __wrap_
 * function here, which adds one to a shared counter and hands the arguments on to the __real_
 * function. Results and errno come back as the real call left them. A caller reads the running
 * total through systemCalls().
 */
#include "CallCounter.hpp"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Not atomic, so wrapped calls from a second thread would be a data race and could lose counts.
uint64_t gCalls = 0; // the benchmarks run on one thread
} // namespace

// The total is not reset here, so the cost of a job is a difference: 40 before and 43 after means
// three calls.
uint64_t orvelbench::systemCalls()
{
    return gCalls;
}

// The names that --wrap gives the real entry points and their wrappers. The list of
// wrapped names is in bench/CMakeLists.txt.
extern "C" {
// C linkage keeps these names unmangled, as the linker matches plain symbols. A newly wrapped name
// needs its declaration and wrapper here as well as its entry in the list, or the link fails.
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
int __real_ioctl(int fd, unsigned long request, ...);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_usleep(useconds_t microseconds);
int __real_nanosleep(const timespec* pRequest, timespec* pRemain);
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* pRequest, timespec* pRemain);
int __real_clock_gettime(clockid_t clock, timespec* pTime);
int __real_socket(int domain, int type, int protocol);
int __real_bind(int fd, const sockaddr* address, socklen_t length);
int __real_setsockopt(int fd, int level, int name, const void* value, socklen_t length);
ssize_t __real_send(int fd, const void* buffer, size_t count, int flags);
ssize_t __real_recv(int fd, void* buffer, size_t count, int flags);
void* __real_mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset);
int __real_munmap(void* address, size_t length);
FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(FILE* stream);

int __wrap_open(const char* path, int flags, ...)
{
    // Counted before the call is made, so a failed open counts too.
    ++gCalls;
    va_list arguments;
    va_start(arguments, flags);
    // The mode is fetched only when O_CREAT says the caller passed one, since reading an absent
    // variadic argument is undefined.
    const int mode = (flags & O_CREAT) != 0 ? va_arg(arguments, int) : 0;
    va_end(arguments);
    return __real_open(path, flags, mode);
}

int __wrap_close(int fd)
{
    ++gCalls;
    return __real_close(fd);
}

int __wrap_ioctl(int fd, unsigned long request, ...)
{
    ++gCalls;
    va_list arguments;
    va_start(arguments, request);
    // Taken as a pointer whatever the request; on 64-bit Linux an integer argument, such as an I2C
    // address, has the same width and passes through unchanged.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return __real_ioctl(fd, request, argument);
}

ssize_t __wrap_read(int fd, void* buffer, size_t count)
{
    ++gCalls;
    return __real_read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count)
{
    ++gCalls;
    return __real_write(fd, buffer, count);
}

int __wrap_usleep(useconds_t microseconds)
{
    ++gCalls;
    return __real_usleep(microseconds);
}

int __wrap_nanosleep(const timespec* pRequest, timespec* pRemain)
{
    ++gCalls;
    return __real_nanosleep(pRequest, pRemain);
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* pRequest, timespec* pRemain)
{
    ++gCalls;
    return __real_clock_nanosleep(clock, flags, pRequest, pRemain);
}

int __wrap_clock_gettime(clockid_t clock, timespec* pTime)
{
    // Counts even when the vDSO answers without entering the kernel.
    ++gCalls;
    return __real_clock_gettime(clock, pTime);
}

int __wrap_socket(int domain, int type, int protocol)
{
    ++gCalls;
    return __real_socket(domain, type, protocol);
}

int __wrap_bind(int fd, const sockaddr* address, socklen_t length)
{
    ++gCalls;
    return __real_bind(fd, address, length);
}

int __wrap_setsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    ++gCalls;
    return __real_setsockopt(fd, level, name, value, length);
}
ssize_t __wrap_send(int fd, const void* buffer, size_t count, int flags)
{
    ++gCalls;
    return __real_send(fd, buffer, count, flags);
}

ssize_t __wrap_recv(int fd, void* buffer, size_t count, int flags)
{
    ++gCalls;
    return __real_recv(fd, buffer, count, flags);
}
void* __wrap_mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset)
{
    ++gCalls;
    return __real_mmap(address, length, prot, flags, fd, offset);
}

int __wrap_munmap(void* address, size_t length)
{
    ++gCalls;
    return __real_munmap(address, length);
}

// A stream's open and close are one system call each; what it reads between them is the C
// library's own business and not counted.
FILE* __wrap_fopen(const char* path, const char* mode)
{
    ++gCalls;
    return __real_fopen(path, mode);
}

int __wrap_fclose(FILE* stream)
{
    ++gCalls;
    return __real_fclose(stream);
}
} // extern "C"
