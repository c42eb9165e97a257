/*
 * Maps descriptor numbers to simulated files and counts how many numbers name each file id. add()
 * and forget() change the map, the counts and the lock-free bit set together, so that mayTrack()
 * agrees with the table. A file is handed back to the caller only when its last number goes.
 */
#include "ProgramDescriptors.hpp"

namespace orvelsim
{
ProgramDescriptors& ProgramDescriptors::instance()
{
    static ProgramDescriptors* descriptors = new ProgramDescriptors();
    return *descriptors;
}

const ProgramFile* ProgramDescriptors::find(int fd) const
{
    auto it = mByNumber.find(fd);
    return it == mByNumber.end() ? nullptr : &it->second;
}

void ProgramDescriptors::add(int fd, const ProgramFile& file)
{
    forget(fd);
    mByNumber[fd] = file;
    ++mCopies[file.id];
    mark(fd, true);
}

std::optional<ProgramFile> ProgramDescriptors::forget(int fd)
{
    auto it = mByNumber.find(fd);
    if (it == mByNumber.end())
    {
        return std::nullopt;
    }
    // Copied before the erase, which destroys the entry the iterator points to.
    const ProgramFile file = it->second;
    mByNumber.erase(it);
    mark(fd, false);
    auto copies = mCopies.find(file.id);
    // With numbers 5 and 9 on one file the count is 2: forget(5) leaves 1 and returns nothing,
    // forget(9) reaches 0 and returns the file.
    if (--copies->second > 0)
    {
        return std::nullopt;
    }
    mCopies.erase(copies);
    return file;
}

std::vector<ProgramFile> ProgramDescriptors::forgetRange(unsigned first, unsigned last)
{
    std::vector<ProgramFile> gone;
    // numbers() returns a copy, so forget() can erase from the map during the loop.
    for (int fd : numbers())
    {
        if (static_cast<unsigned>(fd) >= first && static_cast<unsigned>(fd) <= last)
        {
            if (std::optional<ProgramFile> file = forget(fd))
            {
                gone.push_back(*file);
            }
        }
    }
    return gone;
}

void ProgramDescriptors::clear()
{
    mByNumber.clear();
    mCopies.clear();
    for (auto& word : tracked::gWords)
    {
        word.store(0);
    }
    tracked::gHigh.store(false);
}

std::vector<int> ProgramDescriptors::numbers() const
{
    std::vector<int> numbers;
    for (const auto& [fd, file] : mByNumber)
    {
        numbers.push_back(fd);
    }
    return numbers;
}

void ProgramDescriptors::mark(int fd, bool on)
{
    if (fd >= tracked::kWords * 64)
    {
        // Numbers this high are rare: the flag stays set once one was tracked.
        if (on)
        {
            tracked::gHigh.store(true, std::memory_order_release);
        }
        return;
    }
    // Descriptor 130 is bit 2 of word 2.
    const uint64_t bit = uint64_t{1} << (fd % 64);
    if (on)
    {
        tracked::gWords[fd / 64].fetch_or(bit, std::memory_order_release);
    }
    else
    {
        tracked::gWords[fd / 64].fetch_and(~bit, std::memory_order_release);
    }
}
} // namespace orvelsim
