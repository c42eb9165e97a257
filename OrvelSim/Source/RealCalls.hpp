// The next definitions of the libc entry points that the simulator interposes: what a
// call reaches when the simulator lets it through, and what the simulator itself uses.
#pragma once

#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

namespace orvelsim::real
{
int open(const char* path, int flags, mode_t mode);
int open64(const char* path, int flags, mode_t mode);
int openat(int dirfd, const char* path, int flags, mode_t mode);
int openat64(int dirfd, const char* path, int flags, mode_t mode);
int open2(const char* path, int flags);                 // __open_2
int open64_2(const char* path, int flags);              // __open64_2
int openat2(int dirfd, const char* path, int flags);    // __openat_2
int openat64_2(int dirfd, const char* path, int flags); // __openat64_2
FILE* fopen(const char* path, const char* mode);
FILE* fopen64(const char* path, const char* mode);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
off_t lseek(int fd, off_t offset, int whence);
off64_t lseek64(int fd, off64_t offset, int whence);
int ioctl(int fd, unsigned long request, void* argument);
void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset);
void* mmap64(void* address, size_t length, int prot, int flags, int fd, off64_t offset);
int munmap(void* address, size_t length);
// noexcept as the C library declares it, so that the entry point hands a read on as a jump.
int clock_gettime(clockid_t clock, struct timespec* pTime) noexcept;
int nanosleep(const struct timespec* pRequest, struct timespec* pRemain);
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* pRequest,
                    struct timespec* pRemain);
int usleep(useconds_t microseconds);
int sigaction(int signal, const struct sigaction* pAction, struct sigaction* pOld);
sighandler_t signal(int number, sighandler_t handler);
int mprotect(void* address, size_t length, int prot);
int socket(int domain, int type, int protocol);
int bind(int fd, const sockaddr* address, socklen_t length);
int setsockopt(int fd, int level, int name, const void* value, socklen_t length);
int getsockopt(int fd, int level, int name, void* value, socklen_t* length);
ssize_t send(int fd, const void* buffer, size_t count, int flags);
ssize_t sendto(int fd, const void* buffer, size_t count, int flags, const sockaddr* address,
               socklen_t length);
ssize_t sendmsg(int fd, const msghdr* message, int flags);
ssize_t recv(int fd, void* buffer, size_t count, int flags);
ssize_t recvfrom(int fd, void* buffer, size_t count, int flags, sockaddr* address,
                 socklen_t* length);
ssize_t recvmsg(int fd, msghdr* message, int flags);
int poll(struct pollfd* fds, nfds_t count, int timeout);
int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout, const sigset_t* pMask);
int poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t fdsLength); // __poll_chk
int ppoll_chk(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout,
              const sigset_t* pMask, size_t fdsLength); // __ppoll_chk
DIR* opendir(const char* path);
DIR* fdopendir(int fd);
int closedir(DIR* directory);
struct dirent* readdir(DIR* directory);
struct dirent64* readdir64(DIR* directory);
int readdir_r(DIR* directory, struct dirent* pEntry, struct dirent** ppResult);
int readdir64_r(DIR* directory, struct dirent64* pEntry, struct dirent64** ppResult);
void rewinddir(DIR* directory);
long telldir(DIR* directory);
void seekdir(DIR* directory, long position);
int dirfd(DIR* directory);
using DirentFilter = int (*)(const struct dirent*);
using DirentCompare = int (*)(const struct dirent**, const struct dirent**);
using Dirent64Filter = int (*)(const struct dirent64*);
using Dirent64Compare = int (*)(const struct dirent64**, const struct dirent64**);
int scandir(const char* path, struct dirent*** pList, DirentFilter filter, DirentCompare compare);
int scandir64(const char* path, struct dirent64*** pList, Dirent64Filter filter,
              Dirent64Compare compare);
int scandirat(int dirfd, const char* path, struct dirent*** pList, DirentFilter filter,
              DirentCompare compare);
int scandirat64(int dirfd, const char* path, struct dirent64*** pList, Dirent64Filter filter,
                Dirent64Compare compare);
int stat(const char* path, struct stat* pStatus);
int stat64(const char* path, struct stat64* pStatus);
int lstat(const char* path, struct stat* pStatus);
int lstat64(const char* path, struct stat64* pStatus);
int fstat(int fd, struct stat* pStatus);
int fstat64(int fd, struct stat64* pStatus);
int fstatat(int dirfd, const char* path, struct stat* pStatus, int flags);
int fstatat64(int dirfd, const char* path, struct stat64* pStatus, int flags);
int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* pStatus);
int access(const char* path, int mode);
int faccessat(int dirfd, const char* path, int mode, int flags);
int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttributes, void* (*start)(void*),
                   void* pArgument);
int dup(int fd);
int dup2(int fd, int to);
int dup3(int fd, int to, int flags);
int fcntl(int fd, int command, void* argument);
int fcntl64(int fd, int command, void* argument);
int close_range(unsigned int first, unsigned int last, int flags);
void closefrom(int first);
int select(int count, fd_set* read, fd_set* write, fd_set* except, struct timeval* pTimeout);
int pselect(int count, fd_set* read, fd_set* write, fd_set* except,
            const struct timespec* pTimeout, const sigset_t* pMask);
int epoll_ctl(int epfd, int operation, int fd, struct epoll_event* pEvent);
int epoll_wait(int epfd, struct epoll_event* pEvents, int capacity, int timeout);
int epoll_pwait(int epfd, struct epoll_event* pEvents, int capacity, int timeout,
                const sigset_t* pMask);
int epoll_pwait2(int epfd, struct epoll_event* pEvents, int capacity,
                 const struct timespec* pTimeout, const sigset_t* pMask);
ssize_t readlink(const char* path, char* buffer, size_t size);
ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size);
char* realpath(const char* path, char* resolved);
int tcgetattr(int fd, struct termios* pSettings);
int tcsetattr(int fd, int action, const struct termios* pSettings);
int tcflush(int fd, int queue);
} // namespace orvelsim::real
