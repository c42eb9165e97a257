#include "StoreTrap.hpp"

#include "../RealCalls.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ucontext.h>
#include <unistd.h>

namespace orvelsim
{
namespace
{
struct Watch
{
    std::atomic<uintptr_t> start{0};
    size_t length = 0;
    StoreTrap::Receiver receiver = nullptr;
    void* owner = nullptr;
};

// A fixed table: the fault handler must not allocate.
constexpr int kWatches = 64;
Watch gWatches[kWatches];
std::mutex gInstallLock;
bool gInstalled = false;
struct sigaction gChained; // the program's own disposition of SIGSEGV

const Watch* watchAt(uintptr_t address)
{
    for (const Watch& watch : gWatches)
    {
        const uintptr_t start = watch.start.load(std::memory_order_acquire);
        if (start != 0 && address >= start && address < start + watch.length)
        {
            return &watch;
        }
    }
    return nullptr;
}

void chain(int signal, siginfo_t* pInfo, void* pContext)
{
    const struct sigaction chained = gChained;
    if ((chained.sa_flags & SA_SIGINFO) != 0 && chained.sa_sigaction != nullptr)
    {
        chained.sa_sigaction(signal, pInfo, pContext);
    }
    else if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN)
    {
        chained.sa_handler(signal);
    }
    else
    {
        // The default action: returning re-runs the faulting instruction, which then
        // ends the program as it would have without the simulator.
        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        real::sigaction(SIGSEGV, &fallback, nullptr);
    }
}

#if defined(__x86_64__)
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

const int kRegisters[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                            REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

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

// Decodes the instruction at the program counter; false for a form it cannot follow.
bool decode(const ucontext_t* pContext, Store& store)
{
    const auto* start = reinterpret_cast<const uint8_t*>(pContext->uc_mcontext.gregs[REG_RIP]);
    const uint8_t* p = start;
    bool operandSize16 = false;
    for (;; ++p)
    {
        const uint8_t b = *p;
        if (b == 0x66)
        {
            operandSize16 = true;
        }
        else if (b != 0x67 && b != 0xF0 && b != 0x2E && b != 0x3E && b != 0x26 && b != 0x36 &&
                 b != 0x64 && b != 0x65)
        {
            break;
        }
    }
    const bool rex = (*p & 0xF0) == 0x40;
    const uint8_t rexBits = rex ? *p++ : 0;
    const bool wide = (rexBits & 0x08) != 0;
    const int fullSize = wide ? 8 : (operandSize16 ? 2 : 4);
    const uint8_t opcode = *p++;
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
    store.length = static_cast<size_t>(after - start) + immediateBytes;
    return true;
}

uint64_t sizeMask(int size)
{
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
    if (__builtin_parity(static_cast<unsigned>(result & 0xFF)) == 0)
    {
        flags |= kParity;
    }
}

// Performs the store against the page: the words it changes go to the page's owner.
void emulate(const Watch& watch, uintptr_t address, ucontext_t* pContext, const Store& store)
{
    const uintptr_t page = watch.start.load(std::memory_order_acquire);
    const uintptr_t firstWord = address & ~uintptr_t{3};
    const uintptr_t lastWord = (address + store.size - 1) & ~uintptr_t{3};
    uint64_t old = 0;
    std::memcpy(&old, reinterpret_cast<const void*>(address), static_cast<size_t>(store.size));
    uint64_t result = store.value;
    if (store.operation == Operation::Or)
    {
        result = old | store.value;
    }
    else if (store.operation == Operation::And)
    {
        result = old & store.value;
    }
    if (store.operation != Operation::Move)
    {
        setLogicFlags(pContext, result, store.size);
    }
    for (uintptr_t word = firstWord; word <= lastWord; word += 4)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, reinterpret_cast<const void*>(word), 4);
        for (int i = 0; i < 4; ++i)
        {
            const uintptr_t at = word + i;
            if (at >= address && at < address + store.size)
            {
                bytes[i] = static_cast<uint8_t>(result >> (8 * (at - address)));
            }
        }
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        watch.receiver(watch.owner, static_cast<uint32_t>(word - page), value);
    }
    pContext->uc_mcontext.gregs[REG_RIP] += static_cast<greg_t>(store.length);
}
#endif

void onFault(int signal, siginfo_t* pInfo, void* pContext)
{
#if defined(__x86_64__)
    const auto address = reinterpret_cast<uintptr_t>(pInfo->si_addr);
    const Watch* watch = pInfo->si_code == SEGV_ACCERR ? watchAt(address) : nullptr;
    if (watch != nullptr)
    {
        auto* context = static_cast<ucontext_t*>(pContext);
        Store store{};
        if (decode(context, store))
        {
            emulate(*watch, address, context, store);
            return;
        }
        static const char message[] =
            "orvelsim: an instruction writes the simulated GPIO registers in a form the "
            "simulator cannot follow\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
    }
#endif
    chain(signal, pInfo, pContext);
}

void install()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    real::sigaction(SIGSEGV, &action, &gChained);
    gInstalled = true;
}
} // namespace

bool StoreTrap::supported()
{
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

void StoreTrap::watch(void* start, size_t length, Receiver receiver, void* owner)
{
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (!gInstalled)
    {
        install();
    }
    for (Watch& watch : gWatches)
    {
        if (watch.start.load() == 0)
        {
            watch.length = length;
            watch.receiver = receiver;
            watch.owner = owner;
            watch.start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
            return;
        }
    }
    static const char message[] = "orvelsim: too many mappings of the GPIO registers\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
}

void StoreTrap::unwatch(void* start)
{
    for (Watch& watch : gWatches)
    {
        uintptr_t expected = reinterpret_cast<uintptr_t>(start);
        watch.start.compare_exchange_strong(expected, 0);
    }
}

bool StoreTrap::redirectSigaction(const struct sigaction* pAction, struct sigaction* pOld)
{
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (!gInstalled)
    {
        return false;
    }
    if (pOld != nullptr)
    {
        *pOld = gChained;
    }
    if (pAction != nullptr)
    {
        gChained = *pAction;
    }
    return true;
}
} // namespace orvelsim
