#include "StoreTrap.hpp"

#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "X86StoreDecoder.hpp"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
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
    int backingFd = -1;
    off_t backingOffset = 0;
    StoreTrap::Receiver receiver = nullptr;
    void* owner = nullptr;
};

// A fixed table: the fault handler must not allocate.
constexpr int kWatches = 64;
Watch gWatches[kWatches];
std::mutex gInstallLock;
std::atomic<bool> gInstalled{false};     // the SIGSEGV handler; set under gInstallLock
std::atomic<bool> gTrapInstalled{false}; // the SIGTRAP handler; likewise
struct sigaction gChained;               // the program's own disposition of SIGSEGV
struct sigaction gChainedTrap;           // and of SIGTRAP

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

// Hands on a signal that is not the simulator's to the program's own disposition.
void chain(int signal, siginfo_t* pInfo, void* pContext, const struct sigaction& chained)
{
    if ((chained.sa_flags & SA_SIGINFO) != 0 && chained.sa_sigaction != nullptr)
    {
        chained.sa_sigaction(signal, pInfo, pContext);
    }
    else if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN)
    {
        chained.sa_handler(signal);
    }
    else if (chained.sa_handler == SIG_DFL)
    {
        // The default action: a fault re-run once the handler returns ends the program
        // as it would have without the simulator; a trap has run already, so it is raised
        // again.
        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        syscall(SYS_rt_sigaction, signal, &fallback, nullptr, sizeof(sigset_t));
        if (signal == SIGTRAP)
        {
            syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), SIGTRAP);
        }
    }
}

#if defined(__x86_64__)
constexpr size_t kPage = 4096;
constexpr greg_t kTrapFlag = 1 << 8;

// Hands the words of [address, address + size) that `bytes` (in memory order) change to
// the page's owner, each whole as the page holds it with the new bytes in.
void writeWords(const Watch& watch, uintptr_t address, size_t size, const uint8_t* bytes)
{
    const uintptr_t page = watch.start.load(std::memory_order_acquire);
    const uintptr_t firstWord = address & ~uintptr_t{3};
    const uintptr_t lastWord = (address + size - 1) & ~uintptr_t{3};
    for (uintptr_t word = firstWord; word <= lastWord; word += 4)
    {
        uint8_t current[4];
        std::memcpy(current, reinterpret_cast<const void*>(word), 4);
        for (uintptr_t i = 0; i < 4; ++i)
        {
            if (word + i >= address && word + i < address + size)
            {
                current[i] = bytes[word + i - address];
            }
        }
        uint32_t value;
        std::memcpy(&value, current, 4);
        watch.receiver(watch.owner, static_cast<uint32_t>(word - page), value);
    }
}

// A decoded MOV, OR or AND: performed against the page, its words to the owner.
void emulate(const Watch& watch, uintptr_t address, ucontext_t* pContext, const x86::Store& store)
{
    uint64_t old = 0;
    std::memcpy(&old, reinterpret_cast<const void*>(address), static_cast<size_t>(store.size));
    const uint64_t result = x86::performStore(store, old, pContext);
    uint8_t bytes[8];
    std::memcpy(bytes, &result, sizeof bytes);
    writeWords(watch, address, static_cast<size_t>(store.size), bytes);
    x86::skipStore(store, pContext);
}

// A decoded MOVS or STOS: its elements, as long as they land in the watched pages; the
// rest runs as the program's (and faults again where it comes back to them).
void emulateString(const Watch& watch, ucontext_t* pContext, const x86::Store& store)
{
    const x86::StringProgress progress = x86::stringProgress(store, pContext);
    const uintptr_t start = watch.start.load(std::memory_order_acquire);
    const auto size = static_cast<uintptr_t>(store.size);
    uint64_t done = 0;
    while (done < progress.remaining)
    {
        const uintptr_t offset = static_cast<uintptr_t>(static_cast<int64_t>(done) * progress.step);
        const uintptr_t destination = progress.destination + offset;
        if (destination < start || destination + size > start + watch.length)
        {
            break;
        }
        uint8_t bytes[8];
        if (store.operation == x86::Operation::StringMove)
        {
            std::memcpy(bytes, reinterpret_cast<const void*>(progress.source + offset), size);
        }
        else
        {
            const auto rax = static_cast<uint64_t>(pContext->uc_mcontext.gregs[REG_RAX]);
            std::memcpy(bytes, &rax, sizeof bytes);
        }
        writeWords(watch, destination, size, bytes);
        ++done;
    }
    x86::finishString(store, pContext, done);
}

// The replay of a store in a form the decoder does not know (see StoreTrap.hpp). One
// runs at a time, on the thread in gReplayer; its state lives here rather than on the
// thread, so that a program that loads the simulator late loses no static TLS to it.
struct Replay
{
    const Watch* watch;
    uintptr_t region; // the scratch pages: the faulting one and the next, within the watch
    size_t length;
    int pass; // 1: over the complement, 2: over the page's own bytes
    greg_t registers[NGREG];
    uint8_t original[2 * kPage];
    uint8_t overComplement[2 * kPage];
};
std::atomic<long> gReplayer{0};
Replay gReplay;

long threadId()
{
    return syscall(SYS_gettid);
}

void fillScratch(bool complement)
{
    auto* scratch = reinterpret_cast<uint8_t*>(gReplay.region);
    for (size_t i = 0; i < gReplay.length; ++i)
    {
        scratch[i] = complement ? static_cast<uint8_t>(~gReplay.original[i]) : gReplay.original[i];
    }
}

void mapBack()
{
    const Watch& watch = *gReplay.watch;
    const off_t offset =
        watch.backingOffset + static_cast<off_t>(gReplay.region - watch.start.load());
    syscall(SYS_mmap, gReplay.region, gReplay.length, PROT_READ, MAP_SHARED | MAP_FIXED,
            watch.backingFd, offset);
}

void startReplay(const Watch& watch, uintptr_t address, ucontext_t* pContext)
{
    long free = 0;
    while (!gReplayer.compare_exchange_weak(free, threadId()))
    {
        free = 0;
        syscall(SYS_sched_yield);
    }
    const uintptr_t start = watch.start.load(std::memory_order_acquire);
    gReplay.watch = &watch;
    gReplay.region = address & ~(kPage - 1);
    gReplay.length = std::min<uintptr_t>(2 * kPage, start + watch.length - gReplay.region);
    gReplay.pass = 1;
    std::memcpy(gReplay.original, reinterpret_cast<const void*>(gReplay.region), gReplay.length);
    std::memcpy(gReplay.registers, pContext->uc_mcontext.gregs, sizeof gReplay.registers);
    syscall(SYS_mmap, gReplay.region, gReplay.length, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    fillScratch(true);
    pContext->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void endReplay(ucontext_t* pContext)
{
    mapBack();
    pContext->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    gReplayer.store(0, std::memory_order_release);
}

// The single step of a replay has run: the second run, or the words it wrote.
void stepped(ucontext_t* pContext)
{
    if (gReplay.pass == 1)
    {
        std::memcpy(gReplay.overComplement, reinterpret_cast<const void*>(gReplay.region),
                    gReplay.length);
        std::memcpy(pContext->uc_mcontext.gregs, gReplay.registers, sizeof gReplay.registers);
        pContext->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
        fillScratch(false);
        gReplay.pass = 2;
        return;
    }
    // Over the page's own bytes: what the one real run would have left.
    constexpr size_t kWords = 2 * kPage / 4;
    static uint32_t written[kWords]; // offsets within the region, then their values
    static uint32_t values[kWords];
    size_t count = 0;
    const auto* result = reinterpret_cast<const uint8_t*>(gReplay.region);
    for (size_t word = 0; word + 4 <= gReplay.length; word += 4)
    {
        bool changed = false;
        for (size_t i = word; i < word + 4; ++i)
        {
            changed = changed || result[i] != gReplay.original[i] ||
                      gReplay.overComplement[i] != static_cast<uint8_t>(~gReplay.original[i]);
        }
        if (changed)
        {
            written[count] = static_cast<uint32_t>(word);
            std::memcpy(&values[count], result + word, 4);
            ++count;
        }
    }
    const Watch& watch = *gReplay.watch;
    const uintptr_t base = gReplay.region - watch.start.load();
    mapBack();
    for (size_t i = 0; i < count; ++i)
    {
        watch.receiver(watch.owner, static_cast<uint32_t>(base + written[i]), values[i]);
    }
    endReplay(pContext); // maps the page back once more: harmless, and the turn passes on
}
#endif

void onFault(int signal, siginfo_t* pInfo, void* pContext)
{
    user::resumeFaultedCopy(pInfo);
#if defined(__x86_64__)
    auto* context = static_cast<ucontext_t*>(pContext);
    if (gReplayer.load(std::memory_order_acquire) == threadId())
    {
        endReplay(context); // the replayed instruction faults elsewhere: the program's fault
    }
    const auto address = reinterpret_cast<uintptr_t>(pInfo->si_addr);
    const Watch* watch = pInfo->si_code == SEGV_ACCERR ? watchAt(address) : nullptr;
    if (watch != nullptr)
    {
        x86::Store store{};
        if (!x86::decodeStore(context, store))
        {
            startReplay(*watch, address, context);
        }
        else if (store.operation == x86::Operation::StringMove ||
                 store.operation == x86::Operation::StringStore)
        {
            emulateString(*watch, context, store);
        }
        else
        {
            emulate(*watch, address, context, store);
        }
        return;
    }
#endif
    chain(signal, pInfo, pContext, gChained);
}

void onTrap(int signal, siginfo_t* pInfo, void* pContext)
{
#if defined(__x86_64__)
    if (pInfo != nullptr && pInfo->si_code == TRAP_TRACE &&
        gReplayer.load(std::memory_order_acquire) == threadId())
    {
        stepped(static_cast<ucontext_t*>(pContext));
        return;
    }
#endif
    chain(signal, pInfo, pContext, gChainedTrap);
}

void install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction& chained,
             std::atomic<bool>& installed)
{
    struct sigaction action
    {
    };
    action.sa_sigaction = handler;
    // On the program's alternate signal stack where it has one: a fault of a stack run
    // out reaches the handler it chained (Python's faulthandler, a sanitizer's) intact.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    real::sigaction(signal, &action, &chained);
    installed.store(true, std::memory_order_release);
}
} // namespace

void StoreTrap::installHandler()
{
    if (gInstalled.load(std::memory_order_acquire))
    {
        return;
    }
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (!gInstalled.load(std::memory_order_relaxed))
    {
        install(SIGSEGV, onFault, gChained, gInstalled);
    }
}

bool StoreTrap::supported()
{
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

void StoreTrap::watch(void* start, size_t length, int backingFd, off_t backingOffset,
                      Receiver receiver, void* owner)
{
    installHandler();
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (!gTrapInstalled.load(std::memory_order_relaxed))
    {
        install(SIGTRAP, onTrap, gChainedTrap, gTrapInstalled);
    }
    for (Watch& watch : gWatches)
    {
        if (watch.start.load() == 0)
        {
            watch.length = length;
            watch.backingFd = backingFd;
            watch.backingOffset = backingOffset;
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
        // Frees the slot only if it still holds this start; other slots are untouched.
        watch.start.compare_exchange_strong(expected, 0);
    }
}

bool StoreTrap::redirectSigaction(int signal, const struct sigaction* pAction,
                                  struct sigaction* pOld)
{
    std::lock_guard<std::mutex> guard(gInstallLock);
    const bool installed = signal == SIGSEGV ? gInstalled.load() : gTrapInstalled.load();
    if (!installed || (signal != SIGSEGV && signal != SIGTRAP))
    {
        return false;
    }
    struct sigaction& chained = signal == SIGSEGV ? gChained : gChainedTrap;
    if (pOld != nullptr)
    {
        *pOld = chained;
    }
    if (pAction != nullptr)
    {
        chained = *pAction;
    }
    return true;
}
} // namespace orvelsim
