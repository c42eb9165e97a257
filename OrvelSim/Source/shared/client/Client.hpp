// This process as a client of the shared Pi: where its server listens, and one connection
// per thread, so that a call that waits (a serial port's far end, a pulse) holds up no
// other thread, and the server serves the calls of each thread in their order.
//
// A connection is made at a thread's first call and closed when the thread ends; a
// forked child makes its own (the parent's are not its to use). Requests are made with
// cancellation held off, so that an answer is never left half read.
#pragma once

#include "../../Common.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvelsim::shared
{
class Client
{
  public:
    // Takes the shared Pi at `socketPath` for this process's; false for a path too long
    // for a socket address.
    static bool configure(const std::string& socketPath);
    static bool configured();
    // Connects this thread; 0 or the errno (ECONNREFUSED: no server listens there,
    // EACCES: the server there runs as another user).
    static int connectThread();

    // One request and its answer on this thread's connection, with the descriptors the
    // answer brought; false when the shared Pi cannot be reached.
    static bool exchange(const Bytes& request, Bytes& answer, std::vector<int>& descriptors);
    static bool exchange(const Bytes& request, Bytes& answer);

    // A store into a mapped register page, from the store trap (a signal handler): on the
    // thread's connection unless it is in the middle of a request, else on one of its own.
    static void storeFromSignal(uint64_t generation, uint32_t byteOffset, uint32_t value);

    // fork(): the list of connections is held across it; the child closes the parent's
    // connections and makes its own.
    static void prepareFork();
    static void afterForkInParent();
    static void afterForkInChild();
};
} // namespace orvelsim::shared
