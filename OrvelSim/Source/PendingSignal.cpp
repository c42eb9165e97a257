/*
 * Holds one byte in a socket pair while a file has something pending, so that the program's end
 * polls readable. programDescriptor() must run first, as set() does nothing without a kept end.
 * Clearing reads the byte back through a duplicate of the program's end, or, where none is kept,
 * just adds to a per-thread count that takeClearedInProgram() collects.
 */
#include "PendingSignal.hpp"

#include "DeviceFile.hpp"
#include "RealCalls.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace orvelsim
{
namespace
{
thread_local int tClearedInProgram = 0;
} // namespace

PendingSignal::~PendingSignal()
{
    for (int fd : {mKept, mProgramCopy})
    {
        if (fd >= 0)
        {
            real::close(fd);
        }
    }
}

int PendingSignal::programDescriptor(int flags)
{
    int ends[2];
    const int cloexec = (flags & O_CLOEXEC) != 0 ? SOCK_CLOEXEC : 0;
    if (socketpair(AF_UNIX, SOCK_STREAM | cloexec, 0, ends) != 0)
    {
        return -errno;
    }
    if ((flags & O_NONBLOCK) != 0)
    {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    mKept = ends[1];
    if (!DeviceFile::handsOutRemotely())
    {
        mProgramCopy = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
    }
    return ends[0];
}

void PendingSignal::set(bool pending)
{
    if (mKept < 0 || pending == mSignalled)
    {
        return;
    }
    char byte = 1;
    if (pending)
    {
        // A failed send leaves the signal down, so the next set(true) tries again.
        mSignalled = real::send(mKept, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
        return;
    }
    if (mProgramCopy >= 0)
    {
        mSignalled = real::recv(mProgramCopy, &byte, 1, MSG_DONTWAIT) != 1;
        return;
    }
    ++tClearedInProgram;
    mSignalled = false;
}

int PendingSignal::takeClearedInProgram()
{
    const int cleared = tClearedInProgram;
    tClearedInProgram = 0;
    return cleared;
}
} // namespace orvelsim
