// The instant device: a library preloaded ahead of the simulator into bench/python_bench.py's
// process that records the system calls of one run of a job, with what the simulated
// devices answered, and then answers the same calls of later runs at once from that
// record, without passing them on. A job timed on it costs its own code and the shim's
// few nanoseconds per call, and none of the simulator's: the share of each way of doing
// the job (OrvelPy, pure Python, the floor) is then measured directly instead of as the
// difference of two timings that both carry the simulator.
//
// Only the thread that starts a recording or a replay has its calls recorded or
// answered; every other call, and every call outside the two, passes straight on. The
// monotonic clock is answered only for CLOCK_MONOTONIC (the program's sleeps read it), so
// that the timing's own CLOCK_MONOTONIC_RAW reads pass. Anonymous mappings (the
// interpreter's allocator) pass; mappings of a device get pages of the shim's own.
//
// A replayed call must be the one recorded in its place (the same entry point, descriptor
// and request): any other fails with EIO and makes the replay report the first
// difference. Each run of the job takes the record from its start again.
//
// Control, for ctypes:
//   int orvelInstantRecord(void)          starts a record on this thread: its number
//   int orvelInstantStop(void)            ends the record or replay; -1 if a replay
//                                         differed or stopped inside a run
//   int orvelInstantReplay(int record)    starts answering from a record
//   size_t orvelInstantCalls(int record)  the calls of one run
//   const char* orvelInstantSummary(int record)   "ioctl 16, clock_gettime 4, ..."
//   const char* orvelInstantError(void)   what went wrong, or ""
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
enum class Kind : uint8_t
{
    kOpen,
    kClose,
    kIoctl,
    kRead,
    kWrite,
    kSend,
    kRecv,
    kSetsockopt,
    kClockGettime,
    kNanosleep,
    kClockNanosleep,
    kUsleep,
    kMmap,
    kMunmap,
    kFopen,
    kFclose,
    kCount
};

const char* const kKindNames[] = {
    "open", "close",      "ioctl",         "read",      "write",           "send",
    "recv", "setsockopt", "clock_gettime", "nanosleep", "clock_nanosleep", "usleep",
    "mmap", "munmap",     "fopen",         "fclose"};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == static_cast<size_t>(Kind::kCount));

// One call as recorded: what identifies it, what it returned and the bytes it wrote into
// the program's memory, in the order the call writes them.
struct Entry
{
    Kind kind;
    long key0;
    long key1;
    long result;
    int error;
    std::string out;
    // Memory of the entry's own: a device mapping's pages, a stream's content.
    std::unique_ptr<void, decltype(&free)> page{nullptr, &free};
};

struct Record
{
    std::vector<Entry> entries;
    std::set<void*> mapped; // while recording: what the job's device mappings returned
    size_t cursor = 0;
};

std::vector<std::unique_ptr<Record>> gRecords;
std::string gError;
std::string gSummary;

// The thread's record or replay; none on every other thread.
thread_local Record* tRecording __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local Record* tReplaying __attribute__((tls_model("initial-exec"))) = nullptr;

void fail(const std::string& what)
{
    if (gError.empty())
    {
        gError = what;
    }
}

// The next definition of an entry point: the simulator's, or the C library's.
template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
#define NEXT(name) static const auto real = next<decltype(&::name)>(#name)

long keyOfText(const char* text)
{
    // FNV-1a: a path is known by its hash.
    uint64_t hash = 1469598103934665603ull;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
    {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    }
    return static_cast<long>(hash);
}

void record(Kind kind, long key0, long key1, long result, std::string out = {})
{
    tRecording->entries.push_back(Entry{kind, key0, key1, result, errno, std::move(out)});
}

// The entry recorded in this call's place, or null (the call then fails with EIO).
Entry* replayed(Kind kind, long key0, long key1)
{
    Record& replay = *tReplaying;
    if (!gError.empty() || replay.entries.empty())
    {
        fail(std::string("a call of ") + kKindNames[static_cast<int>(kind)] +
             " where the record has none");
        return nullptr;
    }
    Entry& entry = replay.entries[replay.cursor];
    if (entry.kind != kind || entry.key0 != key0 || entry.key1 != key1)
    {
        char text[200];
        std::snprintf(text, sizeof text,
                      "call %zu: %s (%ld, %#lx) where the record has %s (%ld, %#lx)", replay.cursor,
                      kKindNames[static_cast<int>(kind)], key0, key1,
                      kKindNames[static_cast<int>(entry.kind)], entry.key0, entry.key1);
        fail(text);
        return nullptr;
    }
    if (++replay.cursor == replay.entries.size())
    {
        replay.cursor = 0;
    }
    return &entry;
}

long answer(const Entry* entry)
{
    if (entry == nullptr)
    {
        errno = EIO;
        return -1;
    }
    if (entry->result < 0)
    {
        errno = entry->error;
    }
    return entry->result;
}

// The places in the program's memory that an ioctl writes, in order, to `visit(place,
// bytes)`; false for a request whose outputs are not known here.
template <typename Visit> bool ioctlOutputs(unsigned long request, void* argument, Visit visit)
{
    switch (request)
    {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
    case I2C_TENBIT:
        return true;
    case I2C_FUNCS:
        visit(argument, sizeof(unsigned long));
        return true;
    case I2C_SMBUS:
    {
        auto* pRequest = static_cast<i2c_smbus_ioctl_data*>(argument);
        if (pRequest->read_write == I2C_SMBUS_READ && pRequest->data != nullptr)
        {
            visit(pRequest->data, sizeof(i2c_smbus_data));
        }
        return true;
    }
    case FIONREAD:
        visit(argument, sizeof(int));
        return true;
    case SIOCGIFINDEX:
        visit(argument, sizeof(ifreq));
        return true;
    default:
        break;
    }
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
        _IOC_DIR(request) == _IOC_WRITE)
    {
        // SPI_IOC_MESSAGE(n): what each transfer received.
        auto* pTransfers = static_cast<spi_ioc_transfer*>(argument);
        for (size_t i = 0; i < _IOC_SIZE(request) / sizeof(spi_ioc_transfer); ++i)
        {
            if (pTransfers[i].rx_buf != 0)
            {
                visit(reinterpret_cast<void*>(pTransfers[i].rx_buf), pTransfers[i].len);
            }
        }
        return true;
    }
    if (_IOC_SIZE(request) != 0)
    {
        if ((_IOC_DIR(request) & _IOC_READ) != 0)
        {
            visit(argument, _IOC_SIZE(request));
        }
        return true;
    }
    return false;
}

bool answersClock(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC;
}

// Pages of the shim's own for a device mapping that is replayed: the job reads and
// writes them as it would the device's registers.
void* ownPages(Entry& entry, size_t length)
{
    if (!entry.page)
    {
        const size_t rounded = (length + 4095) / 4096 * 4096;
        entry.page.reset(aligned_alloc(4096, rounded));
        std::memset(entry.page.get(), 0, rounded);
    }
    return entry.page.get();
}

bool ownsPage(const void* address)
{
    for (const Entry& entry : tReplaying->entries)
    {
        if (entry.page.get() == address)
        {
            return true;
        }
    }
    return false;
}

int openAny(int (*real)(const char*, int, ...), const char* path, int flags, mode_t mode)
{
    const long key = keyOfText(path);
    if (tReplaying != nullptr)
    {
        return static_cast<int>(answer(replayed(Kind::kOpen, key, flags)));
    }
    const int result = real(path, flags, mode);
    if (tRecording != nullptr)
    {
        record(Kind::kOpen, key, flags, result);
    }
    return result;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, int))
               : 0;
}

int openTwo(int (*real)(const char*, int), const char* path, int flags)
{
    const long key = keyOfText(path);
    if (tReplaying != nullptr)
    {
        return static_cast<int>(answer(replayed(Kind::kOpen, key, flags)));
    }
    const int result = real(path, flags);
    if (tRecording != nullptr)
    {
        record(Kind::kOpen, key, flags, result);
    }
    return result;
}

// A call that writes `count` bytes into `buffer` when it succeeds (read, recv).
template <typename Call>
ssize_t intoBuffer(Kind kind, int fd, void* buffer, size_t count, Call call)
{
    if (tReplaying != nullptr)
    {
        const Entry* entry = replayed(kind, fd, static_cast<long>(count));
        if (entry != nullptr)
        {
            std::memcpy(buffer, entry->out.data(), entry->out.size());
        }
        return answer(entry);
    }
    const ssize_t result = call();
    if (tRecording != nullptr)
    {
        record(kind, fd, static_cast<long>(count), result,
               result > 0 ? std::string(static_cast<const char*>(buffer), result) : std::string());
    }
    return result;
}

// A call that writes nothing back (write, send, the sleeps, close).
template <typename Call> long plain(Kind kind, long key0, long key1, Call call)
{
    if (tReplaying != nullptr)
    {
        return answer(replayed(kind, key0, key1));
    }
    const long result = call();
    if (tRecording != nullptr)
    {
        record(kind, key0, key1, result);
    }
    return result;
}
} // namespace

extern "C" {
int orvelInstantRecord(void)
{
    gError.clear();
    gRecords.push_back(std::make_unique<Record>());
    tReplaying = nullptr;
    tRecording = gRecords.back().get();
    return static_cast<int>(gRecords.size() - 1);
}

int orvelInstantReplay(int number)
{
    if (number < 0 || static_cast<size_t>(number) >= gRecords.size())
    {
        fail("no record " + std::to_string(number));
        return -1;
    }
    gError.clear();
    tRecording = nullptr;
    tReplaying = gRecords[number].get();
    tReplaying->cursor = 0;
    return 0;
}

int orvelInstantStop(void)
{
    if (tRecording != nullptr)
    {
        tRecording->mapped.clear();
    }
    const bool midRun = tReplaying != nullptr && tReplaying->cursor != 0;
    tRecording = nullptr;
    tReplaying = nullptr;
    if (midRun)
    {
        fail("the replay stopped inside a run of the job");
    }
    return gError.empty() ? 0 : -1;
}

size_t orvelInstantCalls(int number)
{
    return number >= 0 && static_cast<size_t>(number) < gRecords.size()
               ? gRecords[number]->entries.size()
               : 0;
}

const char* orvelInstantSummary(int number)
{
    gSummary.clear();
    if (number < 0 || static_cast<size_t>(number) >= gRecords.size())
    {
        return "";
    }
    std::map<int, size_t> counts;
    for (const Entry& entry : gRecords[number]->entries)
    {
        ++counts[static_cast<int>(entry.kind)];
    }
    for (const auto& [kind, count] : counts)
    {
        gSummary += (gSummary.empty() ? "" : ", ") + std::string(kKindNames[kind]) + " " +
                    std::to_string(count);
    }
    return gSummary.c_str();
}

const char* orvelInstantError(void)
{
    return gError.c_str();
}

// -- the entry points ----------------------------------------------------------------------

int open(const char* path, int flags, ...)
{
    NEXT(open);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAny(real, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    NEXT(open64);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAny(real, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    NEXT(__open_2);
    return openTwo(real, path, flags);
}

int __open64_2(const char* path, int flags)
{
    NEXT(__open64_2);
    return openTwo(real, path, flags);
}

int close(int fd)
{
    NEXT(close);
    return static_cast<int>(plain(Kind::kClose, fd, 0, [&] { return real(fd); }));
}

int ioctl(int fd, unsigned long request, ...)
{
    NEXT(ioctl);
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (tReplaying != nullptr)
    {
        const Entry* entry = replayed(Kind::kIoctl, fd, static_cast<long>(request));
        if (entry != nullptr && entry->result >= 0)
        {
            size_t at = 0;
            ioctlOutputs(request, argument, [&](void* place, size_t bytes) {
                std::memcpy(place, entry->out.data() + at, bytes);
                at += bytes;
            });
        }
        return static_cast<int>(answer(entry));
    }
    const int result = real(fd, request, argument);
    if (tRecording != nullptr)
    {
        const int error = errno;
        std::string out;
        const bool known = ioctlOutputs(request, argument, [&](void* place, size_t bytes) {
            if (result >= 0)
            {
                out.append(static_cast<const char*>(place), bytes);
            }
        });
        if (!known)
        {
            char text[80];
            std::snprintf(text, sizeof text, "ioctl %#lx: what it writes back is not known",
                          request);
            fail(text);
        }
        errno = error;
        record(Kind::kIoctl, fd, static_cast<long>(request), result, std::move(out));
    }
    return result;
}

ssize_t read(int fd, void* buffer, size_t count)
{
    NEXT(read);
    return intoBuffer(Kind::kRead, fd, buffer, count, [&] { return real(fd, buffer, count); });
}

ssize_t recv(int fd, void* buffer, size_t count, int flags)
{
    NEXT(recv);
    return intoBuffer(Kind::kRecv, fd, buffer, count,
                      [&] { return real(fd, buffer, count, flags); });
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    NEXT(write);
    return plain(Kind::kWrite, fd, static_cast<long>(count),
                 [&] { return real(fd, buffer, count); });
}

ssize_t send(int fd, const void* buffer, size_t count, int flags)
{
    NEXT(send);
    return plain(Kind::kSend, fd, static_cast<long>(count),
                 [&] { return real(fd, buffer, count, flags); });
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) __THROW
{
    NEXT(setsockopt);
    return static_cast<int>(
        plain(Kind::kSetsockopt, fd, name, [&] { return real(fd, level, name, value, length); }));
}

int clock_gettime(clockid_t clock, struct timespec* pTime) __THROW
{
    NEXT(clock_gettime);
    if (!answersClock(clock) || (tReplaying == nullptr && tRecording == nullptr))
    {
        return real(clock, pTime);
    }
    if (tReplaying != nullptr)
    {
        const Entry* entry = replayed(Kind::kClockGettime, clock, 0);
        if (entry != nullptr)
        {
            std::memcpy(pTime, entry->out.data(), sizeof *pTime);
        }
        return static_cast<int>(answer(entry));
    }
    const int result = real(clock, pTime);
    record(Kind::kClockGettime, clock, 0, result,
           std::string(reinterpret_cast<const char*>(pTime), sizeof *pTime));
    return result;
}

int nanosleep(const struct timespec* pRequest, struct timespec* pRemain)
{
    NEXT(nanosleep);
    return static_cast<int>(plain(Kind::kNanosleep, 0, 0, [&] { return real(pRequest, pRemain); }));
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* pRequest,
                    struct timespec* pRemain)
{
    NEXT(clock_nanosleep);
    // Its result is the error itself, not -1 and errno.
    return static_cast<int>(plain(Kind::kClockNanosleep, clock, flags,
                                  [&] { return real(clock, flags, pRequest, pRemain); }));
}

int usleep(useconds_t microseconds)
{
    NEXT(usleep);
    return static_cast<int>(plain(Kind::kUsleep, 0, 0, [&] { return real(microseconds); }));
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset) __THROW
{
    NEXT(mmap);
    if (fd < 0 || (flags & MAP_ANONYMOUS) != 0 || (tReplaying == nullptr && tRecording == nullptr))
    {
        return real(address, length, prot, flags, fd, offset);
    }
    if (tReplaying != nullptr)
    {
        Entry* entry = replayed(Kind::kMmap, fd, static_cast<long>(length));
        if (entry == nullptr || entry->result == reinterpret_cast<long>(MAP_FAILED))
        {
            errno = entry != nullptr ? entry->error : EIO;
            return MAP_FAILED;
        }
        return ownPages(*entry, length);
    }
    void* mapped = real(address, length, prot, flags, fd, offset);
    record(Kind::kMmap, fd, static_cast<long>(length), reinterpret_cast<long>(mapped));
    if (mapped != MAP_FAILED)
    {
        tRecording->mapped.insert(mapped);
    }
    return mapped;
}

int munmap(void* address, size_t length) __THROW
{
    NEXT(munmap);
    if (tReplaying != nullptr && ownsPage(address))
    {
        return static_cast<int>(answer(replayed(Kind::kMunmap, static_cast<long>(length), 0)));
    }
    const int result = real(address, length);
    if (tRecording != nullptr && tRecording->mapped.erase(address) != 0)
    {
        record(Kind::kMunmap, static_cast<long>(length), 0, result);
    }
    return result;
}

// A stream's content is taken whole as it is recorded, into memory of the record's own;
// the job reads it from there, then and at every replay.
FILE* fopen(const char* path, const char* mode)
{
    NEXT(fopen);
    const long key = keyOfText(path);
    if (tReplaying != nullptr)
    {
        const Entry* entry = replayed(Kind::kFopen, key, 0);
        if (entry == nullptr || !entry->page)
        {
            errno = entry != nullptr ? entry->error : EIO;
            return nullptr;
        }
        return fmemopen(entry->page.get(), entry->out.size(), "r");
    }
    FILE* stream = real(path, mode);
    if (tRecording == nullptr || stream == nullptr)
    {
        if (tRecording != nullptr)
        {
            record(Kind::kFopen, key, 0, 0);
        }
        return stream;
    }
    std::string content;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, stream)) > 0;)
    {
        content.append(chunk, got);
    }
    static const auto realClose = next<decltype(&::fclose)>("fclose");
    realClose(stream);
    record(Kind::kFopen, key, 0, 1, content);
    Entry& entry = tRecording->entries.back();
    entry.page.reset(malloc(content.size() + 1));
    std::memcpy(entry.page.get(), content.data(), content.size());
    return fmemopen(entry.page.get(), content.size(), "r");
}

int fclose(FILE* stream)
{
    NEXT(fclose);
    if (tReplaying != nullptr)
    {
        // The stream is one of fmemopen's: it is freed as the job's call would free it.
        const Entry* entry = replayed(Kind::kFclose, 0, 0);
        real(stream);
        return static_cast<int>(answer(entry));
    }
    const int result = real(stream);
    if (tRecording != nullptr)
    {
        record(Kind::kFclose, 0, 0, result);
    }
    return result;
}
} // extern "C"
