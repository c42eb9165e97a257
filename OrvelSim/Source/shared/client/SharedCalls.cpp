// The program's calls on the shared Pi (ProgramCalls): each made by the server, with the
// pieces of the program's memory that the call reads brought along and those it writes
// taken back (IoctlLayout for the ioctls), and the descriptors the server hands out
// installed as the program's own. What the program holds is known here without asking
// (ProgramDescriptors), so that its calls on any other descriptor pass at once, and only
// paths under /dev, /sys and the Pi's /proc files are asked about.
#include "../../ProgramDescriptors.hpp"
#include "../../RealCalls.hpp"
#include "../../Simulator.hpp"
#include "../../UserMemory.hpp"
#include "../../interpose/ProgramCalls.hpp"
#include "../../platform/StoreTrap.hpp"
#include "../ControlCalls.hpp"
#include "../IoctlLayout.hpp"
#include "../Requests.hpp"
#include "Client.hpp"
#include "SharedCalls.hpp"

#include "OrvelSim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelsim::shared
{
namespace
{
// The most a write carries: the longest any device file takes (an i2c-dev message).
constexpr size_t kMaxWrite = 8192;

// Matches whole path components: for the root "/dev", both "/dev" and "/dev/x" match, while
// "/device" does not, because its character at index 4 is 'i' and not a slash.
bool startsWith(const std::string& path, const char* root)
{
    const size_t length = std::strlen(root);
    return path.compare(0, length, root) == 0 && (path.size() == length || path[length] == '/');
}

// Whether a path may be one of the simulated Pi's (the server decides).
bool mayBeSimulated(const std::string& path)
{
    for (const char* root : {"/dev", "/sys", "/proc/cpuinfo", "/proc/device-tree"})
    {
        if (startsWith(path, root))
        {
            return true;
        }
    }
    return false;
}

// Starts a packet with its u16 kind. The caller appends the fields in exactly the order the server
// reads them, as nothing in the packet names a field.
wire::Writer requestOf(Request kind)
{
    wire::Writer request;
    request.put(static_cast<uint16_t>(kind));
    return request;
}

// What a call on a descriptor answers when the shared Pi cannot be reached.
constexpr long kUnreachable = -EIO;

// Says so once per process: exchange(true) returns the old value, so of several threads failing
// together only the first one writes. The length leaves out the string's closing zero.
void warnUnreachable()
{
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
    {
        static const char message[] = "orvelsim: the shared Pi does not answer\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
    }
}

// The receiver of the stores into a trapped page: the owner is the mapping's generation.
void forwardStore(void* owner, uint32_t byteOffset, uint32_t value)
{
    // The owner is not a pointer to anything: mmap() put the generation number into it, and the
    // cast takes the number back out. It must not be dereferenced.
    Client::storeFromSignal(reinterpret_cast<uintptr_t>(owner), byteOffset, value);
}

// Answers the program's calls by asking the server. An empty Answer leaves the call to the real
// system; a negative one is a negated errno. Calls on a descriptor first copy its entry out of the
// table with lookUp() and then ask with mLock released, so that a call which waits at the server
// does not stop other threads from using the table. Keep it so: mLock is not held across a request
// anywhere in this class.
class SharedCalls : public ProgramCalls
{
  public:
    // When the server cannot be reached, opened() gives an empty answer, so the real system opens
    // the path instead of the call failing with EIO.
    Answer open(const std::string& path, int flags, bool asStream) override
    {
        if (!mayBeSimulated(path))
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Open);
        request.put(static_cast<int32_t>(flags)).put(static_cast<uint8_t>(asStream)).text(path);
        return opened(request);
    }

    std::optional<int> status(const std::string& path, bool followLinks,
                              struct stat& status) override
    {
        if (!mayBeSimulated(path))
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Status);
        request.text(path).put(static_cast<uint8_t>(followLinks));
        // The structure travels as raw bytes, so client and server must be built with the same
        // layout of struct stat.
        return askAboutPath(request,
                            [&](wire::Reader& reader) { status = reader.get<struct stat>(); });
    }

    std::optional<int> readLink(const std::string& path, std::string& target) override
    {
        if (!mayBeSimulated(path))
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::ReadLink);
        request.text(path);
        return askAboutPath(request, [&](wire::Reader& reader) { target = reader.text(); });
    }

    std::optional<int> list(const std::string& path, std::vector<DirectoryEntry>& entries) override
    {
        if (!mayBeSimulated(path))
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::List);
        request.text(path);
        // The list is replaced, not added to, and getEntries() makes it empty if the answer ends
        // before its last entry.
        return askAboutPath(request, [&](wire::Reader& reader) { entries = getEntries(reader); });
    }

    // No domain is filtered out here: the server is asked about each socket, and its first answer
    // byte, read in opened(), tells whether the simulated Pi has such a one.
    Answer socket(int domain, int type, int protocol) override
    {
        wire::Writer request = requestOf(Request::Socket);
        request.put(static_cast<int32_t>(domain)).put(static_cast<int32_t>(type));
        request.put(static_cast<int32_t>(protocol));
        return opened(request);
    }

    Answer close(int fd) override
    {
        std::optional<ProgramFile> last;
        {
            // The entry is forgotten before the real close. Once the number is free, another
            // thread may be given it and enter a new file under it, and forgetting it afterwards
            // would remove that new entry.
            std::lock_guard<std::mutex> guard(mLock);
            ProgramDescriptors& descriptors = ProgramDescriptors::instance();
            if (descriptors.find(fd) == nullptr)
            {
                return std::nullopt;
            }
            last = descriptors.forget(fd);
        }
        // The descriptor is given up whatever the outcome, as close() does in the kernel.
        long result = real::close(fd) == 0 ? 0 : -errno;
        // A file handed back by forget() has to be released at the server. A release result other
        // than 0 replaces that of the real close: 0 from the kernel and -5 from the server give
        // the program -5. An unreachable server counts as 0 here.
        if (last)
        {
            if (const long released = closed(last->id))
            {
                result = released;
            }
        }
        return result;
    }

    // Brings the table in line with a duplication; it makes or closes no descriptor itself. If
    // `from` is not in the table, `to` merely loses its old entry and is from then on left to the
    // real system.
    void duplicated(int from, int to) override
    {
        std::optional<ProgramFile> replaced;
        {
            std::lock_guard<std::mutex> guard(mLock);
            ProgramDescriptors& descriptors = ProgramDescriptors::instance();
            const ProgramFile* source = descriptors.find(from);
            // Copied before forget() changes the table, since `source` points into it and may not
            // outlive the change.
            const std::optional<ProgramFile> copy =
                source ? std::optional<ProgramFile>(*source) : std::nullopt;
            replaced = descriptors.forget(to);
            if (copy)
            {
                descriptors.add(to, *copy);
            }
        }
        if (replaced)
        {
            closed(replaced->id);
        }
    }

    // The files are collected under the lock and released after it, one request each. The results
    // are dropped, as this method has nothing to return them in.
    void closedRange(unsigned first, unsigned last) override
    {
        std::vector<ProgramFile> gone;
        {
            std::lock_guard<std::mutex> guard(mLock);
            gone = ProgramDescriptors::instance().forgetRange(first, last);
        }
        for (const ProgramFile& file : gone)
        {
            closed(file.id);
        }
    }

    // Answered from the table alone, without a request.
    std::optional<FileTraits> traits(int fd) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        return file ? std::optional<FileTraits>(file->traits) : std::nullopt;
    }

    // Gathers the memory the request reaches, sends it, and copies back what the server wrote. The
    // raw argument goes along too, because some requests take it as a plain value and have no
    // pieces at all.
    Answer ioctl(int fd, unsigned long request, void* argument) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        const auto address = reinterpret_cast<uint64_t>(argument);
        // The memory is read through user::bytes(), which yields no value for an address the
        // program cannot read, so a bad pointer becomes a flag in the message and not a fault in
        // here.
        std::vector<GatheredPiece> pieces =
            ioctlPieces(request, address, [](uint64_t from, uint32_t length) {
                return user::bytes(reinterpret_cast<const void*>(from), length);
            });
        wire::Writer message = requestOf(Request::Ioctl);
        message.put(file->id).put(static_cast<uint64_t>(request)).put(address);
        message.put(static_cast<uint32_t>(pieces.size()));
        for (const GatheredPiece& gathered : pieces)
        {
            const Piece& piece = gathered.piece;
            message.put(piece.parent).put(piece.field).put(piece.length);
            message.put(static_cast<uint8_t>(piece.in)).put(static_cast<uint8_t>(piece.out));
            // Tells a piece without bytes from one whose bytes are empty, since both send an empty
            // blob.
            message.put(static_cast<uint8_t>(gathered.bytes.has_value()));
            message.blob(gathered.bytes ? *gathered.bytes : Bytes());
        }
        Bytes answer;
        std::vector<int> descriptors;
        if (!ask(message, answer, descriptors))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        long result = static_cast<long>(reader.get<int64_t>());
        if (reader.get<uint8_t>() != 0)
        {
            return std::nullopt;
        }
        // The answer holds a flag and a blob for each piece, in the order they were sent. The blob
        // is read even when its flag is 0, or the next field would be read from the wrong place.
        std::vector<std::optional<Bytes>> written(pieces.size());
        for (std::optional<Bytes>& bytes : written)
        {
            const bool wrote = reader.get<uint8_t>() != 0;
            Bytes data = reader.blob();
            if (wrote)
            {
                bytes = std::move(data);
            }
        }
        // Has to stand between the two loops: its fields follow the pieces in the answer, and the
        // number it yields must be in the first piece before that is copied out.
        const std::vector<int> numbers = install(reader, descriptors);
        // Descriptor numbers differ between processes, so the number valid here is written over
        // the field the server filled. The size check keeps the write inside the piece: a field at
        // offset 8 needs a piece of at least 12 bytes.
        const std::optional<size_t> field = handedOutDescriptorField(request);
        if (field && !numbers.empty() && !written.empty() && written[0] &&
            *field + sizeof(int) <= written[0]->size())
        {
            const int number = numbers[0];
            std::memcpy(written[0]->data() + *field, &number, sizeof number);
        }
        // Copies no more than the program's piece holds, even if the server returned more. A
        // failed copy turns a result of 0 or above into -EFAULT but leaves an earlier errno alone,
        // and the remaining pieces are still copied.
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const Piece& piece = pieces[i].piece;
            if (piece.out && written[i] &&
                !user::copyOut(reinterpret_cast<void*>(piece.address), written[i]->data(),
                               std::min<size_t>(piece.length, written[i]->size())))
            {
                result = result >= 0 ? -EFAULT : result;
            }
        }
        return result;
    }

    Answer read(int fd, void* buffer, size_t count, bool& waits) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Read);
        request.put(file->id).put(static_cast<uint64_t>(count));
        Bytes answer;
        if (!ask(request, answer))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        const long result = static_cast<long>(reader.get<int64_t>());
        if (reader.get<uint8_t>() != 0)
        {
            return std::nullopt;
        }
        // Set only when the server itself answered; on the earlier returns the caller's value
        // stays.
        waits = reader.get<uint8_t>() != 0;
        // Taken back before the copy, so that the descriptor's readiness is brought up to date
        // even when the copy ends in -EFAULT.
        takeSignals(fd, reader.get<int32_t>());
        const Bytes data = reader.blob();
        if (result > 0 && !user::copyOut(buffer, data.data(), std::min(count, data.size())))
        {
            return -EFAULT;
        }
        return result;
    }

    Answer write(int fd, const void* buffer, size_t count) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        // The bytes are capped but the count below is not: a write of 10000 sends the count 10000
        // with 8192 bytes, so the server still learns the length the program asked for. The flag
        // tells it whether the bytes could be read.
        const std::optional<Bytes> data = user::bytes(buffer, std::min(count, kMaxWrite));
        wire::Writer request = requestOf(Request::Write);
        request.put(file->id).put(static_cast<uint64_t>(count));
        request.put(static_cast<uint8_t>(data.has_value())).blob(data ? *data : Bytes());
        return passedOnOr(request);
    }

    Answer lseek(int fd, off64_t offset, int whence) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Seek);
        request.put(file->id).put(static_cast<int64_t>(offset)).put(static_cast<int32_t>(whence));
        return passedOnOr(request);
    }

    // The server answers with a descriptor for the memory behind the page, and this process maps
    // that one itself. Success is 0 with the address in *pMapped, and not the address as the
    // result. The descriptor stays open until munmap().
    Answer mmap(int fd, void* address, size_t length, int prot, int flags, uint64_t offset,
                void** pMapped) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Map);
        request.put(file->id).put(offset).put(static_cast<uint64_t>(length));
        Bytes answer;
        std::vector<int> descriptors;
        if (!ask(request, answer, descriptors))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        const long result = static_cast<long>(reader.get<int64_t>());
        // Filled in the order of the answer's fields. The device and the program's own offset are
        // kept because munmap() names the mapping to the server by them; the offset into the
        // backing memory is a separate number, used only for the real mapping.
        Mapping mapping;
        mapping.device = reader.text();
        mapping.offset = offset;
        mapping.length = length;
        mapping.generation = reader.get<uint64_t>();
        const auto backingOffset = reader.get<int64_t>();
        mapping.trapped = reader.get<uint8_t>() != 0;
        // Success needs exactly one descriptor. Otherwise those that did arrive are closed, and a
        // result that claims success becomes -EIO.
        if (result < 0 || descriptors.size() != 1)
        {
            for (int backing : descriptors)
            {
                real::close(backing);
            }
            return result < 0 ? result : kUnreachable;
        }
        mapping.backing = descriptors[0];
        // A trapped page is read-only for the program: its stores fault and go to the
        // server one by one.
        const int mappedProt = mapping.trapped ? (prot & ~PROT_WRITE) | PROT_READ : prot;
        // A private mapping would give the program its own copy of a page at the first store, and
        // the server would not see the change, so MAP_SHARED takes its place whatever the program
        // asked for.
        void* mapped = real::mmap(address, length, mappedProt, (flags & ~MAP_PRIVATE) | MAP_SHARED,
                                  mapping.backing, backingOffset);
        if (mapped == MAP_FAILED)
        {
            // Saved first, because closing the descriptor may change errno.
            const int error = errno;
            real::close(mapping.backing);
            return -error;
        }
        // Watched before this call returns the address, so the program's first store through it
        // already finds its receiver. The generation travels as the owner and comes back in
        // forwardStore().
        if (mapping.trapped)
        {
            StoreTrap::watch(mapped, length, mapping.backing, backingOffset, forwardStore,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(mapping.generation)));
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            mMappings[mapped] = mapping;
        }
        *pMapped = mapped;
        return 0;
    }

    // Finds a mapping by its start address only; for an address that starts none, the answer is
    // empty and the real system unmaps.
    Answer munmap(void* address, size_t length) override
    {
        Mapping mapping;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto it = mMappings.find(address);
            if (it == mMappings.end())
            {
                return std::nullopt;
            }
            // Taken out of the table under the lock, so that of two threads unmapping the same
            // address only one goes on to close the backing descriptor.
            mapping = it->second;
            mMappings.erase(it);
        }
        // The watch ends before the range is unmapped: from then on the kernel may give the
        // address to another mapping, whose faults must not be taken for stores into this page.
        // The backing descriptor is closed last, as the trap uses it while it watches.
        if (mapping.trapped)
        {
            StoreTrap::unwatch(address);
        }
        const long result = real::munmap(address, length) == 0 ? 0 : -errno;
        real::close(mapping.backing);
        // Reports the outcome of the real unmapping, successful or not. Whether the server answers
        // changes nothing for the program, whose range has already been dealt with.
        wire::Writer request = requestOf(Request::Unmapped);
        request.text(mapping.device).put(mapping.offset).put(static_cast<int64_t>(result));
        Bytes answer;
        ask(request, answer);
        return result;
    }

    // False covers three cases: a descriptor not in the table, an unreachable server, and a server
    // that gave no answer for the file. In the first two `status` is left untouched.
    bool status(int fd, struct stat& status) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return false;
        }
        wire::Writer request = requestOf(Request::FileStatus);
        request.put(file->id);
        Bytes answer;
        if (!ask(request, answer))
        {
            return false;
        }
        wire::Reader reader(answer);
        const bool answered = reader.get<uint8_t>() != 0;
        status = reader.get<struct stat>();
        return answered;
    }

    Answer list(int fd, std::vector<DirectoryEntry>& entries) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::ListFile);
        request.put(file->id);
        Bytes answer;
        if (!ask(request, answer))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        const long result = static_cast<long>(reader.get<int64_t>());
        // Replaced even when the result is an errno.
        entries = getEntries(reader);
        return result;
    }

    Answer bind(int fd, const sockaddr* address, socklen_t length) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Bind);
        request.put(file->id);
        // An address longer than sockaddr_storage is announced by its length but not carried;
        // putBuffer() shows how.
        putBuffer(request, address, length, sizeof(sockaddr_storage));
        return passedOnOr(request);
    }

    Answer setOption(int fd, int level, int name, const void* value, socklen_t length) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::SetOption);
        request.put(file->id).put(static_cast<int32_t>(level)).put(static_cast<int32_t>(name));
        // The 64 KiB limit leaves room for the other fields within the 72 KiB of a packet.
        putBuffer(request, value, length, wire::kMaxData);
        return passedOnOr(request);
    }

    Answer getOption(int fd, int level, int name, void* value, socklen_t* length) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        // The program's length is read through user::get(), so an unreadable pointer yields no
        // value. The server is told of that by a flag, with a room of 0 beside it, and decides the
        // errno.
        const std::optional<socklen_t> room = user::get<socklen_t>(length);
        wire::Writer request = requestOf(Request::GetOption);
        request.put(file->id).put(static_cast<int32_t>(level)).put(static_cast<int32_t>(name));
        request.put(static_cast<uint8_t>(room.has_value()));
        request.put(static_cast<uint32_t>(std::min<size_t>(room.value_or(0), wire::kMaxData)));
        Bytes answer;
        if (!ask(request, answer))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        long result = static_cast<long>(reader.get<int64_t>());
        if (reader.get<uint8_t>() != 0)
        {
            return std::nullopt;
        }
        const bool valueWritten = reader.get<uint8_t>() != 0;
        const Bytes bytes = reader.blob();
        const bool lengthWritten = reader.get<uint8_t>() != 0;
        const auto answeredLength = reader.get<uint32_t>();
        // Value and length each have a flag, so the server can have one written without the other.
        // The value goes first, and if its copy fails the length is not written. An errno from the
        // server is kept in preference to -EFAULT.
        if ((valueWritten && !user::copyOut(value, bytes.data(), bytes.size())) ||
            (lengthWritten && !user::put(length, static_cast<socklen_t>(answeredLength))))
        {
            result = result >= 0 ? -EFAULT : result;
        }
        return result;
    }

    Answer send(int fd, const void* buffer, size_t count, const sockaddr* address,
                socklen_t addressLength) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Send);
        request.put(file->id).put(static_cast<uint64_t>(count));
        putBuffer(request, buffer, count, wire::kMaxData);
        // The address fields are sent even without an address, with length 0, so that the packet
        // has the same fields in either case. The flag is what separates a null address from an
        // empty one.
        request.put(static_cast<uint8_t>(address != nullptr));
        putBuffer(request, address, address != nullptr ? addressLength : 0,
                  sizeof(sockaddr_storage));
        return passedOnOr(request);
    }

    Answer receive(int fd, FileTraits& traits) override
    {
        const std::optional<ProgramFile> file = lookUp(fd);
        if (!file)
        {
            return std::nullopt;
        }
        wire::Writer request = requestOf(Request::Receive);
        request.put(file->id);
        Bytes answer;
        if (!ask(request, answer))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        const long result = static_cast<long>(reader.get<int64_t>());
        traits = file->traits;
        return result;
    }

    std::vector<std::pair<int, std::string>> interfaces() override
    {
        Bytes answer;
        if (!ask(requestOf(Request::Interfaces), answer))
        {
            return {};
        }
        wire::Reader reader(answer);
        std::vector<std::pair<int, std::string>> all(reader.get<uint32_t>());
        for (auto& [index, name] : all)
        {
            index = reader.get<int32_t>();
            name = reader.text();
        }
        // An answer that ends early gives an empty list and not one whose last entries are zeros
        // and empty names.
        return reader.ok() ? all : std::vector<std::pair<int, std::string>>{};
    }

    int threadStartFault() override
    {
        // An unreachable server counts as no fault, so threads can still be started without it.
        Bytes answer;
        return ask(requestOf(Request::ThreadFault), answer) ? wire::Reader(answer).get<int32_t>()
                                                             : 0;
    }

    // The server's pin applier applies the stores where they are not trapped.
    void applyPins() override {}

    // After exec(): the descriptors this process inherited that are the shared Pi's
    // files, found by the inodes the server handed out.
    void identifyInherited()
    {
        // Gathered in full first, so that one request asks about all of them and the directory is
        // closed before it is made.
        std::vector<std::pair<int, struct stat>> candidates;
        DIR* directory = real::opendir("/proc/self/fd");
        if (directory == nullptr)
        {
            return;
        }
        // The listing contains the descriptor it is read through, which is about to be closed and
        // must not become a candidate.
        const int own = real::dirfd(directory);
        while (const dirent64* entry = real::readdir64(directory))
        {
            const int fd = std::atoi(entry->d_name);
            struct stat status;
            // The leading dot rules out "." and "..", which atoi() would turn into 0, the
            // program's standard input. Only sockets and character devices go further.
            if (entry->d_name[0] != '.' && fd != own && real::fstat(fd, &status) == 0 &&
                (S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode)))
            {
                candidates.emplace_back(fd, status);
            }
        }
        real::closedir(directory);
        if (candidates.empty())
        {
            return;
        }
        wire::Writer request = requestOf(Request::Identify);
        request.put(static_cast<uint32_t>(candidates.size()));
        for (const auto& [fd, status] : candidates)
        {
            // Device and inode together identify an open file across exec(), where the table of
            // the earlier program is lost but the descriptors remain.
            request.put(static_cast<uint64_t>(status.st_dev)).put(static_cast<uint64_t>(status.st_ino));
        }
        Bytes answer;
        if (!ask(request, answer))
        {
            return;
        }
        wire::Reader reader(answer);
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& [fd, status] : candidates)
        {
            // Id and traits are read for each candidate, also when the id is 0, because the
            // answers are matched to the candidates by position alone.
            const auto id = reader.get<uint64_t>();
            const FileTraits traits = getTraits(reader);
            if (reader.ok() && id != 0)
            {
                ProgramDescriptors::instance().add(fd, ProgramFile{id, traits});
            }
        }
    }

  private:
    // Asks the server `request`, a question about a path: the errno it answers, the rest
    // of its answer handed to `readRest`; nothing when the simulated Pi has no such path,
    // or cannot be reached, so that the real system answers.
    template <typename ReadRest>
    static std::optional<int> askAboutPath(const wire::Writer& request, ReadRest readRest)
    {
        Bytes answer;
        if (!ask(request, answer))
        {
            return std::nullopt;
        }
        wire::Reader reader(answer);
        if (reader.get<uint8_t>() == 0)
        {
            return std::nullopt;
        }
        // Returned with the sign the server gave it, unlike the negated errnos of an Answer. The
        // rest of the answer is read even when it is not 0.
        const auto error = reader.get<int32_t>();
        readRest(reader);
        return error;
    }

    // What munmap() needs to undo a mapping and tell the server. Copies are plain, and destroying
    // one closes nothing: the backing descriptor is closed by munmap(), or by mmap() if the real
    // mapping fails.
    struct Mapping
    {
        std::string device;
        uint64_t offset = 0;
        size_t length = 0;
        // Names the mapping in the Store requests.
        uint64_t generation = 0;
        bool trapped = false;
        int backing = -1; // kept open while mapped: the store trap maps it back after a replay
    };

    // Returns a copy, because the pointer from find() is good only under the lock: another thread
    // may close the descriptor as soon as it is released.
    std::optional<ProgramFile> lookUp(int fd)
    {
        std::lock_guard<std::mutex> guard(mLock);
        const ProgramFile* file = ProgramDescriptors::instance().find(fd);
        return file ? std::optional<ProgramFile>(*file) : std::nullopt;
    }

    // After true the caller owns the descriptors received and has to install or close them. After
    // false there are none left, as Client::exchange() has closed them.
    static bool ask(const wire::Writer& request, Bytes& answer, std::vector<int>& descriptors)
    {
        if (Client::exchange(request.bytes(), answer, descriptors))
        {
            return true;
        }
        warnUnreachable();
        return false;
    }

    // For requests whose answers bring no descriptors; if some come along they are closed, so that
    // they do not pile up in the program.
    static bool ask(const wire::Writer& request, Bytes& answer)
    {
        std::vector<int> descriptors;
        const bool answered = ask(request, answer, descriptors);
        for (int fd : descriptors)
        {
            real::close(fd);
        }
        return answered;
    }

    // A request answered with a result and whether the call passes on.
    static Answer passedOnOr(const wire::Writer& request)
    {
        Bytes answer;
        if (!ask(request, answer))
        {
            return kUnreachable;
        }
        wire::Reader reader(answer);
        const long result = static_cast<long>(reader.get<int64_t>());
        // A result of -22 with the byte 0 becomes the Answer -22; with the byte 1 the result is
        // dropped and the real descriptor takes the call.
        return reader.get<uint8_t>() != 0 ? std::nullopt : Answer(result);
    }

    // The program's bytes at `data`, as much of them as a call takes (at most `most`):
    // their length, whether the program can read them, and the bytes.
    static void putBuffer(wire::Writer& request, const void* data, size_t length, size_t most)
    {
        const size_t carried = std::min(length, most);
        // Data over the limit is not cut but left out: an address of 200 bytes against a limit of
        // 128 sends the length 200, the flag 0 and no bytes. So whenever bytes are carried, they
        // are complete.
        const std::optional<Bytes> bytes = length > most ? std::nullopt : user::bytes(data, carried);
        request.put(static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
        request.put(static_cast<uint8_t>(bytes.has_value())).blob(bytes ? *bytes : Bytes());
    }

    // An open's or a socket's answer: the program's descriptor or the errno; empty for a
    // path the shared Pi does not have.
    Answer opened(const wire::Writer& request)
    {
        Bytes answer;
        std::vector<int> descriptors;
        if (!ask(request, answer, descriptors))
        {
            return std::nullopt;
        }
        wire::Reader reader(answer);
        // The first byte is 0 when the simulated Pi has no such path or socket, and the real
        // system then answers.
        if (reader.get<uint8_t>() == 0)
        {
            return std::nullopt;
        }
        const long result = static_cast<long>(reader.get<int64_t>());
        const std::vector<int> numbers = install(reader, descriptors);
        if (result < 0)
        {
            return result;
        }
        // The program gets the number valid in its own process, not the server's result. A success
        // that brought no descriptor is reported as -EIO.
        return numbers.empty() ? kUnreachable : Answer(numbers[0]);
    }

    // The descriptors an answer hands over, made the program's: their numbers.
    std::vector<int> install(wire::Reader& reader, const std::vector<int>& descriptors)
    {
        const auto count = reader.get<uint32_t>();
        std::vector<int> numbers;
        std::lock_guard<std::mutex> guard(mLock);
        for (size_t i = 0; i < descriptors.size(); ++i)
        {
            const int fd = descriptors[i];
            // The descriptors pair with the announced entries by position. Those beyond the count
            // have no entry and are closed: with 3 attached and a count of 2, the third one goes.
            if (i >= count)
            {
                real::close(fd);
                continue;
            }
            const auto id = reader.get<uint64_t>();
            const FileTraits traits = getTraits(reader);
            if (reader.get<uint8_t>() == 0)
            {
                real::fcntl(fd, F_SETFD, nullptr); // received close-on-exec; not asked for
            }
            // A descriptor with id 0 is still handed to the program but not entered, so its later
            // calls pass to the real system.
            if (id != 0)
            {
                ProgramDescriptors::instance().add(fd, ProgramFile{id, traits});
            }
            numbers.push_back(fd);
        }
        return numbers;
    }

    // The last descriptor of file `id` in this process is closed: the server releases the
    // file if no process holds it any more, and answers the release's result.
    static long closed(uint64_t id)
    {
        wire::Writer request = requestOf(Request::Close);
        request.put(id);
        Bytes answer;
        // The 0 for an unreachable server lets the program's close succeed, as its descriptor is
        // gone by then anyway.
        return ask(request, answer) ? static_cast<long>(wire::Reader(answer).get<int64_t>()) : 0;
    }

    // The signals that a call emptied, taken back from the program's descriptor.
    static void takeSignals(int fd, int count)
    {
        // Takes one byte per signal. MSG_DONTWAIT keeps the call from blocking when another thread
        // has already emptied the socket.
        for (int i = 0; i < count; ++i)
        {
            char byte;
            real::recv(fd, &byte, 1, MSG_DONTWAIT);
        }
    }

    std::mutex mLock; // the descriptor table and the mappings
    // Keyed by the start address that real::mmap() returned.
    std::map<void*, Mapping> mMappings;
};

SharedCalls* gCalls = nullptr;

bool controlExchange(const Bytes& request, Bytes& answer)
{
    wire::Writer control = requestOf(Request::Control);
    Bytes packet = control.bytes();
    // Inserted as they are, since the request already holds the call's number and arguments;
    // blob() would put a length before them. A request of 6 bytes makes a packet of 8.
    packet.insert(packet.end(), request.begin(), request.end());
    return Client::exchange(packet, answer);
}
} // namespace

// May be called only after connectToSharedPi() has returned true, since the pointer is null until
// then.
ProgramCalls& sharedCalls()
{
    return *gCalls;
}

// Returns false when the variable is unset or empty, and the process then does not use a shared
// Pi. The order of the steps matters: the calls object must exist before the inherited descriptors
// are entered, and gReach is set last, so that a thread which sees it finds everything else ready.
bool connectToSharedPi()
{
    const char* socket = std::getenv("ORVELSIM_SHARED");
    if (socket == nullptr || *socket == '\0')
    {
        return false;
    }
    if (!Client::configure(socket))
    {
        std::fprintf(stderr, "orvelsim: ORVELSIM_SHARED is longer than a socket's path\n");
        _exit(2);
    }
    gCalls = new SharedCalls();
    // Registered before the first connection is made, so a fork from then on finds the list of
    // connections locked and consistent, and the child closes its copies.
    pthread_atfork(Client::prepareFork, Client::afterForkInParent, Client::afterForkInChild);
    // A failure is only reported: the process stays with the shared Pi, and Client::exchange()
    // tries to connect again at the next request.
    if (const int error = Client::connectThread())
    {
        std::fprintf(stderr, "orvelsim: the shared Pi at %s does not answer (%s)\n", socket,
                     std::strerror(error));
    }
    gCalls->identifyInherited();
    gControlExchange.store(controlExchange, std::memory_order_release);
    gReach.store(Reach::Shared, std::memory_order_release);
    return true;
}
} // namespace orvelsim::shared

extern "C" {

// Points only the control API at the server: it neither creates gCalls nor sets gReach, so it does
// not redirect the program's own device calls. Returns 0, EINVAL for a path that is null, empty or
// too long, or the errno of the connection.
int OrvelSimConnect(const char* socketPath)
{
    if (socketPath == nullptr || !orvelsim::shared::Client::configure(socketPath))
    {
        return EINVAL;
    }
    if (const int error = orvelsim::shared::Client::connectThread())
    {
        return error;
    }
    orvelsim::shared::gControlExchange.store(orvelsim::shared::controlExchange,
                                             std::memory_order_release);
    return 0;
}

int OrvelSimIsShared(void)
{
    return orvelsim::shared::forwarding() ? 1 : 0;
}

} // extern "C"
