// Directory streams over the simulator's directories (/sys/class/gpio and below, /dev with
// the simulated nodes beside the real ones), so that a program can list the GPIO
// controllers, exported lines and chips as it would on a Pi. A stream opened on a
// simulated directory is the simulator's own object behind the DIR pointer, holding the
// names as they were when it was opened; every call that takes a DIR pointer knows these
// streams and passes any other on to libc. scandir() and its variants, which glibc runs on
// its own internal streams, list a simulated directory themselves.
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "Interposing.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using orvelsim::DirectoryEntry;
using orvelsim::programCalls;
using orvelsim::simulating;

namespace
{
struct SimulatedDirectory
{
    std::vector<DirectoryEntry> entries; // "." and ".." first
    size_t next = 0;
    int fd = -1; // the descriptor it took over (fdopendir), closed with it
    struct dirent entry;
    struct dirent64 entry64;
};

std::mutex gStreamsLock;
std::set<const void*> gStreams;
std::atomic<size_t> gStreamCount{0};

SimulatedDirectory* simulated(DIR* directory)
{
    if (gStreamCount.load(std::memory_order_acquire) == 0)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(gStreamsLock);
    return gStreams.count(directory) != 0 ? reinterpret_cast<SimulatedDirectory*>(directory)
                                          : nullptr;
}

DIR* openStream(std::vector<DirectoryEntry> names, int fd)
{
    auto* stream = new SimulatedDirectory();
    stream->entries = {{".", DT_DIR}, {"..", DT_DIR}};
    stream->entries.insert(stream->entries.end(), names.begin(), names.end());
    stream->fd = fd;
    std::lock_guard<std::mutex> guard(gStreamsLock);
    gStreams.insert(stream);
    gStreamCount.fetch_add(1, std::memory_order_release);
    return reinterpret_cast<DIR*>(stream);
}

// A dirent or dirent64 of the name at position `position` (from 1) of its directory.
template <typename Entry> void setEntry(Entry& entry, const DirectoryEntry& source, size_t position)
{
    std::memset(&entry, 0, sizeof entry);
    entry.d_ino = 1000 + position; // never 0: some programs skip such entries
    entry.d_off = static_cast<decltype(entry.d_off)>(position);
    entry.d_type = source.type;
    const size_t length = std::min(source.name.size(), sizeof entry.d_name - 1);
    std::memcpy(entry.d_name, source.name.data(), length);
    const size_t used = offsetof(Entry, d_name) + length + 1;
    entry.d_reclen = static_cast<unsigned short>(std::min(sizeof entry, (used + 7) & ~size_t{7}));
}

// Fills a dirent or dirent64 with the stream's next entry; null past the end.
template <typename Entry> Entry* fill(SimulatedDirectory& stream, Entry& entry)
{
    if (stream.next >= stream.entries.size())
    {
        return nullptr;
    }
    const DirectoryEntry& source = stream.entries[stream.next++];
    setEntry(entry, source, stream.next);
    return &entry;
}

// The names of a simulated directory, "." and ".." left out; empty when the path is not
// one, and `error` set when it is one that cannot be listed.
std::optional<std::vector<DirectoryEntry>> simulatedNames(const char* path, int& error)
{
    const std::optional<std::string> name = simulating() ? orvelsim::user::path(path) : std::nullopt;
    if (!name || name->empty() || (*name)[0] != '/')
    {
        return std::nullopt;
    }
    std::vector<DirectoryEntry> names;
    const std::optional<int> listed = programCalls().list(*name, names);
    if (!listed)
    {
        return std::nullopt;
    }
    error = *listed;
    return names;
}

// scandir() over a simulated directory: the entries that `filter` keeps, each allocated
// on its own and sorted with `compare`, in a list the caller frees with free().
template <typename Entry, typename Filter, typename Compare>
int scanNames(const std::vector<DirectoryEntry>& names, Entry*** pList, Filter filter,
              Compare compare)
{
    std::vector<Entry*> kept;
    for (size_t i = 0; i < names.size(); ++i)
    {
        auto* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
        if (entry == nullptr)
        {
            std::for_each(kept.begin(), kept.end(), std::free);
            errno = ENOMEM;
            return -1;
        }
        setEntry(*entry, names[i], i + 1);
        if (filter != nullptr && filter(entry) == 0)
        {
            std::free(entry);
            continue;
        }
        kept.push_back(entry);
    }
    if (compare != nullptr)
    {
        std::sort(kept.begin(), kept.end(), [compare](Entry* a, Entry* b) {
            const Entry* left = a;
            const Entry* right = b;
            return compare(&left, &right) < 0;
        });
    }
    auto** list =
        static_cast<Entry**>(std::malloc(sizeof(Entry*) * std::max<size_t>(kept.size(), 1)));
    if (list == nullptr)
    {
        std::for_each(kept.begin(), kept.end(), std::free);
        errno = ENOMEM;
        return -1;
    }
    std::copy(kept.begin(), kept.end(), list);
    *pList = list;
    return static_cast<int>(kept.size());
}

template <typename Entry, typename Filter, typename Compare, typename PassOn>
int scan(const char* path, Entry*** pList, Filter filter, Compare compare, PassOn&& passOn)
{
    int error = 0;
    const std::optional<std::vector<DirectoryEntry>> names = simulatedNames(path, error);
    if (!names)
    {
        return passOn();
    }
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    std::vector<DirectoryEntry> entries = {{".", DT_DIR}, {"..", DT_DIR}};
    entries.insert(entries.end(), names->begin(), names->end());
    return scanNames(entries, pList, filter, compare);
}

template <typename Entry> int fillInto(SimulatedDirectory& stream, Entry* pEntry, Entry** ppResult)
{
    Entry* filled = fill(stream, *pEntry);
    *ppResult = filled;
    return 0;
}
} // namespace

extern "C" {

DIR* opendir(const char* path)
{
    int error = 0;
    std::optional<std::vector<DirectoryEntry>> names = simulatedNames(path, error);
    if (!names)
    {
        return orvelsim::real::opendir(path);
    }
    if (error != 0)
    {
        errno = error;
        return nullptr;
    }
    return openStream(std::move(*names), -1);
}

DIR* fdopendir(int fd)
{
    std::vector<DirectoryEntry> names;
    if (orvelsim::simulatingOn(fd))
    {
        if (const std::optional<long> listed = orvelsim::finished(programCalls().list(fd, names)))
        {
            return *listed < 0 ? nullptr : openStream(std::move(names), fd);
        }
    }
    return orvelsim::real::fdopendir(fd);
}

int closedir(DIR* directory)
{
    SimulatedDirectory* stream = simulated(directory);
    if (stream == nullptr)
    {
        return orvelsim::real::closedir(directory);
    }
    {
        std::lock_guard<std::mutex> guard(gStreamsLock);
        gStreams.erase(stream);
        gStreamCount.fetch_sub(1, std::memory_order_release);
    }
    const int fd = stream->fd;
    delete stream;
    return fd >= 0 ? close(fd) : 0;
}

struct dirent* readdir(DIR* directory)
{
    SimulatedDirectory* stream = simulated(directory);
    return stream ? fill(*stream, stream->entry) : orvelsim::real::readdir(directory);
}

struct dirent64* readdir64(DIR* directory)
{
    SimulatedDirectory* stream = simulated(directory);
    return stream ? fill(*stream, stream->entry64) : orvelsim::real::readdir64(directory);
}

int readdir_r(DIR* directory, struct dirent* pEntry, struct dirent** ppResult)
{
    SimulatedDirectory* stream = simulated(directory);
    return stream ? fillInto(*stream, pEntry, ppResult)
                  : orvelsim::real::readdir_r(directory, pEntry, ppResult);
}

int readdir64_r(DIR* directory, struct dirent64* pEntry, struct dirent64** ppResult)
{
    SimulatedDirectory* stream = simulated(directory);
    return stream ? fillInto(*stream, pEntry, ppResult)
                  : orvelsim::real::readdir64_r(directory, pEntry, ppResult);
}

void rewinddir(DIR* directory) __THROW
{
    if (SimulatedDirectory* stream = simulated(directory))
    {
        stream->next = 0;
        return;
    }
    orvelsim::real::rewinddir(directory);
}

long telldir(DIR* directory) __THROW
{
    SimulatedDirectory* stream = simulated(directory);
    return stream ? static_cast<long>(stream->next) : orvelsim::real::telldir(directory);
}

void seekdir(DIR* directory, long position) __THROW
{
    if (SimulatedDirectory* stream = simulated(directory))
    {
        stream->next = static_cast<size_t>(std::max(position, 0L));
        return;
    }
    orvelsim::real::seekdir(directory, position);
}

int scandir(const char* path, struct dirent*** pList, orvelsim::real::DirentFilter filter,
            orvelsim::real::DirentCompare compare)
{
    return scan(path, pList, filter, compare,
                [&] { return orvelsim::real::scandir(path, pList, filter, compare); });
}

int scandir64(const char* path, struct dirent64*** pList, orvelsim::real::Dirent64Filter filter,
              orvelsim::real::Dirent64Compare compare)
{
    return scan(path, pList, filter, compare,
                [&] { return orvelsim::real::scandir64(path, pList, filter, compare); });
}

int scandirat(int dirfd, const char* path, struct dirent*** pList,
              orvelsim::real::DirentFilter filter, orvelsim::real::DirentCompare compare)
{
    return scan(path, pList, filter, compare,
                [&] { return orvelsim::real::scandirat(dirfd, path, pList, filter, compare); });
}

int scandirat64(int dirfd, const char* path, struct dirent64*** pList,
                orvelsim::real::Dirent64Filter filter, orvelsim::real::Dirent64Compare compare)
{
    return scan(path, pList, filter, compare,
                [&] { return orvelsim::real::scandirat64(dirfd, path, pList, filter, compare); });
}

int dirfd(DIR* directory) __THROW
{
    SimulatedDirectory* stream = simulated(directory);
    if (stream == nullptr)
    {
        return orvelsim::real::dirfd(directory);
    }
    if (stream->fd < 0)
    {
        errno = ENOTSUP; // a stream opened by name has no descriptor
        return -1;
    }
    return stream->fd;
}

} // extern "C"
