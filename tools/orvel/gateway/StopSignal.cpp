/*
 * Keeps a stop request as unread bytes in a pipe, so that a thread sleeping in poll wakes at once.
 * Raising writes a byte; waiting polls the read end without reading it, so the signal holds until
 * clear() drains the pipe.
 */
#include "gateway/StopSignal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvel::gateway
{
StopSignal::StopSignal()
{
    // Non-blocking, so that raise() returns on a full pipe and the loop in clear() ends on an
    // empty one.
    if (pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
}

StopSignal::~StopSignal()
{
    close(mPipe[0]);
    close(mPipe[1]);
}

void StopSignal::raise() const
{
    const char byte = 1;
    // The byte stays in the pipe, so that every waiter sees it; a full pipe is raised
    // already.
    [[maybe_unused]] const ssize_t written = write(mPipe[1], &byte, 1);
}

void StopSignal::clear() const
{
    char bytes[64];
    while (read(mPipe[0], bytes, sizeof bytes) > 0)
    {
    }
}

bool StopSignal::raised() const
{
    // A zero time makes poll return at once.
    return waitFor(std::chrono::nanoseconds(0));
}

bool StopSignal::waitFor(std::chrono::nanoseconds time) const
{
    // Fixed once, so that a poll interrupted by a signal handler (EINTR) resumes with only the
    // time left.
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Rounded up, so that a wait never returns before its time.
        const int timeoutMs = left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
        pollfd entry{mPipe[0], POLLIN, 0};
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready > 0)
        {
            return true;
        }
        if ((ready == 0 && timeoutMs == 0) ||
            (ready == 0 && std::chrono::steady_clock::now() >= deadline))
        {
            return false;
        }
        if (ready < 0 && errno != EINTR)
        {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
    }
}
} // namespace orvel::gateway
