// poll() and ppoll() over simulated files whose notifications sit on an eventfd (the
// sysfs GPIO value files). The kernel reports a sysfs notification as POLLPRI | POLLERR
// and a sysfs file as always readable and writable; the simulator asks the eventfd for
// POLLIN instead and translates back. The wait itself is the kernel's, on real
// descriptors, without the simulator's lock: blocking, time-outs, signals and thread
// cancellation behave as they do on a Pi.
#include "Interposing.hpp"
#include "RealCalls.hpp"
#include "UserMemory.hpp"

#include <cerrno>
#include <poll.h>
#include <vector>

using orvelsim::simulating;
using orvelsim::Simulation;
using orvelsim::Simulator;

namespace
{
// What poll() reports for any sysfs attribute at any time.
constexpr short kAlwaysReady = POLLIN | POLLRDNORM | POLLOUT | POLLWRNORM;

// At most this many entries are looked at; a longer list goes to the kernel as it is.
constexpr nfds_t kMaxEntries = 65536;

// The program's entries, copied into `entries`, and which of them are notifying simulated
// files; empty when none is (the common case, answered without taking the simulator's
// lock), and when the program's list cannot be read: the kernel then answers it (EFAULT).
std::vector<bool> notifyingEntries(const struct pollfd* fds, nfds_t count,
                                   std::vector<struct pollfd>& entries)
{
    if (!simulating() || count > kMaxEntries)
    {
        return {};
    }
    entries.resize(count);
    if (!orvelsim::user::copyIn(entries.data(), fds, count * sizeof(struct pollfd)))
    {
        return {};
    }
    bool candidates = false;
    for (nfds_t i = 0; i < count && !candidates; ++i)
    {
        candidates = Simulator::instance().mayTrack(entries[i].fd);
    }
    if (!candidates)
    {
        return {};
    }
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    std::vector<bool> notifying(count, false);
    bool any = false;
    for (nfds_t i = 0; simulation != nullptr && i < count; ++i)
    {
        notifying[i] =
            simulation->tracks(entries[i].fd) && simulation->device(entries[i].fd).notifies();
        any = any || notifying[i];
    }
    return any ? notifying : std::vector<bool>{};
}

// Runs `wait(entries, count, now)` (now: the answer is known, do not block) on the
// translated entries and translates the answer back into the program's.
template <typename Wait> int waitTranslated(struct pollfd* fds, nfds_t count, Wait&& wait)
{
    std::vector<struct pollfd> entries;
    const std::vector<bool> notifying = notifyingEntries(fds, count, entries);
    if (notifying.empty())
    {
        return wait(fds, count, false);
    }
    std::vector<struct pollfd> asked = entries;
    bool now = false;
    for (nfds_t i = 0; i < count; ++i)
    {
        if (notifying[i])
        {
            now = now || (entries[i].events & kAlwaysReady) != 0;
            asked[i].events = POLLIN;
        }
    }
    const int ready = wait(asked.data(), count, now);
    if (ready < 0)
    {
        return ready;
    }
    int answered = 0;
    for (nfds_t i = 0; i < count; ++i)
    {
        short revents = asked[i].revents;
        if (notifying[i])
        {
            const short pending =
                (revents & POLLIN) != 0 ? POLLERR | (entries[i].events & POLLPRI) : 0;
            revents = static_cast<short>((revents & (POLLHUP | POLLNVAL)) |
                                         (entries[i].events & kAlwaysReady) | pending);
        }
        if (!orvelsim::user::put(&fds[i].revents, revents))
        {
            errno = EFAULT;
            return -1;
        }
        answered += revents != 0 ? 1 : 0;
    }
    return answered;
}

const struct timespec kNoWait = {0, 0};
} // namespace

// glibc declares the entries of poll() and ppoll() write-only, yet the kernel reads their
// fd and events; reading them here is no use of uninitialised memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

extern "C" {

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    return waitTranslated(fds, count, [timeout](struct pollfd* entries, nfds_t n, bool now) {
        return orvelsim::real::poll(entries, n, now ? 0 : timeout);
    });
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout, const sigset_t* pMask)
{
    return waitTranslated(fds, count, [&](struct pollfd* entries, nfds_t n, bool now) {
        return orvelsim::real::ppoll(entries, n, now ? &kNoWait : pTimeout, pMask);
    });
}

// The forms that _FORTIFY_SOURCE builds call: the size check stays libc's.
int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t fdsLength)
{
    if (fdsLength / sizeof(*fds) < count)
    {
        return orvelsim::real::poll_chk(fds, count, timeout, fdsLength);
    }
    return poll(fds, count, timeout);
}

int __ppoll_chk(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout,
                const sigset_t* pMask, size_t fdsLength)
{
    if (fdsLength / sizeof(*fds) < count)
    {
        return orvelsim::real::ppoll_chk(fds, count, pTimeout, pMask, fdsLength);
    }
    return ppoll(fds, count, pTimeout, pMask);
}

} // extern "C"

#pragma GCC diagnostic pop
