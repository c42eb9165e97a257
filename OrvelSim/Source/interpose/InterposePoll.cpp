// poll(), ppoll(), select(), pselect() and epoll over the simulated Pi's descriptors, which
// they see as the kernel's: a sysfs attribute is always readable and writable and reports
// a notification as POLLPRI | POLLERR (EPOLLPRI | EPOLLERR); a character device without a
// poll method is always readable and writable and refused by epoll (EPERM); every other
// descriptor is its real one. A notification stands on the attribute's real descriptor as
// POLLIN, which the wait asks for instead, translating back. The wait itself is the
// kernel's, on real descriptors, without the simulator's lock: blocking, time-outs,
// signals and thread cancellation behave as they do on a Pi. A call on descriptors none
// of which is the simulated Pi's goes on unchanged.
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "Interposing.hpp"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <time.h>
#include <vector>

using orvelsim::FileTraits;
using orvelsim::PollAs;
using orvelsim::programCalls;
using orvelsim::simulatingOn;

namespace
{
// What poll() reports for a sysfs attribute or a device without poll, at any time.
constexpr short kAlwaysReady = POLLIN | POLLRDNORM | POLLOUT | POLLWRNORM;

// At most this many entries are looked at; a longer list goes to the kernel as it is.
constexpr nfds_t kMaxEntries = 65536;

// How each entry's descriptor polls: empty when none is the simulated Pi's (the common
// case, answered without taking its lock).
std::vector<PollAs> translations(const std::vector<struct pollfd>& entries)
{
    std::vector<PollAs> kinds;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!simulatingOn(entries[i].fd))
        {
            continue;
        }
        const std::optional<FileTraits> traits = programCalls().traits(entries[i].fd);
        if (traits && traits->pollAs != PollAs::Descriptor)
        {
            kinds.resize(entries.size(), PollAs::Descriptor);
            kinds[i] = traits->pollAs;
        }
    }
    return kinds;
}

// Runs `wait(entries, count, now)` (now: the answer is known, do not block) on entries of
// the simulator's own, translated where `kinds` says, and gives the program's entries the
// translated answers; -1 with errno on failure.
template <typename Wait>
int waitTranslated(struct pollfd* fds, std::vector<struct pollfd>& entries,
                   const std::vector<PollAs>& kinds, Wait&& wait)
{
    std::vector<struct pollfd> asked = entries;
    bool now = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (kinds[i] == PollAs::Descriptor)
        {
            continue;
        }
        now = now || (entries[i].events & kAlwaysReady) != 0;
        asked[i].events = kinds[i] == PollAs::Notifying ? POLLIN : 0;
    }
    const int ready = wait(asked.data(), static_cast<nfds_t>(asked.size()), now);
    if (ready < 0)
    {
        return ready;
    }
    int answered = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        short revents = asked[i].revents;
        if (kinds[i] != PollAs::Descriptor)
        {
            const short pending = kinds[i] == PollAs::Notifying && (revents & POLLIN) != 0
                                      ? POLLERR | (entries[i].events & POLLPRI)
                                      : 0;
            revents = static_cast<short>((revents & (POLLHUP | POLLNVAL)) |
                                         (entries[i].events & kAlwaysReady) | pending);
        }
        entries[i].revents = revents;
        if (fds != nullptr && !orvelsim::user::put(&fds[i].revents, revents))
        {
            errno = EFAULT;
            return -1;
        }
        answered += revents != 0 ? 1 : 0;
    }
    return answered;
}

// The program's entries copied in and translated, or nothing for a call to pass on (none
// of them is the simulated Pi's, or the list cannot be read: the kernel answers EFAULT).
template <typename Wait> std::optional<int> pollSimulated(struct pollfd* fds, nfds_t count, Wait&& wait)
{
    if (count > kMaxEntries || count == 0)
    {
        return std::nullopt;
    }
    std::vector<struct pollfd> entries(count);
    if (!orvelsim::user::copyIn(entries.data(), fds, count * sizeof(struct pollfd)))
    {
        return std::nullopt;
    }
    const std::vector<PollAs> kinds = translations(entries);
    if (kinds.empty())
    {
        return std::nullopt;
    }
    return waitTranslated(fds, entries, kinds, wait);
}

const struct timespec kNoWait = {0, 0};

// select() and pselect() as poll() over the same descriptors, as the kernel runs them
// (readable: POLLIN, POLLHUP or POLLERR; writable: POLLOUT or POLLERR; exceptional:
// POLLPRI), when one of them is the simulated Pi's; nothing otherwise.
std::optional<int> selectSimulated(int count, fd_set* read, fd_set* write, fd_set* except,
                                   const struct timespec* pTimeout, const sigset_t* pMask)
{
    if (count <= 0 || count > FD_SETSIZE)
    {
        return std::nullopt;
    }
    fd_set* sets[3] = {read, write, except};
    fd_set copies[3];
    const size_t bytes = (static_cast<size_t>(count) + 7) / 8;
    for (int set = 0; set < 3; ++set)
    {
        FD_ZERO(&copies[set]);
        if (sets[set] != nullptr && !orvelsim::user::copyIn(&copies[set], sets[set], bytes))
        {
            return std::nullopt; // the kernel answers EFAULT
        }
    }
    constexpr short kAsked[3] = {POLLIN, POLLOUT, POLLPRI};
    std::vector<struct pollfd> entries;
    for (int fd = 0; fd < count; ++fd)
    {
        short events = 0;
        for (int set = 0; set < 3; ++set)
        {
            events = static_cast<short>(events | (FD_ISSET(fd, &copies[set]) ? kAsked[set] : 0));
        }
        if (events != 0)
        {
            entries.push_back({fd, events, 0});
        }
    }
    const std::vector<PollAs> kinds = translations(entries);
    if (kinds.empty())
    {
        return std::nullopt;
    }
    const int ready = waitTranslated(nullptr, entries, kinds, [&](struct pollfd* asked, nfds_t n, bool now) {
        return orvelsim::real::ppoll(asked, n, now ? &kNoWait : pTimeout, pMask);
    });
    if (ready < 0)
    {
        return ready;
    }
    constexpr short kReported[3] = {POLLIN | POLLRDNORM | POLLHUP | POLLERR,
                                    POLLOUT | POLLWRNORM | POLLERR, POLLPRI};
    int bits = 0;
    for (int set = 0; set < 3; ++set)
    {
        FD_ZERO(&copies[set]);
    }
    for (const struct pollfd& entry : entries)
    {
        if ((entry.revents & POLLNVAL) != 0)
        {
            errno = EBADF;
            return -1;
        }
        for (int set = 0; set < 3; ++set)
        {
            if ((entry.events & kAsked[set]) != 0 && (entry.revents & kReported[set]) != 0)
            {
                FD_SET(entry.fd, &copies[set]);
                ++bits;
            }
        }
    }
    for (int set = 0; set < 3; ++set)
    {
        if (sets[set] != nullptr && !orvelsim::user::copyOut(sets[set], &copies[set], bytes))
        {
            errno = EFAULT;
            return -1;
        }
    }
    return bits;
}

// The registrations of notifying descriptors in epoll sets: by set and descriptor, the
// data the program registered it with (which epoll_wait() hands back) and the events it
// asked for.
struct Registration
{
    uint64_t data;
    uint32_t events;
};
std::mutex gEpollLock;
std::map<int, std::map<int, Registration>> gNotifying;
std::atomic<size_t> gNotifyingCount{0};

void noteRegistration(int epfd, int fd, std::optional<Registration> registration)
{
    std::lock_guard<std::mutex> guard(gEpollLock);
    auto& set = gNotifying[epfd];
    if (registration)
    {
        set[fd] = *registration;
    }
    else
    {
        set.erase(fd);
    }
    size_t count = 0;
    for (const auto& [number, registrations] : gNotifying)
    {
        count += registrations.size();
    }
    gNotifyingCount.store(count, std::memory_order_release);
}

// The events that epoll_wait() found, translated for the notifying descriptors among them.
int translateEpoll(int epfd, struct epoll_event* pEvents, int ready)
{
    if (ready <= 0 || gNotifyingCount.load(std::memory_order_acquire) == 0)
    {
        return ready;
    }
    std::lock_guard<std::mutex> guard(gEpollLock);
    auto set = gNotifying.find(epfd);
    if (set == gNotifying.end() || set->second.empty())
    {
        return ready;
    }
    for (int i = 0; i < ready; ++i)
    {
        std::optional<struct epoll_event> event =
            orvelsim::user::get<struct epoll_event>(&pEvents[i]);
        const Registration* asked = nullptr;
        for (const auto& [fd, registration] : set->second)
        {
            asked = event && registration.data == event->data.u64 ? &registration : asked;
        }
        if (asked == nullptr)
        {
            continue;
        }
        const uint32_t pending =
            (event->events & EPOLLIN) != 0 ? EPOLLERR | (asked->events & EPOLLPRI) : 0;
        event->events = (event->events & (EPOLLHUP | EPOLLERR)) | pending |
                        (asked->events & (EPOLLIN | EPOLLRDNORM | EPOLLOUT | EPOLLWRNORM));
        orvelsim::user::put(&pEvents[i], *event);
    }
    return ready;
}
} // namespace

// glibc declares the entries of poll() and ppoll() write-only, yet the kernel reads their
// fd and events; reading them here is no use of uninitialised memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

extern "C" {

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    if (orvelsim::simulating())
    {
        if (const std::optional<int> ready =
                pollSimulated(fds, count, [timeout](struct pollfd* entries, nfds_t n, bool now) {
                    return orvelsim::real::poll(entries, n, now ? 0 : timeout);
                }))
        {
            return *ready;
        }
    }
    return orvelsim::real::poll(fds, count, timeout);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* pTimeout, const sigset_t* pMask)
{
    if (orvelsim::simulating())
    {
        if (const std::optional<int> ready =
                pollSimulated(fds, count, [&](struct pollfd* entries, nfds_t n, bool now) {
                    return orvelsim::real::ppoll(entries, n, now ? &kNoWait : pTimeout, pMask);
                }))
        {
            return *ready;
        }
    }
    return orvelsim::real::ppoll(fds, count, pTimeout, pMask);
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

int select(int count, fd_set* read, fd_set* write, fd_set* except, struct timeval* pTimeout)
{
    if (orvelsim::simulating())
    {
        std::optional<struct timeval> given;
        if (pTimeout != nullptr)
        {
            given = orvelsim::user::get<struct timeval>(pTimeout);
        }
        if (pTimeout == nullptr || given)
        {
            struct timespec timeout = {};
            if (given)
            {
                timeout = {given->tv_sec, given->tv_usec * 1000};
            }
            struct timespec started;
            orvelsim::real::clock_gettime(CLOCK_MONOTONIC, &started);
            if (const std::optional<int> ready = selectSimulated(
                    count, read, write, except, given ? &timeout : nullptr, nullptr))
            {
                if (given)
                {
                    // Linux leaves the time not slept in the program's timeval.
                    struct timespec ended;
                    orvelsim::real::clock_gettime(CLOCK_MONOTONIC, &ended);
                    int64_t left = (timeout.tv_sec - (ended.tv_sec - started.tv_sec)) * 1000000000 +
                                   (timeout.tv_nsec - (ended.tv_nsec - started.tv_nsec));
                    left = left < 0 ? 0 : left;
                    const struct timeval rest = {static_cast<time_t>(left / 1000000000),
                                                 static_cast<suseconds_t>(left % 1000000000 / 1000)};
                    orvelsim::user::put(pTimeout, rest);
                }
                return *ready;
            }
        }
    }
    return orvelsim::real::select(count, read, write, except, pTimeout);
}

int pselect(int count, fd_set* read, fd_set* write, fd_set* except,
            const struct timespec* pTimeout, const sigset_t* pMask)
{
    if (orvelsim::simulating())
    {
        std::optional<struct timespec> given;
        if (pTimeout != nullptr)
        {
            given = orvelsim::user::get<struct timespec>(pTimeout);
        }
        if (pTimeout == nullptr || given)
        {
            if (const std::optional<int> ready = selectSimulated(
                    count, read, write, except, given ? &*given : nullptr, pMask))
            {
                return *ready;
            }
        }
    }
    return orvelsim::real::pselect(count, read, write, except, pTimeout, pMask);
}

int epoll_ctl(int epfd, int operation, int fd, struct epoll_event* pEvent) __THROW
{
    if (!simulatingOn(fd))
    {
        return orvelsim::real::epoll_ctl(epfd, operation, fd, pEvent);
    }
    const std::optional<FileTraits> traits = programCalls().traits(fd);
    if (!traits || traits->pollAs == PollAs::Descriptor)
    {
        return orvelsim::real::epoll_ctl(epfd, operation, fd, pEvent);
    }
    if (operation == EPOLL_CTL_DEL)
    {
        const int result = orvelsim::real::epoll_ctl(epfd, operation, fd, pEvent);
        if (result == 0)
        {
            noteRegistration(epfd, fd, std::nullopt);
        }
        return result;
    }
    if (traits->pollAs != PollAs::Notifying)
    {
        errno = EPERM; // the kernel's answer for a file that cannot be polled
        return -1;
    }
    const std::optional<struct epoll_event> event = orvelsim::user::get<struct epoll_event>(pEvent);
    if (!event)
    {
        errno = EFAULT;
        return -1;
    }
    struct epoll_event asked = *event;
    asked.events = EPOLLIN | (event->events & (EPOLLET | EPOLLONESHOT | EPOLLWAKEUP | EPOLLEXCLUSIVE));
    const int result = orvelsim::real::epoll_ctl(epfd, operation, fd, &asked);
    if (result == 0)
    {
        noteRegistration(epfd, fd, Registration{event->data.u64, event->events});
    }
    return result;
}

int epoll_wait(int epfd, struct epoll_event* pEvents, int capacity, int timeout)
{
    return translateEpoll(epfd, pEvents, orvelsim::real::epoll_wait(epfd, pEvents, capacity, timeout));
}

int epoll_pwait(int epfd, struct epoll_event* pEvents, int capacity, int timeout,
                const sigset_t* pMask)
{
    return translateEpoll(
        epfd, pEvents, orvelsim::real::epoll_pwait(epfd, pEvents, capacity, timeout, pMask));
}

int epoll_pwait2(int epfd, struct epoll_event* pEvents, int capacity,
                 const struct timespec* pTimeout, const sigset_t* pMask)
{
    return translateEpoll(
        epfd, pEvents, orvelsim::real::epoll_pwait2(epfd, pEvents, capacity, pTimeout, pMask));
}

} // extern "C"

#pragma GCC diagnostic pop
