// The libc entry points that reach the Pi's devices. Each one asks the simulator first
// and passes the call on unchanged when it is not about a simulated node, when no
// simulation runs, or when the simulator itself is the caller.
#include "Interposing.hpp"
#include "RealCalls.hpp"
#include "Simulator.hpp"
#include "UserMemory.hpp"
#include "platform/SimClock.hpp"
#include "platform/StoreTrap.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using orvelsim::finish;
using orvelsim::onDescriptor;
using orvelsim::simulating;
using orvelsim::simulatingOn;
using orvelsim::Simulation;
using orvelsim::Simulator;

namespace
{
// The path of a call that may open a simulated node (an absolute one the program's memory
// holds); nothing for one to pass on, which the kernel answers.
std::optional<std::string> simulatedPath(const char* path)
{
    std::optional<std::string> name = simulating() ? orvelsim::user::path(path) : std::nullopt;
    return name && !name->empty() && (*name)[0] == '/' ? name : std::nullopt;
}

// Every variant of open() comes here: the simulator's answer for a node it simulates,
// otherwise what `passOn` (the variant's next definition) gives.
template <typename PassOn> int openOrPassOn(const char* path, int flags, PassOn&& passOn)
{
    const std::optional<std::string> name = simulatedPath(path);
    if (!name)
    {
        return passOn();
    }
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    std::optional<long> result = simulation ? simulation->open(*name, flags) : std::nullopt;
    if (!result)
    {
        return passOn();
    }
    if (*result >= 0 && simulation->tracks(static_cast<int>(*result)))
    {
        call.simulator().noteTracked(static_cast<int>(*result), true);
    }
    return static_cast<int>(finish(*result));
}

// O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared: a plain O_DIRECTORY open
// must not count as one that passes a mode.
bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The caller has to pass a mode only when the flags may create a file, and reading an argument
// that is not there is undefined behaviour, so other opens get 0.
mode_t modeArgument(int flags, va_list arguments)
{
    return takesMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The seconds are widened before the multiplication, so the product is computed in 64 bits: 2 s
// and 500 ns give 2000000500.
int64_t nanosecondsOf(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void applyPins()
{
    if (simulating())
    {
        Simulator::Call call;
        if (Simulation* simulation = call.simulation())
        {
            simulation->gpio().apply();
        }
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

// Reads and writes are cancellation points, as libc's are, also on a simulated node.
void cancellationPoint(int fd)
{
    if (simulatingOn(fd))
    {
        pthread_testcancel();
    }
}

// A read that found nothing on a descriptor whose file waits when empty, unless it is
// non-blocking: waits for it to poll readable, in the kernel and without the simulator's
// lock (a cancellation point, and a signal ends it with EINTR). False with errno set when
// the read is to fail instead.
bool awaitReadable(int fd, bool waits)
{
    if (!waits || errno != EAGAIN)
    {
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0)
    {
        errno = flags < 0 ? errno : EAGAIN;
        return false;
    }
    struct pollfd entry = {fd, POLLIN, 0};
    return orvelsim::real::poll(&entry, 1, -1) >= 0;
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

// An absolute path makes the kernel ignore dirfd, so the simulator can be asked without it. For a
// relative path dirfd matters, and the real call receives it.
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
    // There is no mode to fetch: the fortified headers call these forms only when the program gave
    // none.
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
    if (const std::optional<std::string> name = simulatedPath(path))
    {
        Simulator::Call call;
        int error = 0;
        std::optional<FILE*> stream =
            call.simulation() ? call.simulation()->fopen(*name, mode, error) : std::nullopt;
        if (stream)
        {
            if (*stream == nullptr)
            {
                errno = error;
            }
            return *stream;
        }
    }
    return passOn(path, mode);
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
    if (std::optional<long> result =
            onDescriptor(fd, [fd](Simulation& simulation, Simulator& simulator) {
                // Forgotten before the close: once a descriptor is closed, the kernel may give its
                // number to another open, which must not be taken for this node.
                simulator.noteTracked(fd, false);
                return simulation.close(fd);
            }))
    {
        return static_cast<int>(*result);
    }
    return orvelsim::real::close(fd);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    cancellationPoint(fd);
    for (;;)
    {
        bool waits = false;
        const std::optional<long> result =
            onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
                waits = simulation.device(fd).waitsWhenEmpty();
                return simulation.read(fd, buffer, count);
            });
        if (!result)
        {
            return orvelsim::real::read(fd, buffer, count);
        }
        if (*result >= 0 || !awaitReadable(fd, waits))
        {
            return *result;
        }
    }
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    cancellationPoint(fd);
    // The optional is tested and not the number in it, so an answer of 0 bytes also ends the call
    // here.
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.write(fd, buffer, count);
        }))
    {
        return *result;
    }
    return orvelsim::real::write(fd, buffer, count);
}

off_t lseek(int fd, off_t offset, int whence) __THROW
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.lseek(fd, offset, whence);
        }))
    {
        return *result;
    }
    return orvelsim::real::lseek(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) __THROW
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.lseek(fd, offset, whence);
        }))
    {
        return *result;
    }
    return orvelsim::real::lseek64(fd, offset, whence);
}

static void* interceptMmap(void* address, size_t length, int prot, int flags, int fd,
                           uint64_t offset, bool& handled)
{
    // MAP_FAILED stands unless the simulation stores a mapping, so a refused one needs no further
    // step. `handled` tells that refusal apart from a call that is not the simulator's, which
    // leaves the same value in `mapped`.
    void* mapped = MAP_FAILED;
    handled = false;
    // An anonymous mapping has no file behind it and its fd is ignored, even if it happens to be a
    // simulated node's number.
    if ((flags & MAP_ANONYMOUS) == 0)
    {
        std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.mmap(address, length, prot, flags, fd, offset, &mapped);
        });
        handled = result.has_value();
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
    // There is no descriptor to look up, so an unmapping during a simulation is offered to it by
    // address range. Without an answer, the system unmaps the range.
    if (simulating())
    {
        Simulator::Call call;
        if (Simulation* simulation = call.simulation())
        {
            if (std::optional<long> result = simulation->munmap(address, length))
            {
                return static_cast<int>(finish(*result));
            }
        }
    }
    return orvelsim::real::munmap(address, length);
}

int clock_gettime(clockid_t clock, struct timespec* pTime) __THROW
{
    // Never takes the simulator's lock: see SimClock.hpp.
    if (clock == CLOCK_MONOTONIC && orvelsim::simclock::overridden() && simulating())
    {
        // A negative answer means none, and the real clock is read. Otherwise it is 0 or a
        // positive errno, negated because finish() is given failures as negative numbers: 14
        // becomes -14, and 0 stays 0.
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
    // This first pass covers pin writes made before the sleep. The second, after the simulated
    // clock has moved, covers what changed during it; a real sleep gets only the first.
    applyPins();
    if (simulating() && pRequest != nullptr && orvelsim::simclock::sleep(nanosecondsOf(*pRequest)))
    {
        applyPins();
        // pRemain is left untouched: it has a meaning only for a sleep that a signal interrupted.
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
    // Relative sleeps are offered to the simulated clock whatever clock they name. With
    // TIMER_ABSTIME the request is a point in time and not a length: 5 s means until the clock
    // reads 5000000000 ns, so `until` goes along.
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
    // Widened before the multiplication: 5000000 microseconds make 5000000000 ns, more than 32
    // bits can hold.
    if (simulating() && orvelsim::simclock::sleep(static_cast<int64_t>(microseconds) * 1000))
    {
        applyPins();
        return 0;
    }
    return orvelsim::real::usleep(microseconds);
}

// The program's SIGSEGV handlers are kept behind the simulator's store trap (which then
// passes them every fault that is not a register store).
int sigaction(int signal, const struct sigaction* pAction, struct sigaction* pOld) __THROW
{
    // Calls made from inside the simulator go straight to the system, and so do other signals.
    // When redirectSigaction() returns false, the real call is made as well.
    if (signal == SIGSEGV && !Simulator::inside() &&
        orvelsim::StoreTrap::redirectSigaction(pAction, pOld))
    {
        return 0;
    }
    return orvelsim::real::sigaction(signal, pAction, pOld);
}

sighandler_t signal(int number, sighandler_t handler) __THROW
{
    if (number == SIGSEGV && !Simulator::inside())
    {
        // The handler is wrapped in an action with an empty mask, so that signal() takes the same
        // redirection as sigaction() and cannot displace the trap by another way.
        struct sigaction action
        {
        };
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        struct sigaction old
        {
        };
        if (orvelsim::StoreTrap::redirectSigaction(&action, &old))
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
        Simulator::Call call;
        if (Simulation* simulation = call.simulation())
        {
            const long result = *simulation->socket(domain, type, protocol);
            if (result >= 0)
            {
                call.simulator().noteTracked(static_cast<int>(result), true);
            }
            return static_cast<int>(finish(result));
        }
    }
    return orvelsim::real::socket(domain, type, protocol);
}

// The call goes to the file object behind the descriptor, whose default answer is ENOTSOCK: bind()
// on a simulated node that is no socket fails here and does not reach its memory file.
int bind(int fd, const struct sockaddr* address, socklen_t length) __THROW
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).bind(address, length);
        }))
    {
        return static_cast<int>(*result);
    }
    return orvelsim::real::bind(fd, address, length);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) __THROW
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).setOption(level, name, value, length);
        }))
    {
        return static_cast<int>(*result);
    }
    return orvelsim::real::setsockopt(fd, level, name, value, length);
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* length) __THROW
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).getOption(level, name, value, length);
        }))
    {
        return static_cast<int>(*result);
    }
    return orvelsim::real::getsockopt(fd, level, name, value, length);
}

// Equal to sendto() without an address, so the device sees null and 0. The flags go only to the
// real call; DeviceFile::send() has no parameter for them.
ssize_t send(int fd, const void* buffer, size_t count, int flags)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).send(buffer, count, nullptr, 0);
        }))
    {
        return *result;
    }
    return orvelsim::real::send(fd, buffer, count, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t count, int flags, const struct sockaddr* address,
               socklen_t length)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).send(buffer, count, address, length);
        }))
    {
        return *result;
    }
    return orvelsim::real::sendto(fd, buffer, count, flags, address, length);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            msghdr header{};
            orvelsim::Bytes datagram;
            size_t length = 0;
            if (const long refused = gatherDatagram(message, header, datagram, length))
            {
                return orvelsim::DeviceFile::Answer(refused);
            }
            return simulation.device(fd).send(datagram.empty() ? nullptr : datagram.data(), length,
                                              static_cast<const sockaddr*>(header.msg_name),
                                              header.msg_namelen);
        }))
    {
        return *result;
    }
    return orvelsim::real::sendmsg(fd, message, flags);
}

// The device is asked only for an armed failure and is not given the buffer. With nothing to
// report, the real recv() takes the data from the descriptor and may wait there.
ssize_t recv(int fd, void* buffer, size_t count, int flags)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).receive();
        }))
    {
        return *result;
    }
    return orvelsim::real::recv(fd, buffer, count, flags);
}

ssize_t recvfrom(int fd, void* buffer, size_t count, int flags, struct sockaddr* address,
                 socklen_t* length)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).receive();
        }))
    {
        return *result;
    }
    return orvelsim::real::recvfrom(fd, buffer, count, flags, address, length);
}

ssize_t recvmsg(int fd, struct msghdr* message, int flags)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.device(fd).receive();
        }))
    {
        return *result;
    }
    return orvelsim::real::recvmsg(fd, message, flags);
}

} // extern "C"

// A preloaded simulator starts the scenario named by ORVELSIM_SCENARIO before main().
__attribute__((constructor)) static void startFromEnvironment()
{
    // An exception must not leave a function that the loader runs, where nothing would catch it. A
    // scenario that cannot start therefore ends the process with status 2, before main() and
    // without running exit handlers or static destructors.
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
