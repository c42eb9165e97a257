/*
 * Reads the instruction at a saved thread context's RIP, describes the store it makes, and applies
 * that store's register effects to the same context. decodeStore() fills a Store and changes no
 * register. For a move, OR or AND, performStore() then computes the new memory value and
 * skipStore() moves RIP on. For a string form, stringProgress() reports addresses and count, and
 * finishString() books the elements done. No function here writes the target memory; that is left
 * to the caller.
 */
#include "X86StoreDecoder.hpp"

#if defined(__x86_64__)
#include <cstring>

namespace orvelsim::x86
{
namespace
{
// Indexed by the register number encoded in the instruction, which runs RAX, RCX, RDX, RBX and not
// alphabetically. Entries 8 to 15 need a REX bit.
const int kRegisters[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                            REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

// Apart from the high-byte case the whole 64-bit register comes back, whatever `size` says, so
// bits above the operand are leftovers that users of the value must ignore.
uint64_t registerValue(const ucontext_t* pContext, int number, int size, bool rex)
{
    if (size == 1 && !rex && number >= 4 && number < 8)
    {
        // Without REX these are AH, CH, DH, BH: bits 8..15 of RAX..RBX.
        return (static_cast<uint64_t>(pContext->uc_mcontext.gregs[kRegisters[number - 4]]) >> 8) &
               0xFF;
    }
    return static_cast<uint64_t>(pContext->uc_mcontext.gregs[kRegisters[number]]);
}

// Length of a ModRM memory operand and what follows it, from the ModRM byte at `p`.
bool memoryOperand(const uint8_t* p, size_t& length, int& regField)
{
    const uint8_t modrm = p[0];
    const int mod = modrm >> 6;
    const int rm = modrm & 7;
    regField = (modrm >> 3) & 7;
    if (mod == 3)
    {
        return false; // a register operand cannot have faulted
    }
    length = 1;
    int displacement = mod == 1 ? 1 : (mod == 2 ? 4 : 0);
    if (rm == 4)
    {
        const uint8_t sib = p[length++];
        if (mod == 0 && (sib & 7) == 5)
        {
            displacement = 4;
        }
    }
    else if (mod == 0 && rm == 5)
    {
        displacement = 4; // RIP-relative
    }
    length += displacement;
    return true;
}

// Sign-extends to 64 bits, as the processor does: the byte F0 becomes 0xFFFFFFFFFFFFFFF0, so an
// AND with it keeps the upper bits. memcpy() because an immediate may sit at any alignment.
int64_t immediate(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
    case 1:
        return static_cast<int8_t>(p[0]);
    case 2:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

uint64_t sizeMask(int size)
{
    // Size 8 is apart because shifting a 64-bit value by 64 is undefined; size 2 gives 0xFFFF.
    return size == 8 ? ~uint64_t{0} : ((uint64_t{1} << (8 * size)) - 1);
}

// OR and AND leave CF and OF clear and set ZF, SF and PF from the result.
void setLogicFlags(ucontext_t* pContext, uint64_t result, int size)
{
    constexpr greg_t kCarry = 1 << 0, kParity = 1 << 2, kZero = 1 << 6, kSign = 1 << 7,
                     kOverflow = 1 << 11;
    greg_t& flags = pContext->uc_mcontext.gregs[REG_EFL];
    flags &= ~(kCarry | kParity | kZero | kSign | kOverflow);
    if ((result & sizeMask(size)) == 0)
    {
        flags |= kZero;
    }
    if ((result >> (8 * size - 1)) & 1)
    {
        flags |= kSign;
    }
    // PF looks at the low byte alone, at every operand size, and is set for an even count of ones:
    // 0x03 sets it, 0x01 does not.
    if (__builtin_parity(static_cast<unsigned>(result & 0xFF)) == 0)
    {
        flags |= kParity;
    }
}

// MOVS and STOS with 64-bit addresses and no segment override; false for anything else.
bool decodeString(uint8_t opcode, int fullSize, bool rep, size_t length, Store& store)
{
    switch (opcode)
    {
    case 0xA4: // MOVSB
    case 0xA5: // MOVSW, MOVSD, MOVSQ
        store.operation = Operation::StringMove;
        break;
    case 0xAA: // STOSB
    case 0xAB: // STOSW, STOSD, STOSQ
        store.operation = Operation::StringStore;
        break;
    default:
        return false;
    }
    store.size = (opcode & 1) != 0 ? fullSize : 1;
    store.value = 0;
    store.length = length;
    store.repeated = rep;
    return true;
}
} // namespace

// `store` may be partly filled when this returns false, so its fields count only after true.
bool decodeStore(const ucontext_t* pContext, Store& store)
{
    const auto* start = reinterpret_cast<const uint8_t*>(pContext->uc_mcontext.gregs[REG_RIP]);
    const uint8_t* p = start;
    bool operandSize16 = false;
    bool rep = false;
    bool plainAddressing = true; // 64-bit addresses, no segment override
    for (;; ++p)
    {
        const uint8_t b = *p;
        if (b == 0x66)
        {
            operandSize16 = true;
        }
        else if (b == 0xF3)
        {
            rep = true;
        }
        else if (b == 0x67 || b == 0x2E || b == 0x3E || b == 0x26 || b == 0x36 || b == 0x64 ||
                 b == 0x65)
        {
            plainAddressing = false;
        }
        else if (b != 0xF0)
        {
            break;
        }
    }
    // REX counts only directly before the opcode, hence after the prefix loop. Its W bit outranks
    // 66, so 66 48 89 stores 8 bytes and 66 89 stores 2.
    const bool rex = (*p & 0xF0) == 0x40;
    const uint8_t rexBits = rex ? *p++ : 0;
    const bool wide = (rexBits & 0x08) != 0;
    const int fullSize = wide ? 8 : (operandSize16 ? 2 : 4);
    const uint8_t opcode = *p++;
    store.repeated = false;
    // Tried first because string forms have no ModRM byte: the length is already complete at `p`.
    // With an address-size or segment prefix they are left undecoded, since stringProgress() takes
    // RDI and RSI as they stand.
    if (plainAddressing && decodeString(opcode, fullSize, rep, static_cast<size_t>(p - start), store))
    {
        return true;
    }
    if (rep)
    {
        return false; // REP before anything else is no store form this decoder knows
    }
    size_t operandLength = 0;
    int regField = 0;
    if (!memoryOperand(p, operandLength, regField))
    {
        return false;
    }
    const int source = regField | ((rexBits & 0x04) ? 8 : 0);
    const uint8_t* after = p + operandLength;
    int immediateBytes = 0;
    switch (opcode)
    {
    case 0x88: // MOV r/m8, r8
    case 0x08: // OR r/m8, r8
    case 0x20: // AND r/m8, r8
        store.size = 1;
        store.value = registerValue(pContext, source, 1, rex);
        store.operation = opcode == 0x88   ? Operation::Move
                          : opcode == 0x08 ? Operation::Or
                                           : Operation::And;
        break;
    case 0x89: // MOV r/m, r
    case 0x09: // OR r/m, r
    case 0x21: // AND r/m, r
        store.size = fullSize;
        store.value = registerValue(pContext, source, fullSize, rex);
        store.operation = opcode == 0x89   ? Operation::Move
                          : opcode == 0x09 ? Operation::Or
                                           : Operation::And;
        break;
    case 0xC6: // MOV r/m8, imm8
    case 0xC7: // MOV r/m, imm
        if (regField != 0)
        {
            return false;
        }
        store.size = opcode == 0xC6 ? 1 : fullSize;
        immediateBytes = store.size == 1 ? 1 : (store.size == 2 ? 2 : 4);
        store.value = static_cast<uint64_t>(immediate(after, immediateBytes));
        store.operation = Operation::Move;
        break;
    case 0x80: // group 1, r/m8, imm8
    case 0x81: // group 1, r/m, imm
    case 0x83: // group 1, r/m, imm8 sign-extended
        // The same opcodes also encode ADD, CMP and others; field 1 is OR and 4 is AND.
        if (regField != 1 && regField != 4)
        {
            return false;
        }
        store.size = opcode == 0x80 ? 1 : fullSize;
        immediateBytes = opcode == 0x81 ? (store.size == 2 ? 2 : 4) : 1;
        store.value = static_cast<uint64_t>(immediate(after, immediateBytes));
        store.operation = regField == 1 ? Operation::Or : Operation::And;
        break;
    default:
        return false;
    }
    // Immediates follow the displacement. C7 04 25 with a 32-bit address and value: 1 opcode byte,
    // 6 of operand (ModRM, SIB, displacement) and 4 of immediate make 11.
    store.length = static_cast<size_t>(after - start) + immediateBytes;
    return true;
}

uint64_t performStore(const Store& store, uint64_t old, ucontext_t* pContext)
{
    switch (store.operation)
    {
    case Operation::Or:
        setLogicFlags(pContext, old | store.value, store.size);
        return old | store.value;
    case Operation::And:
        setLogicFlags(pContext, old & store.value, store.size);
        return old & store.value;
    default:
        return store.value;
    }
}

void skipStore(const Store& store, ucontext_t* pContext)
{
    pContext->uc_mcontext.gregs[REG_RIP] += static_cast<greg_t>(store.length);
}

StringProgress stringProgress(const Store& store, const ucontext_t* pContext)
{
    const greg_t* registers = pContext->uc_mcontext.gregs;
    constexpr greg_t kDirection = 1 << 10;
    StringProgress progress;
    progress.destination = static_cast<uintptr_t>(registers[REG_RDI]);
    progress.source = static_cast<uintptr_t>(registers[REG_RSI]);
    progress.remaining = store.repeated ? static_cast<uint64_t>(registers[REG_RCX]) : 1;
    progress.step = (registers[REG_EFL] & kDirection) != 0 ? -store.size : store.size;
    return progress;
}

// Callable for part of a repeated run. REP STOSD with RCX 8 and 3 elements done: RDI moves by 12
// (or -12 with the direction flag set), RCX drops to 5 and RIP stays, so the instruction runs on
// for the rest. `elements` must not exceed the remaining count, or RCX would wrap below zero.
void finishString(const Store& store, ucontext_t* pContext, uint64_t elements)
{
    greg_t* registers = pContext->uc_mcontext.gregs;
    const StringProgress progress = stringProgress(store, pContext);
    const auto moved = static_cast<greg_t>(static_cast<int64_t>(elements) * progress.step);
    registers[REG_RDI] += moved;
    if (store.operation == Operation::StringMove)
    {
        registers[REG_RSI] += moved;
    }
    if (store.repeated)
    {
        registers[REG_RCX] -= static_cast<greg_t>(elements);
    }
    // `progress` was taken before RCX was lowered, so this compares with the count at entry.
    if (elements == progress.remaining)
    {
        skipStore(store, pContext);
    }
}
} // namespace orvelsim::x86
#endif
