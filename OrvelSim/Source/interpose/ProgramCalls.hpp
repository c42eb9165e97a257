// The calls of the program that the interposers hand on to the simulated Pi: those on
// its nodes (by path) and on the descriptors it holds of them.
//
// Per process they run on this process's simulation (LocalCalls); on the shared Pi they
// go to its server (SharedCalls, in shared/client). Pointers in the arguments are the
// program's memory, which an implementation reaches only through UserMemory.
//
// A descriptor call answers a result (>= 0, or a negated errno); an empty answer lets
// the call go on to the real descriptor (one the simulated Pi does not know, or a call it
// leaves to the kernel object behind the descriptor). A path call's empty answer means
// that the simulated Pi has no such path: the real system answers it.
#pragma once

#include "../DeviceFile.hpp"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvelsim
{
class ProgramCalls
{
  public:
    using Answer = std::optional<long>;
    virtual ~ProgramCalls() = default;

    // Paths: absolute ones, as the program gave them.
    virtual Answer open(const std::string& path, int flags, bool asStream) = 0;
    // stat() (lstat() without `followLinks`): 0 with `status` filled, or the errno.
    virtual std::optional<int> status(const std::string& path, bool followLinks,
                                      struct stat& status) = 0;
    // readlink(): the link's target, or the errno (EINVAL for a path that is no link).
    virtual std::optional<int> readLink(const std::string& path, std::string& target) = 0;
    virtual std::optional<int> list(const std::string& path,
                                    std::vector<DirectoryEntry>& entries) = 0;
    virtual Answer socket(int domain, int type, int protocol) = 0;

    // Descriptors. close() closes the real descriptor too; the file goes with its last
    // descriptor.
    virtual Answer close(int fd) = 0;
    // The real descriptor `from` was duplicated as `to` (dup2, dup3, F_DUPFD...), which
    // gave up whatever `to` was before.
    virtual void duplicated(int from, int to) = 0;
    // The real descriptors `first` to `last` were closed (close_range, closefrom).
    virtual void closedRange(unsigned first, unsigned last) = 0;
    virtual std::optional<FileTraits> traits(int fd) = 0;
    virtual Answer ioctl(int fd, unsigned long request, void* argument) = 0;
    // `waits` tells whether an -EAGAIN is to be waited out on the real descriptor.
    virtual Answer read(int fd, void* buffer, size_t count, bool& waits) = 0;
    virtual Answer write(int fd, const void* buffer, size_t count) = 0;
    virtual Answer lseek(int fd, off64_t offset, int whence) = 0;
    virtual Answer mmap(int fd, void* address, size_t length, int prot, int flags,
                        uint64_t offset, void** pMapped) = 0;
    // A mapping of the simulated Pi's registers; empty for any other address.
    virtual Answer munmap(void* address, size_t length) = 0;
    // fstat(): true with `status` filled; false lets the real descriptor answer.
    virtual bool status(int fd, struct stat& status) = 0;
    // The names of a directory opened as a descriptor: 0, or a negated errno.
    virtual Answer list(int fd, std::vector<DirectoryEntry>& entries) = 0;
    virtual Answer bind(int fd, const sockaddr* address, socklen_t length) = 0;
    virtual Answer setOption(int fd, int level, int name, const void* value,
                             socklen_t length) = 0;
    virtual Answer getOption(int fd, int level, int name, void* value, socklen_t* length) = 0;
    // send(), sendto(), sendmsg() of one gathered datagram.
    virtual Answer send(int fd, const void* buffer, size_t count, const sockaddr* address,
                        socklen_t addressLength) = 0;
    // Before a receive on the real descriptor: an armed fault's failure, or 0 with
    // `traits` set; empty for a descriptor the simulated Pi does not know.
    virtual Answer receive(int fd, FileTraits& traits) = 0;

    // The Pi as a whole.
    // The simulated CAN interfaces (index, name).
    virtual std::vector<std::pair<int, std::string>> interfaces() = 0;
    // The errno with which the next thread start fails (an armed fault), or 0.
    virtual int threadStartFault() = 0;
    // The program waits (a sleep): its register writes are applied, where they are not
    // trapped as they happen.
    virtual void applyPins() = 0;
};

// The calls of the simulated Pi that gReach names (not None).
ProgramCalls& programCalls();
} // namespace orvelsim
