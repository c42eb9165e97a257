/*
 * Listens on a Unix socket and serves each accepted connection on a thread of its own until
 * SIGTERM or SIGINT arrives. runServer checks the path, clears a leftover socket, starts the
 * scenario if one is given, and only then binds, so that no client connects to a half-prepared Pi.
 * A startup failure goes through refuse, which also tells the process waiting on readyFd. The
 * signal handler reaches the main loop through gStopPipe, and all connection threads share one
 * ServedFiles object.
 */
#include "Server.hpp"

#include "../../DeviceFile.hpp"
#include "../../Simulator.hpp"
#include "../ControlForms.hpp"
#include "ServedFiles.hpp"
#include "Session.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace orvelsim::shared
{
namespace
{
int gStopPipe[2] = {-1, -1};

// Writing one byte is all it does, because write is async-signal-safe; the byte wakes the poll in
// runServer, which does the shutdown outside the handler.
void onStopSignal(int)
{
    const char byte = 1;
    (void)!write(gStopPipe[1], &byte, 1);
}

// The server says why it cannot run, on standard error and to whoever waits for it.
int refuse(const ServerOptions& options, const std::string& why)
{
    std::fprintf(stderr, "orvelsimd: %s\n", why.c_str());
    if (options.readyFd >= 0)
    {
        const std::string line = why + "\n";
        (void)!write(options.readyFd, line.data(), line.size());
    }
    // Callers return this value directly, and main makes it the exit status.
    return 1;
}

// The socket's directory must be the user's own and closed to everyone else, so that
// nobody else can reach the socket (and the peers' credentials are checked as well).
std::string directoryProblem(const std::string& socketPath)
{
    const size_t slash = socketPath.find_last_of('/');
    // "/run/pi/sock" gives "/run/pi", "/sock" gives "/", and a bare "sock" gives ".".
    const std::string directory = slash == std::string::npos   ? "."
                                  : slash == 0                  ? "/"
                                                                : socketPath.substr(0, slash);
    struct stat status;
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test
    // below.
    if (lstat(directory.c_str(), &status) != 0)
    {
        return "cannot reach the socket's directory " + directory + ": " + std::strerror(errno);
    }
    // 077 covers every group and other bit: mode 0750 leaves 050 and is refused, 0700 leaves 0.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0)
    {
        return "the socket's directory " + directory +
               " must be a directory of the user's own that no one else may enter (mode 0700)";
    }
    return "";
}

// A socket left behind by a server that has gone is taken away; a live one is not.
bool takeOverSocket(const std::string& socketPath, const sockaddr_un& address)
{
    struct stat status;
    if (lstat(socketPath.c_str(), &status) != 0)
    {
        return true;
    }
    // Anything that is not a socket is left untouched, and the start is refused.
    if (!S_ISSOCK(status.st_mode))
    {
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A connection succeeds only while a server listens. The dead file must go, since bind fails
    // on a path that exists.
    const bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return !live && unlink(socketPath.c_str()) == 0;
}

// A peer of the user's own (or root, who may do anything anyway).
bool trusted(int connection)
{
    // The kernel recorded these credentials when the peer connected; the peer does not send them
    // itself.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           (credentials.uid == geteuid() || credentials.uid == 0);
}

pid_t peerProcess(int connection)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length);
    return credentials.pid;
}

// The connections of each process served (one per thread of it).
void noteProcess(pid_t process, int change)
{
    static std::mutex lock;
    static std::map<pid_t, int> connections;
    std::lock_guard<std::mutex> guard(lock);
    // A new process starts from 0. With two threads of one process connected its count is 2 but
    // the map's size is 1; the entry goes when the second leaves.
    if ((connections[process] += change) <= 0)
    {
        connections.erase(process);
    }
    // Stored under the lock, so that an older size cannot overwrite a newer one.
    servedProcesses().store(static_cast<int>(connections.size()));
}

// Each file handed out keeps a descriptor or two here: as many as the system allows.
void raiseDescriptorLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        // Raising the soft limit up to the hard one needs no privilege.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
} // namespace

int runServer(const ServerOptions& options)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too, so a path as long as sun_path is already refused.
    if (options.socketPath.empty() || options.socketPath.size() >= sizeof address.sun_path)
    {
        return refuse(options, "the socket's path is empty or too long");
    }
    std::memcpy(address.sun_path, options.socketPath.c_str(), options.socketPath.size() + 1);
    if (const std::string problem = directoryProblem(options.socketPath); !problem.empty())
    {
        return refuse(options, problem);
    }
    if (!takeOverSocket(options.socketPath, address))
    {
        return refuse(options, "a shared Pi already runs at " + options.socketPath);
    }
    raiseDescriptorLimit();
    DeviceFile::handOutRemotely(true);
    static ServedFiles* files = new ServedFiles(); // lives as long as the process
    Simulator::instance().handOutThrough(*files);
    if (!options.scenario.empty())
    {
        try
        {
            Simulator::instance().start(options.scenario);
        }
        catch (const std::exception& error)
        {
            return refuse(options, error.what());
        }
    }
    const int listening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // The mask makes bind create the socket file without group or other permissions; the previous
    // mask is put back for files created later.
    const mode_t mask = umask(077);
    const bool bound = bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(mask);
    if (!bound || listen(listening, 128) != 0)
    {
        return refuse(options, "cannot listen at " + options.socketPath + ": " + std::strerror(errno));
    }
    // The pipe must exist before the handlers are installed, as they write to it.
    if (pipe2(gStopPipe, O_CLOEXEC) != 0)
    {
        return refuse(options, std::string("no pipe: ") + std::strerror(errno));
    }
    struct sigaction stop{};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // A write to a client that has gone then fails with EPIPE instead of ending the server.
    signal(SIGPIPE, SIG_IGN);
    // Sent only once the socket listens, so whoever reads "ready" can connect at once.
    if (options.readyFd >= 0)
    {
        (void)!write(options.readyFd, "ready\n", 6);
        close(options.readyFd);
    }
    pollfd waits[2] = {{listening, POLLIN, 0}, {gStopPipe[0], POLLIN, 0}};
    while (poll(waits, 2, -1) >= 0 || errno == EINTR)
    {
        if (waits[1].revents != 0)
        {
            break;
        }
        if ((waits[0].revents & POLLIN) == 0)
        {
            continue;
        }
        const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
        {
            continue;
        }
        if (!trusted(connection))
        {
            close(connection);
            continue;
        }
        // The process id is read once, so that both noteProcess calls change the same entry. The
        // thread is detached and never joined: one still serving at shutdown ends with the
        // process.
        std::thread([connection] {
            const pid_t process = peerProcess(connection);
            noteProcess(process, +1);
            serveConnection(connection, *files);
            noteProcess(process, -1);
        }).detach();
    }
    close(listening);
    unlink(options.socketPath.c_str());
    return 0;
}
} // namespace orvelsim::shared
