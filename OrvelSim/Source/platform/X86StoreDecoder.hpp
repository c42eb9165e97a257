// The x86-64 instructions that compilers emit for stores into device registers: MOV, and
// the OR / AND read-modify-write forms, with 8- to 64-bit operands, register or immediate
// sources, any ModRM memory operand and the usual prefixes. The store trap uses them to
// finish, by hand, a store that faulted on a read-only register page.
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
    And
};

struct Store
{
    Operation operation;
    int size;       // bytes: 1, 2, 4 or 8
    uint64_t value; // source operand
    size_t length;  // of the instruction
};

// Decodes the instruction at the thread's program counter; false for a form it cannot
// follow.
bool decodeStore(const ucontext_t* pContext, Store& store);
// What the store leaves in memory that held `old` (its low `store.size` bytes). OR and AND
// also set the thread's flags as the instruction does.
uint64_t performStore(const Store& store, uint64_t old, ucontext_t* pContext);
// Resumes the thread after the instruction.
void skipStore(const Store& store, ucontext_t* pContext);
} // namespace orvelsim::x86
#endif
