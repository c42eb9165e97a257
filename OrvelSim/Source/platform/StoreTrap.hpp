// Every store of the program into a register page, one by one.
//
// On the SoC a write to GPSETn or GPCLRn acts at once, so two writes in a row both take
// effect. A plain memory page cannot do that: the second write would overwrite the
// first. So the program's mappings of the GPIO page are read-only; each store faults,
// and the fault handler decodes the storing instruction (x86-64: MOV, and the OR / AND
// read-modify-write forms compilers emit), hands the 32-bit words written to the page's
// owner, and resumes the program after the instruction. Reads cost nothing.
//
// The same handler ends a copy of the program's memory that faults (UserMemory), so that
// the call fails with EFAULT as in the kernel. It stays first in line for SIGSEGV: a
// handler that the program (or a sanitizer, or Python's faulthandler) installs later is
// kept and called for every fault that is not the simulator's.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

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
    // Installs the handler, once.
    static void installHandler();
    // Traps stores into [start, start + length); installs the handler on first use.
    static void watch(void* start, size_t length, Receiver receiver, void* owner);
    static void unwatch(void* start);

    // The program's own SIGSEGV disposition while the handler is installed; false when
    // the handler is not installed (the call then goes to the system).
    static bool redirectSigaction(const struct sigaction* pAction, struct sigaction* pOld);
};
} // namespace orvelsim
