// The shared Pi's server: one simulation for the programs of many processes, which
// connect to a UNIX socket in a directory that only the user can enter. Each connection
// is served by a thread of its own (Session), so that a call that waits holds up no other
// program; the simulation's lock serialises the calls as the kernel drivers do, one
// transfer at a time on each adapter and controller, and never one process's transfer
// within another's.
#pragma once

#include <string>

namespace orvelsim::shared
{
struct ServerOptions
{
    std::string socketPath;
    std::string scenario; // a file or a JSON text; empty: no simulation until a client starts one
    int readyFd = -1;     // gets "ready\n" once the socket listens, or the reason it cannot
};

// Runs the server until SIGTERM or SIGINT: 0, or 1 after a message on standard error.
int runServer(const ServerOptions& options);
} // namespace orvelsim::shared
