#include "StoreTrap.hpp"

#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "X86StoreDecoder.hpp"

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
std::atomic<bool> gInstalled{false}; // set under gInstallLock
struct sigaction gChained;           // the program's own disposition of SIGSEGV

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
// Performs the store against the page: the words it changes go to the page's owner.
void emulate(const Watch& watch, uintptr_t address, ucontext_t* pContext, const x86::Store& store)
{
    const uintptr_t page = watch.start.load(std::memory_order_acquire);
    const uintptr_t firstWord = address & ~uintptr_t{3};
    const uintptr_t lastWord = (address + store.size - 1) & ~uintptr_t{3};
    uint64_t old = 0;
    std::memcpy(&old, reinterpret_cast<const void*>(address), static_cast<size_t>(store.size));
    const uint64_t result = x86::performStore(store, old, pContext);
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
    x86::skipStore(store, pContext);
}
#endif

void onFault(int signal, siginfo_t* pInfo, void* pContext)
{
    user::resumeFaultedCopy(pInfo);
#if defined(__x86_64__)
    const auto address = reinterpret_cast<uintptr_t>(pInfo->si_addr);
    const Watch* watch = pInfo->si_code == SEGV_ACCERR ? watchAt(address) : nullptr;
    if (watch != nullptr)
    {
        auto* context = static_cast<ucontext_t*>(pContext);
        x86::Store store{};
        if (x86::decodeStore(context, store))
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
    // On the program's alternate signal stack where it has one: a fault of a stack run
    // out reaches the handler it chained (Python's faulthandler, a sanitizer's) intact.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    real::sigaction(SIGSEGV, &action, &gChained);
    gInstalled.store(true, std::memory_order_release);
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
        install();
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

void StoreTrap::watch(void* start, size_t length, Receiver receiver, void* owner)
{
    installHandler();
    std::lock_guard<std::mutex> guard(gInstallLock);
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
