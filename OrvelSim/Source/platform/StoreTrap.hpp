// Every store of the program into a register page, one by one.
//
// On the SoC a write to GPSETn or GPCLRn acts at once, so two writes in a row both take
// effect. A plain memory page cannot do that: the second write would overwrite the
// first. So the program's mappings of the GPIO page are read-only; each store faults,
// and the fault handler works out the 32-bit words it writes, hands them to the page's
// owner, and resumes the program after the instruction. Reads cost nothing.
//
// The forms compilers emit for register stores (MOV, the OR / AND read-modify-write
// forms) and the string moves and stores of memcpy() and memset() are decoded and done by
// hand (X86StoreDecoder). Any other storing instruction (a vector store of any width and
// encoding, XCHG, a locked read-modify-write) is replayed: the page is swapped for a
// writable scratch copy and the instruction single-stepped on it twice, once over the
// complement of the page's bytes and once over the bytes themselves, its registers put
// back in between. A byte it writes differs from the first background or the second (a
// byte cannot equal both), so every word it writes is found, also one written with the
// value it held; the second run leaves the memory and registers as the one real run
// would. The words go to the owner as for any store, the page is mapped back, and the
// program goes on after the instruction. Replays take turns; while one runs, another
// thread's access to the same page meets the scratch copy.
//
// The same handler ends a copy of the program's memory that faults (UserMemory), so that
// the call fails with EFAULT as in the kernel. It stays first in line for SIGSEGV (and,
// once a page is watched, for SIGTRAP, which the replay's single steps raise): a handler
// that the program (or a sanitizer, or Python's faulthandler) installs later is kept and
// called for every fault that is not the simulator's. Under a debugger, the replay's
// SIGTRAPs are the program's to pass on.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace orvelsim
{
class StoreTrap
{
  public:
    // Receives one 32-bit word stored at `byteOffset` within the trapped page.
    using Receiver = void (*)(void* owner, uint32_t byteOffset, uint32_t value);

    // Whether stores can be trapped on this machine (x86-64); elsewhere pages are mapped
    // writable and their owner applies stores as it finds them.
    static bool supported();
    // Installs the SIGSEGV handler, once.
    static void installHandler();
    // Traps stores into [start, start + length), a shared read-only mapping of
    // `backingFd` at `backingOffset` (which the replay maps back); installs the handlers
    // on first use.
    static void watch(void* start, size_t length, int backingFd, off_t backingOffset,
                      Receiver receiver, void* owner);
    static void unwatch(void* start);

    // The program's own disposition of SIGSEGV or SIGTRAP while the simulator's handler
    // is installed; false when it is not (the call then goes to the system).
    static bool redirectSigaction(int signal, const struct sigaction* pAction,
                                  struct sigaction* pOld);
};
} // namespace orvelsim
