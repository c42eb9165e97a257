#include "Client.hpp"

#include "../../Inside.hpp"
#include "../../RealCalls.hpp"
#include "../../Simulator.hpp"
#include "../Requests.hpp"
#include "../Wire.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvelsim::shared
{
namespace
{
char gSocketPath[sizeof(sockaddr_un::sun_path)];
std::atomic<bool> gConfigured{false};
// Counts the shared Pis this process has been pointed at: a thread's connection to an
// earlier one is given up.
std::atomic<unsigned> gTarget{0};

// Static TLS, reached from the store trap's signal handler without allocating.
__attribute__((tls_model("initial-exec"))) thread_local int tConnection = -1;
__attribute__((tls_model("initial-exec"))) thread_local bool tExchanging = false;
__attribute__((tls_model("initial-exec"))) thread_local unsigned tTarget = 0;

// Every thread's connection, so that a forked child can close the parent's.
std::mutex& connectionsLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}
std::vector<int>& connections()
{
    static std::vector<int>* all = new std::vector<int>();
    return *all;
}

void drop(int fd)
{
    {
        std::lock_guard<std::mutex> guard(connectionsLock());
        auto& all = connections();
        all.erase(std::remove(all.begin(), all.end(), fd), all.end());
    }
    real::close(fd);
}

// Closes the thread's connection as the thread ends.
struct ThreadEnd
{
    ~ThreadEnd()
    {
        if (tConnection >= 0)
        {
            drop(tConnection);
            tConnection = -1;
        }
    }
};
thread_local ThreadEnd tThreadEnd;

// Whether the server at the other end of `fd` runs as this process's user (or root): a
// program hands its calls, and takes descriptors and memory, only from a server of its
// own user's, as the server serves only that user's programs.
bool servedByThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return syscall(SYS_getsockopt, fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           (credentials.uid == static_cast<uid_t>(syscall(SYS_geteuid)) || credentials.uid == 0);
}

// A new connection to the server, with raw system calls only (the store trap makes one
// from a signal handler); the descriptor or a negated errno.
int openConnection()
{
    const int fd = static_cast<int>(syscall(SYS_socket, AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0)
    {
        return -errno;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, gSocketPath, sizeof address.sun_path);
    if (syscall(SYS_connect, fd, &address, sizeof address) != 0)
    {
        const int error = errno;
        syscall(SYS_close, fd);
        return -error;
    }
    if (!servedByThisUser(fd))
    {
        syscall(SYS_close, fd);
        return -EACCES;
    }
    return fd;
}

// One exchange on `fd`, interrupted calls made again: 0 or the errno.
int exchangeOn(int fd, const Bytes& request, Bytes& answer, std::vector<int>& descriptors)
{
    if (const int error = wire::send(fd, request))
    {
        return error;
    }
    return wire::receive(fd, answer, descriptors);
}
} // namespace

bool Client::configure(const std::string& socketPath)
{
    if (socketPath.empty() || socketPath.size() >= sizeof gSocketPath)
    {
        return false;
    }
    std::memcpy(gSocketPath, socketPath.c_str(), socketPath.size() + 1);
    gTarget.fetch_add(1);
    gConfigured.store(true, std::memory_order_release);
    return true;
}

bool Client::configured()
{
    return gConfigured.load(std::memory_order_acquire);
}

int Client::connectThread()
{
    if (tConnection >= 0 && tTarget == gTarget.load())
    {
        return 0;
    }
    if (tConnection >= 0)
    {
        drop(tConnection); // to a shared Pi this process no longer uses
        tConnection = -1;
    }
    const int fd = openConnection();
    if (fd < 0)
    {
        return -fd;
    }
    wire::Writer hello;
    hello.put(static_cast<uint16_t>(Request::Hello)).put(kProtocolVersion);
    Bytes answer;
    std::vector<int> descriptors;
    if (exchangeOn(fd, hello.bytes(), answer, descriptors) != 0 ||
        wire::Reader(answer).get<int32_t>() != 0)
    {
        real::close(fd);
        return EPROTO;
    }
    {
        std::lock_guard<std::mutex> guard(connectionsLock());
        connections().push_back(fd);
    }
    (void)&tThreadEnd; // the thread closes it as it ends
    tConnection = fd;
    tTarget = gTarget.load();
    return 0;
}

bool Client::exchange(const Bytes& request, Bytes& answer, std::vector<int>& descriptors)
{
    Simulator::NoCancel noCancel;
    InsideScope inside;
    if (!configured() || connectThread() != 0)
    {
        return false;
    }
    tExchanging = true;
    int error = exchangeOn(tConnection, request, answer, descriptors);
    if (error == EPIPE || error == ECONNRESET)
    {
        // The server closed this connection before the request reached it (it restarted
        // or dropped idle ones): once more on a new one. An answer lost after the request
        // arrived is not asked again.
        drop(tConnection);
        tConnection = -1;
        if (connectThread() == 0)
        {
            error = exchangeOn(tConnection, request, answer, descriptors);
        }
    }
    tExchanging = false;
    if (error != 0)
    {
        if (tConnection >= 0)
        {
            drop(tConnection);
            tConnection = -1;
        }
        for (int fd : descriptors)
        {
            real::close(fd);
        }
        descriptors.clear();
        return false;
    }
    return true;
}

bool Client::exchange(const Bytes& request, Bytes& answer)
{
    std::vector<int> descriptors;
    const bool answered = exchange(request, answer, descriptors);
    for (int fd : descriptors)
    {
        real::close(fd); // no control call hands one out
    }
    return answered;
}

void Client::storeFromSignal(uint64_t generation, uint32_t byteOffset, uint32_t value)
{
    // No allocation here: the packet is built in place.
    struct
    {
        uint16_t kind;
        uint64_t generation;
        uint32_t offset;
        uint32_t value;
    } __attribute__((packed)) store{static_cast<uint16_t>(Request::Store), generation, byteOffset,
                                    value};
    const bool own = tConnection < 0 || tExchanging;
    const int fd = own ? openConnection() : tConnection;
    if (fd < 0)
    {
        return; // the shared Pi has gone: the store goes nowhere, as to a page unmapped
    }
    iovec piece{&store, sizeof store};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    int32_t answer = 0;
    iovec answerPiece{&answer, sizeof answer};
    msghdr reply{};
    reply.msg_iov = &answerPiece;
    reply.msg_iovlen = 1;
    // A fresh connection greets the server first.
    struct
    {
        uint16_t kind;
        uint32_t version;
    } __attribute__((packed)) hello{static_cast<uint16_t>(Request::Hello), kProtocolVersion};
    iovec helloPiece{&hello, sizeof hello};
    msghdr greeting{};
    greeting.msg_iov = &helloPiece;
    greeting.msg_iovlen = 1;
    const auto call = [&](msghdr& out) {
        while (syscall(SYS_sendmsg, fd, &out, MSG_NOSIGNAL) < 0 && errno == EINTR)
        {
        }
        while (syscall(SYS_recvmsg, fd, &reply, 0) < 0 && errno == EINTR)
        {
        }
    };
    const int savedErrno = errno;
    if (own)
    {
        call(greeting);
    }
    call(message);
    if (own)
    {
        syscall(SYS_close, fd);
    }
    errno = savedErrno;
}

void Client::prepareFork()
{
    connectionsLock().lock();
}

void Client::afterForkInParent()
{
    connectionsLock().unlock();
}

void Client::afterForkInChild()
{
    for (int fd : connections())
    {
        real::close(fd);
    }
    connections().clear();
    tConnection = -1;
    tExchanging = false;
    connectionsLock().unlock();
}
} // namespace orvelsim::shared
