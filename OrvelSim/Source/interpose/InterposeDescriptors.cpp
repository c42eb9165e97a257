// The calls that copy and close descriptors wholesale, so that a copy of a simulated
// descriptor stays simulated (every shell redirection is a dup2(), Python's os.dup() an
// F_DUPFD_CLOEXEC) and the file goes with the last copy, as in the kernel. The copying
// itself is the kernel's, on the real descriptors; the simulated Pi is then told which
// number now names which file.
#include "../RealCalls.hpp"
#include "Interposing.hpp"

#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

using orvelsim::programCalls;
using orvelsim::simulating;
using orvelsim::simulatingOn;

namespace
{
// After a successful copy of `from` as `to`: the simulated Pi learns of it when either
// number was one of its files'.
int noteCopy(int from, int to)
{
    if (to >= 0 && to != from && (simulatingOn(from) || simulatingOn(to)))
    {
        programCalls().duplicated(from, to);
    }
    return to;
}

bool copies(int command)
{
    return command == F_DUPFD || command == F_DUPFD_CLOEXEC;
}

template <typename Fcntl> int interceptFcntl(int fd, int command, void* argument, Fcntl&& fcntl)
{
    const int result = fcntl(fd, command, argument);
    return copies(command) ? noteCopy(fd, result) : result;
}
} // namespace

extern "C" {

int dup(int fd) __THROW
{
    return noteCopy(fd, orvelsim::real::dup(fd));
}

int dup2(int fd, int to) __THROW
{
    return noteCopy(fd, orvelsim::real::dup2(fd, to));
}

int dup3(int fd, int to, int flags) __THROW
{
    return noteCopy(fd, orvelsim::real::dup3(fd, to, flags));
}

// The third argument is an int or a pointer as the command has it; both travel as one
// machine word on Linux's calling conventions, and are handed on as they came.
int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return interceptFcntl(fd, command, argument, orvelsim::real::fcntl);
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return interceptFcntl(fd, command, argument, orvelsim::real::fcntl64);
}

int close_range(unsigned int first, unsigned int last, int flags) __THROW
{
    const int result = orvelsim::real::close_range(first, last, flags);
    // CLOSE_RANGE_CLOEXEC only marks them; CLOSE_RANGE_UNSHARE copies the table first,
    // which the numbers then still name.
    if (result == 0 && (flags & CLOSE_RANGE_CLOEXEC) == 0 && simulating())
    {
        programCalls().closedRange(first, last);
    }
    return result;
}

void closefrom(int first) __THROW
{
    orvelsim::real::closefrom(first);
    if (simulating() && first >= 0)
    {
        programCalls().closedRange(static_cast<unsigned>(first), ~0u);
    }
}

} // extern "C"
