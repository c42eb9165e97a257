// The program's memory as a kernel driver reaches it.
//
// The pointers and lengths of a system call are the program's. The kernel copies what a
// call reads into memory of its own (copy_from_user) and what it answers back out
// (copy_to_user), and where the program handed it an address that it cannot read or
// write, the call fails with EFAULT: the program goes on. The simulator's device files
// reach the program's memory only through these copies, so that they answer such a call
// as the kernel does instead of faulting inside the simulator: a fault within a copy ends
// the copy (the simulator's SIGSEGV handler resumes it, see StoreTrap) and it reports
// failure.
#pragma once

#include "Common.hpp"

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvelsim::user
{
// Copies `count` bytes of the program's memory at `from` into the simulator's `to`; false
// when the program cannot read all of them.
bool copyIn(void* to, const void* from, size_t count);
// Copies `count` bytes of the simulator's `from` into the program's memory at `to`; false
// when the program cannot write all of them (what precedes the fault may have been
// written, as by the kernel).
bool copyOut(void* to, const void* from, size_t count);

// A value of the program's memory, or nothing (EFAULT).
template <typename T> std::optional<T> get(const void* from)
{
    T value{};
    return copyIn(&value, from, sizeof value) ? std::optional<T>(value) : std::nullopt;
}

// Stores a value into the program's memory; false (EFAULT) when it cannot.
template <typename T> bool put(void* to, const T& value)
{
    return copyOut(to, &value, sizeof value);
}

// `count` bytes of the program's memory, or nothing (EFAULT).
std::optional<Bytes> bytes(const void* from, size_t count);

// The program's path name: nothing when it cannot be read, or runs on beyond PATH_MAX
// (the kernel answers such a call, with EFAULT or ENAMETOOLONG).
std::optional<std::string> path(const char* from);

// Called first by the simulator's SIGSEGV handler: a fault of this thread within a copy
// resumes the copy, which then fails; any other fault returns here.
void resumeFaultedCopy(const siginfo_t* pInfo);

// On the shared Pi's server, the program's memory is in another process: a request brings
// copies of the pieces of it that the call reads, and room for those it writes, and the
// answer takes back what was written. While an Arena's scope lasts, this thread's copies
// reach those pieces only, and any other address is one the program cannot reach
// (EFAULT): the server never touches memory of its own that a request did not bring.
class Arena
{
  public:
    struct Piece
    {
        uint8_t* data;
        size_t length;
        bool readable; // its bytes came with the request
        bool written = false;
    };
    // Adds a piece; its data stays the caller's.
    void add(uint8_t* data, size_t length, bool readable)
    {
        mPieces.push_back({data, length, readable});
    }
    bool copyIn(void* to, const void* from, size_t count) const;
    bool copyOut(void* to, const void* from, size_t count);
    bool written(size_t piece) const { return mPieces.at(piece).written; }

  private:
    Piece* find(const void* address, size_t count) const;
    mutable std::vector<Piece> mPieces;
};

class ArenaScope
{
  public:
    explicit ArenaScope(Arena& arena);
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

  private:
    Arena* mWas;
};
} // namespace orvelsim::user
