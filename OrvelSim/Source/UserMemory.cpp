#include "UserMemory.hpp"

#include "platform/StoreTrap.hpp"

#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstring>

namespace orvelsim::user
{
namespace
{
// Where a faulted copy of this thread resumes. Static TLS, so that the signal handler
// reaches it without allocating, also on a thread that never copied.
struct CopyGuard
{
    sigjmp_buf landing;
    volatile sig_atomic_t copying;
};
__attribute__((tls_model("initial-exec"))) thread_local CopyGuard tGuard;

// Runs `access`, plain loads and stores of the program's memory and nothing else (it
// must leave no lock held and nothing allocated when it is cut short); false when one of
// them faulted. The landing point saves no signal mask: the handler runs with SIGSEGV
// unblocked (SA_NODEFER), so that leaving it leaves the mask as it was.
template <typename Access> bool guarded(Access&& access)
{
    StoreTrap::installHandler();
    if (sigsetjmp(tGuard.landing, 0) != 0)
    {
        tGuard.copying = 0;
        return false;
    }
    tGuard.copying = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    access();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuard.copying = 0;
    return true;
}

bool guardedCopy(void* to, const void* from, size_t count)
{
    return guarded([&] { std::memcpy(to, from, count); });
}

// What the kernel refuses before it touches anything: a range that wraps around, and the
// first page, which it keeps out of every program's mappings (vm.mmap_min_addr).
bool plausible(const void* address, size_t count)
{
    constexpr uintptr_t kFirstPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(address);
    return start >= kFirstPage && start + count >= start;
}

// The request's pieces that this thread of the shared Pi's server serves, if any.
thread_local Arena* tArena = nullptr;
} // namespace

bool copyIn(void* to, const void* from, size_t count)
{
    if (tArena != nullptr)
    {
        return tArena->copyIn(to, from, count);
    }
    return count == 0 || (plausible(from, count) && guardedCopy(to, from, count));
}

bool copyOut(void* to, const void* from, size_t count)
{
    if (tArena != nullptr)
    {
        return tArena->copyOut(to, from, count);
    }
    return count == 0 || (plausible(to, count) && guardedCopy(to, from, count));
}

Arena::Piece* Arena::find(const void* address, size_t count) const
{
    const auto start = reinterpret_cast<uintptr_t>(address);
    for (Piece& piece : mPieces)
    {
        const auto first = reinterpret_cast<uintptr_t>(piece.data);
        if (start >= first && start - first <= piece.length && count <= piece.length - (start - first))
        {
            return &piece;
        }
    }
    return nullptr;
}

bool Arena::copyIn(void* to, const void* from, size_t count) const
{
    const Piece* piece = count == 0 ? nullptr : find(from, count);
    if (count != 0 && (piece == nullptr || !piece->readable))
    {
        return false;
    }
    std::memcpy(to, from, count);
    return true;
}

bool Arena::copyOut(void* to, const void* from, size_t count)
{
    Piece* piece = count == 0 ? nullptr : find(to, count);
    if (count != 0 && piece == nullptr)
    {
        return false;
    }
    std::memcpy(to, from, count);
    if (piece != nullptr)
    {
        piece->written = true;
    }
    return true;
}

ArenaScope::ArenaScope(Arena& arena) : mWas(tArena)
{
    tArena = &arena;
}

ArenaScope::~ArenaScope()
{
    tArena = mWas;
}


std::optional<Bytes> bytes(const void* from, size_t count)
{
    Bytes copy(count);
    if (!copyIn(copy.data(), from, count))
    {
        return std::nullopt;
    }
    return copy;
}

std::optional<std::string> path(const char* from)
{
    char name[PATH_MAX];
    size_t length = PATH_MAX;
    // strnlen reads no further than the word holding the terminator, never into the
    // page after it.
    const auto copy = [&] {
        length = strnlen(from, PATH_MAX);
        std::memcpy(name, from, length);
    };
    if (!plausible(from, 1) || !guarded(copy) || length == PATH_MAX)
    {
        return std::nullopt;
    }
    return std::string(name, length);
}

void resumeFaultedCopy(const siginfo_t* pInfo)
{
    // Faults the hardware raised, not a SIGSEGV sent with kill().
    if (tGuard.copying != 0 && pInfo != nullptr && pInfo->si_code > 0)
    {
        siglongjmp(tGuard.landing, 1);
    }
}
} // namespace orvelsim::user
