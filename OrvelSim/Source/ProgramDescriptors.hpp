// The program's descriptors that are the simulated Pi's files, by number, as the
// interposers of this process keep them.
//
// Several numbers may name one file, as dup(), dup2(), dup3() and fcntl(F_DUPFD) make
// them, and the file goes only with the last of them, as the kernel releases a file at
// its last close. Each number carries the file's id on the simulated Pi (this process's
// simulation, or the shared Pi's server) and the traits that the calls on it need.
//
// Whether a number may name a file at all is answered without a lock by one atomic load
// of a bit set, so that the calls on every other descriptor of the program pass at once.
// Everything else runs under the lock of the process's side of the simulated Pi.
#pragma once

#include "DeviceFile.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvelsim
{
struct ProgramFile
{
    uint64_t id = 0;
    FileTraits traits;
};

namespace tracked
{
constexpr int kWords = 64; // descriptors below 4096 in the bit set
// Constant-initialised, so that a call that reaches an interposer before any constructor
// of this library has run finds it.
inline std::atomic<uint64_t> gWords[kWords]{};
inline std::atomic<bool> gHigh{false};
} // namespace tracked

class ProgramDescriptors
{
  public:
    // The process's table (never destroyed, so that calls made while it exits find it).
    static ProgramDescriptors& instance();

    // Whether `fd` may name a file: false is certain, true is checked with find().
    static bool mayTrack(int fd)
    {
        if (fd < 0)
        {
            return false;
        }
        if (fd >= tracked::kWords * 64)
        {
            return tracked::gHigh.load(std::memory_order_acquire);
        }
        return (tracked::gWords[fd / 64].load(std::memory_order_acquire) >> (fd % 64)) & 1u;
    }

    const ProgramFile* find(int fd) const;
    // `fd` names `file` from now on (a number that named another file forgets it first:
    // see forget()).
    void add(int fd, const ProgramFile& file);
    // Forgets `fd`; the file it named when no other number names it any more (its last
    // close), else nothing.
    std::optional<ProgramFile> forget(int fd);
    // Every number from `first` to `last` forgotten (close_range): the files that went
    // with them.
    std::vector<ProgramFile> forgetRange(unsigned first, unsigned last);
    // Everything forgotten, as when the simulated Pi stops.
    void clear();
    // The numbers the table holds.
    std::vector<int> numbers() const;

  private:
    ProgramDescriptors() = default;
    static void mark(int fd, bool on);

    std::map<int, ProgramFile> mByNumber;
    std::map<uint64_t, int> mCopies; // numbers per file
};
} // namespace orvelsim
