// The libc entry points that reach the Pi's devices. Each one asks the simulator first
// and passes the call on unchanged when it is not about a simulated node, when no
// simulation runs, or when the simulator itself is the caller.
#include "../RealCalls.hpp"
#include "../Simulator.hpp"
#include "../UserMemory.hpp"
#include "../platform/CanDatagram.hpp"
#include "../platform/SimClock.hpp"
#include "../platform/StoreTrap.hpp"
#include "Interposing.hpp"
#include "LocalCalls.hpp"
#include "../shared/client/SharedCalls.hpp"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <linux/can.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using orvelsim::finish;
using orvelsim::finished;
using orvelsim::programCalls;
using orvelsim::simulating;
using orvelsim::simulatingOn;
using orvelsim::Simulator;

namespace
{
// The path of a call that may open a simulated node (an absolute one the program's memory
// holds); nothing for one to pass on, which the kernel answers.
std::optional<std::string> simulatedPath(const char* path)
{
    if (!simulating())
    {
        Simulator::noteUnsimulated(path);
        return std::nullopt;
    }
    std::optional<std::string> name = orvelsim::user::path(path);
    return name && !name->empty() && (*name)[0] == '/' ? name : std::nullopt;
}

// Every variant of open() comes here: the simulator's answer for a node it simulates,
// otherwise what `passOn` (the variant's next definition) gives.
template <typename PassOn> int openOrPassOn(const char* path, int flags, PassOn&& passOn)
{
    const std::optional<std::string> name = simulatedPath(path);
    const std::optional<long> result = name ? programCalls().open(*name, flags, false) : std::nullopt;
    return result ? static_cast<int>(finish(*result)) : passOn();
}

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t modeArgument(int flags, va_list arguments)
{
    return takesMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int64_t nanosecondsOf(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void applyPins()
{
    if (simulating())
    {
        programCalls().applyPins();
    }
}

// The datagram of a sendmsg(), gathered from the program's message as the kernel gathers
// it: the header into `header`, the pieces' bytes into `datagram` and their total into
// `length`; 0, or the negated errno of a message the kernel would not take. No datagram
// is longer than 64 KiB: the bytes of a longer message are not gathered, and the socket
// refuses it by its length alone.
long gatherDatagram(const msghdr* pMessage, msghdr& header, orvelsim::Bytes& datagram,
                    size_t& length)
{
    constexpr size_t kMaxDatagram = 65536;
    const std::optional<msghdr> given = orvelsim::user::get<msghdr>(pMessage);
    if (!given)
    {
        return -EFAULT;
    }
    header = *given;
    if (header.msg_iovlen > IOV_MAX)
    {
        return -EMSGSIZE;
    }
    std::vector<iovec> pieces(header.msg_iovlen);
    if (!orvelsim::user::copyIn(pieces.data(), header.msg_iov, pieces.size() * sizeof(iovec)))
    {
        return -EFAULT;
    }
    length = 0;
    for (const iovec& piece : pieces)
    {
        length += piece.iov_len;
    }
    if (length > kMaxDatagram)
    {
        return 0;
    }
    for (const iovec& piece : pieces)
    {
        std::optional<orvelsim::Bytes> bytes = orvelsim::user::bytes(piece.iov_base, piece.iov_len);
        if (!bytes)
        {
            return -EFAULT;
        }
        datagram.insert(datagram.end(), bytes->begin(), bytes->end());
    }
    return 0;
}

// A read that found nothing on a descriptor whose file waits when empty: unless the
// descriptor is non-blocking, waits for it to poll readable, in the kernel and without
// the simulator's lock (a cancellation point, and a signal ends it with EINTR). 0 when the
// read is to be made again, else the negated errno it fails with.
long awaitReadable(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0)
    {
        return flags < 0 ? -errno : -EAGAIN;
    }
    struct pollfd entry = {fd, POLLIN, 0};
    return orvelsim::real::poll(&entry, 1, -1) >= 0 ? 0 : -errno;
}

// A frame off a CAN socket, as a raw CAN socket gives it: the can_frame into the
// program's buffers, the interface it came in on as the message's name, MSG_DONTROUTE
// and MSG_CONFIRM as its flags. The wait is the kernel's, on the real socket (blocking,
// O_NONBLOCK, MSG_DONTWAIT, SO_RCVTIMEO, signals and cancellation as there); ancillary
// data (time stamps) is the real socket's too.
long receiveCanFrame(int fd, msghdr* pMessage, int flags)
{
    std::optional<msghdr> message = orvelsim::user::get<msghdr>(pMessage);
    if (!message || message->msg_iovlen > IOV_MAX)
    {
        return message ? -EMSGSIZE : -EFAULT;
    }
    std::vector<iovec> pieces(message->msg_iovlen);
    if (!orvelsim::user::copyIn(pieces.data(), message->msg_iov, pieces.size() * sizeof(iovec)))
    {
        return -EFAULT;
    }
    orvelsim::CanDatagram datagram{};
    iovec whole = {&datagram, sizeof datagram};
    msghdr received{};
    received.msg_iov = &whole;
    received.msg_iovlen = 1;
    received.msg_control = message->msg_control;
    received.msg_controllen = message->msg_controllen;
    const ssize_t count = orvelsim::real::recvmsg(fd, &received, flags & ~MSG_TRUNC);
    if (count < 0)
    {
        return -errno;
    }
    const size_t frameBytes = sizeof(can_frame);
    size_t copied = 0;
    for (const iovec& piece : pieces)
    {
        const size_t part = std::min(piece.iov_len, frameBytes - copied);
        if (!orvelsim::user::copyOut(piece.iov_base,
                                     reinterpret_cast<const uint8_t*>(&datagram.frame) + copied,
                                     part))
        {
            return -EFAULT;
        }
        copied += part;
    }
    int messageFlags = (received.msg_flags & ~MSG_TRUNC) | static_cast<int>(datagram.messageFlags);
    if (copied < frameBytes)
    {
        messageFlags |= MSG_TRUNC;
    }
    socklen_t nameLength = 0;
    if (message->msg_name != nullptr)
    {
        sockaddr_can name{};
        name.can_family = AF_CAN;
        name.can_ifindex = datagram.interfaceIndex;
        nameLength = sizeof name;
        if (!orvelsim::user::copyOut(message->msg_name, &name,
                                     std::min<size_t>(message->msg_namelen, sizeof name)))
        {
            return -EFAULT;
        }
    }
    if (!orvelsim::user::put(&pMessage->msg_namelen, nameLength) ||
        !orvelsim::user::put(&pMessage->msg_controllen, received.msg_controllen) ||
        !orvelsim::user::put(&pMessage->msg_flags, messageFlags))
    {
        return -EFAULT;
    }
    return static_cast<long>((flags & MSG_TRUNC) != 0 ? frameBytes : copied);
}

// A receive on a descriptor of the simulated Pi: an armed fault's failure, a frame of a
// CAN socket, or nothing for a receive that the real descriptor answers as it is.
std::optional<long> receiveSimulated(int fd, msghdr* message, int flags)
{
    orvelsim::FileTraits traits;
    const std::optional<long> gate = programCalls().receive(fd, traits);
    if (!gate || (*gate == 0 && !traits.canFrames))
    {
        return std::nullopt;
    }
    return finish(*gate < 0 ? *gate : receiveCanFrame(fd, message, flags));
}
} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openOrPassOn(path, flags, [&] { return orvelsim::real::open(path, flags, mode); });
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openOrPassOn(path, flags, [&] { return orvelsim::real::open64(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openOrPassOn(path, flags,
                        [&] { return orvelsim::real::openat(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openOrPassOn(path, flags,
                        [&] { return orvelsim::real::openat64(dirfd, path, flags, mode); });
}

// The fortified forms that _FORTIFY_SOURCE builds call instead of open().
int __open_2(const char* path, int flags)
{
    return openOrPassOn(path, flags, [&] { return orvelsim::real::open2(path, flags); });
}

int __open64_2(const char* path, int flags)
{
    return openOrPassOn(path, flags, [&] { return orvelsim::real::open64_2(path, flags); });
}

int __openat_2(int dirfd, const char* path, int flags)
{
    return openOrPassOn(path, flags, [&] { return orvelsim::real::openat2(dirfd, path, flags); });
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    return openOrPassOn(path, flags,
                        [&] { return orvelsim::real::openat64_2(dirfd, path, flags); });
}

static FILE* interceptFopen(const char* path, const char* mode,
                            FILE* (*passOn)(const char*, const char*))
{
    const std::optional<std::string> name = simulatedPath(path);
    const std::optional<long> fd =
        name ? programCalls().open(*name, O_RDONLY | O_CLOEXEC, true) : std::nullopt;
    if (!fd)
    {
        return passOn(path, mode);
    }
    if (*fd < 0)
    {
        errno = static_cast<int>(-*fd);
        return nullptr;
    }
    FILE* stream = fdopen(static_cast<int>(*fd), mode);
    if (stream == nullptr)
    {
        const int error = errno;
        close(static_cast<int>(*fd));
        errno = error;
    }
    return stream;
}

FILE* fopen(const char* path, const char* mode)
{
    return interceptFopen(path, mode, orvelsim::real::fopen);
}

FILE* fopen64(const char* path, const char* mode)
{
    return interceptFopen(path, mode, orvelsim::real::fopen64);
}

int close(int fd)
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result = finished(programCalls().close(fd)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::close(fd);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    if (!simulatingOn(fd))
    {
        return orvelsim::real::read(fd, buffer, count);
    }
    pthread_testcancel(); // reads are cancellation points, as libc's are
    for (;;)
    {
        bool waits = false;
        const std::optional<long> result = programCalls().read(fd, buffer, count, waits);
        if (!result)
        {
            return orvelsim::real::read(fd, buffer, count);
        }
        if (*result >= 0 || !waits || *result != -EAGAIN)
        {
            return finish(*result);
        }
        if (const long failure = awaitReadable(fd))
        {
            return finish(failure);
        }
    }
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    if (simulatingOn(fd))
    {
        pthread_testcancel();
        if (const std::optional<long> result = finished(programCalls().write(fd, buffer, count)))
        {
            return *result;
        }
    }
    return orvelsim::real::write(fd, buffer, count);
}

off_t lseek(int fd, off_t offset, int whence) __THROW
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result = finished(programCalls().lseek(fd, offset, whence)))
        {
            return *result;
        }
    }
    return orvelsim::real::lseek(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) __THROW
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result = finished(programCalls().lseek(fd, offset, whence)))
        {
            return *result;
        }
    }
    return orvelsim::real::lseek64(fd, offset, whence);
}

static void* interceptMmap(void* address, size_t length, int prot, int flags, int fd,
                           uint64_t offset, bool& handled)
{
    void* mapped = MAP_FAILED;
    handled = false;
    if ((flags & MAP_ANONYMOUS) == 0 && simulatingOn(fd))
    {
        const std::optional<long> result =
            finished(programCalls().mmap(fd, address, length, prot, flags, offset, &mapped));
        handled = result.has_value();
        if (handled && *result < 0)
        {
            mapped = MAP_FAILED;
        }
    }
    return mapped;
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset) __THROW
{
    bool handled = false;
    void* mapped =
        interceptMmap(address, length, prot, flags, fd, static_cast<uint64_t>(offset), handled);
    return handled ? mapped : orvelsim::real::mmap(address, length, prot, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int prot, int flags, int fd, off64_t offset) __THROW
{
    bool handled = false;
    void* mapped =
        interceptMmap(address, length, prot, flags, fd, static_cast<uint64_t>(offset), handled);
    return handled ? mapped : orvelsim::real::mmap64(address, length, prot, flags, fd, offset);
}

int munmap(void* address, size_t length) __THROW
{
    if (simulating())
    {
        if (const std::optional<long> result = finished(programCalls().munmap(address, length)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::munmap(address, length);
}

int clock_gettime(clockid_t clock, struct timespec* pTime) __THROW
{
    // Never takes the simulator's lock: see SimClock.hpp.
    if (clock == CLOCK_MONOTONIC && orvelsim::simclock::overridden() && simulating())
    {
        const int answer = orvelsim::simclock::answer(pTime);
        if (answer >= 0)
        {
            return static_cast<int>(finish(-answer));
        }
    }
    return orvelsim::real::clock_gettime(clock, pTime);
}

// Sleeps are points where a program waits for its pin writes to take effect: apply them,
// as the SoC would have long done. A simulated clock takes the sleep itself: it moves on
// by the time asked, the boards' events due meanwhile are applied, and the call returns
// at once.
int nanosleep(const struct timespec* pRequest, struct timespec* pRemain)
{
    applyPins();
    if (simulating() && pRequest != nullptr && orvelsim::simclock::sleep(nanosecondsOf(*pRequest)))
    {
        applyPins();
        return 0;
    }
    return orvelsim::real::nanosleep(pRequest, pRemain);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* pRequest,
                    struct timespec* pRemain)
{
    applyPins();
    // An absolute sleep on another clock than the monotonic one is left to the system.
    const bool until = (flags & TIMER_ABSTIME) != 0;
    if (simulating() && pRequest != nullptr && (!until || clock == CLOCK_MONOTONIC) &&
        orvelsim::simclock::sleep(nanosecondsOf(*pRequest), until))
    {
        applyPins();
        return 0;
    }
    return orvelsim::real::clock_nanosleep(clock, flags, pRequest, pRemain);
}

int usleep(useconds_t microseconds)
{
    applyPins();
    if (simulating() && orvelsim::simclock::sleep(static_cast<int64_t>(microseconds) * 1000))
    {
        applyPins();
        return 0;
    }
    return orvelsim::real::usleep(microseconds);
}

// The program's SIGSEGV and SIGTRAP handlers are kept behind the simulator's store trap
// (which then passes them every fault and trap that is not a register store's).
int sigaction(int signal, const struct sigaction* pAction, struct sigaction* pOld) __THROW
{
    if ((signal == SIGSEGV || signal == SIGTRAP) && !Simulator::inside() &&
        orvelsim::StoreTrap::redirectSigaction(signal, pAction, pOld))
    {
        return 0;
    }
    return orvelsim::real::sigaction(signal, pAction, pOld);
}

sighandler_t signal(int number, sighandler_t handler) __THROW
{
    if ((number == SIGSEGV || number == SIGTRAP) && !Simulator::inside())
    {
        struct sigaction action
        {
        };
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        struct sigaction old
        {
        };
        if (orvelsim::StoreTrap::redirectSigaction(number, &action, &old))
        {
            return old.sa_handler; // shares its storage with sa_sigaction, as signal() does
        }
    }
    return orvelsim::real::signal(number, handler);
}

// Sockets: PF_CAN sockets are the simulator's (one end of a socket pair); their calls come
// here, every other socket's pass through.
int socket(int domain, int type, int protocol) __THROW
{
    if (simulating() && domain == PF_CAN)
    {
        if (const std::optional<long> result =
                finished(programCalls().socket(domain, type, protocol)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::socket(domain, type, protocol);
}

int bind(int fd, const struct sockaddr* address, socklen_t length) __THROW
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result = finished(programCalls().bind(fd, address, length)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::bind(fd, address, length);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) __THROW
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result =
                finished(programCalls().setOption(fd, level, name, value, length)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::setsockopt(fd, level, name, value, length);
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* length) __THROW
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result =
                finished(programCalls().getOption(fd, level, name, value, length)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::getsockopt(fd, level, name, value, length);
}

ssize_t send(int fd, const void* buffer, size_t count, int flags)
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result =
                finished(programCalls().send(fd, buffer, count, nullptr, 0)))
        {
            return *result;
        }
    }
    return orvelsim::real::send(fd, buffer, count, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t count, int flags, const struct sockaddr* address,
               socklen_t length)
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result =
                finished(programCalls().send(fd, buffer, count, address, length)))
        {
            return *result;
        }
    }
    return orvelsim::real::sendto(fd, buffer, count, flags, address, length);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    if (simulatingOn(fd) && programCalls().traits(fd))
    {
        msghdr header{};
        orvelsim::Bytes datagram;
        size_t length = 0;
        if (const long refused = gatherDatagram(message, header, datagram, length))
        {
            return finish(refused);
        }
        if (const std::optional<long> result = finished(programCalls().send(
                fd, datagram.empty() ? nullptr : datagram.data(), length,
                static_cast<const sockaddr*>(header.msg_name), header.msg_namelen)))
        {
            return *result;
        }
    }
    return orvelsim::real::sendmsg(fd, message, flags);
}

ssize_t recv(int fd, void* buffer, size_t count, int flags)
{
    return recvfrom(fd, buffer, count, flags, nullptr, nullptr);
}

ssize_t recvfrom(int fd, void* buffer, size_t count, int flags, struct sockaddr* address,
                 socklen_t* length)
{
    if (simulatingOn(fd))
    {
        // As one message, in memory of the simulator's own but for the program's buffer
        // and name.
        struct iovec piece = {buffer, count};
        msghdr message{};
        const std::optional<socklen_t> room =
            length != nullptr ? orvelsim::user::get<socklen_t>(length) : socklen_t{0};
        if (!room)
        {
            return finish(-EFAULT);
        }
        message.msg_name = length != nullptr ? address : nullptr;
        message.msg_namelen = *room;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        if (const std::optional<long> result = receiveSimulated(fd, &message, flags))
        {
            if (*result >= 0 && length != nullptr && !orvelsim::user::put(length, message.msg_namelen))
            {
                return finish(-EFAULT);
            }
            return *result;
        }
    }
    return orvelsim::real::recvfrom(fd, buffer, count, flags, address, length);
}

ssize_t recvmsg(int fd, struct msghdr* message, int flags)
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result = receiveSimulated(fd, message, flags))
        {
            return *result;
        }
    }
    return orvelsim::real::recvmsg(fd, message, flags);
}

} // extern "C"

// Before main(), a preloaded simulator joins the shared Pi that ORVELSIM_SHARED names, or
// else starts the scenario that ORVELSIM_SCENARIO names as this process's own, which it
// keeps whole across the program's fork()s.
__attribute__((constructor)) static void startFromEnvironment()
{
    if (orvelsim::shared::connectToSharedPi())
    {
        return;
    }
    pthread_atfork([] { Simulator::instance().prepareFork(); },
                   [] { Simulator::instance().afterForkInParent(); },
                   [] { Simulator::instance().afterForkInChild(); });
    try
    {
        Simulator::instance().startFromEnvironment();
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "orvelsim: %s\n", error.what());
        _exit(2);
    }
}

namespace orvelsim
{
ProgramCalls& programCalls()
{
    return gReach.load(std::memory_order_acquire) == Reach::Shared ? shared::sharedCalls()
                                                                     : localCalls();
}
} // namespace orvelsim
