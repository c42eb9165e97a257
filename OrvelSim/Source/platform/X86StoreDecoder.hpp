// The x86-64 instructions that compilers emit for stores into device registers: MOV, and
// the OR / AND read-modify-write forms, with 8- to 64-bit operands, register or immediate
// sources, any ModRM memory operand and the usual prefixes; and the string moves and
// stores (MOVS, STOS, with or without REP) that memcpy() and memset() use. The store trap
// uses them to finish, by hand, a store that faulted on a read-only register page; any
// other form it replays (StoreTrap).
#pragma once

#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace orvelsim::x86
{
enum class Operation
{
    Move,
    Or,
    And,
    StringMove, // MOVS: from [RSI] to [RDI], both stepping by the size
    StringStore // STOS: the low `size` bytes of RAX to [RDI], stepping by the size
};

struct Store
{
    Operation operation;
    int size;       // bytes: 1, 2, 4 or 8 (of each element, for the string forms)
    uint64_t value; // source operand
    size_t length;  // of the instruction
    bool repeated;  // a string form with REP: RCX elements
};

// Decodes the instruction at the thread's program counter; false for a form it cannot
// follow.
bool decodeStore(const ucontext_t* pContext, Store& store);
// What the store leaves in memory that held `old` (its low `store.size` bytes). OR and AND
// also set the thread's flags as the instruction does.
uint64_t performStore(const Store& store, uint64_t old, ucontext_t* pContext);
// Resumes the thread after the instruction.
void skipStore(const Store& store, ucontext_t* pContext);

// The string forms' registers, as the instruction leaves them after `elements` elements:
// RDI (and RSI for MOVS) moved on by the direction flag, RCX counted down under REP; the
// thread resumes after the instruction once it has no element left.
struct StringProgress
{
    uintptr_t destination;
    uintptr_t source;
    uint64_t remaining; // elements, 1 without REP
    int step;           // bytes per element, negative while the direction flag is set
};
StringProgress stringProgress(const Store& store, const ucontext_t* pContext);
void finishString(const Store& store, ucontext_t* pContext, uint64_t elements);
} // namespace orvelsim::x86
#endif
