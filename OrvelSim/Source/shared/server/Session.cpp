/*
 * Answers one client's requests in a loop: a packet is received, its kind picks a method, that
 * method reads its fields, makes the call on the simulation and writes an answer, and the answer
 * goes back with the descriptors to hand over. Calls on an open file go through onFile, which
 * finds the file by its id under the simulator's lock; calls by path take the lock themselves.
 * Where a call reaches program memory, the bytes live in local copies listed in an Arena, and an
 * ArenaScope puts that arena in force for the call. An empty optional stands for a call that the
 * simulation does not answer, and the client is told so. The fields of a request must be read in
 * exactly the order in which they were sent, even those that turn out not to matter.
 */
#include "Session.hpp"

#include "../../PendingSignal.hpp"
#include "../../RealCalls.hpp"
#include "../../Simulator.hpp"
#include "../../UserMemory.hpp"
#include "../ControlForms.hpp"
#include "../Requests.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace orvelsim::shared
{
namespace
{
using user::Arena;
using user::ArenaScope;

// Where a device file reaches memory that a request did not bring: EFAULT.
uint8_t gNowhere;

// Holds no state between requests but the connection and the shared file table, so what a client
// has open is known by the ids it sends.
class Session
{
  public:
    Session(int connection, ServedFiles& files) : mConnection(connection), mFiles(files) {}

    void run()
    {
        Bytes request;
        std::vector<int> descriptors;
        while (wire::receive(mConnection, request, descriptors) == 0)
        {
            for (int fd : descriptors)
            {
                real::close(fd); // clients hand over nothing
            }
            wire::Reader reader(request);
            wire::Writer answer;
            std::vector<HandedOut> outgoing;
            {
                // The block ends the serving before the descriptors are collected and sent. The
                // simulation's own open and socket calls are given no list, so what they create
                // reaches outgoing through this object.
                ServedFiles::Serving serving(mFiles, outgoing);
                handle(static_cast<Request>(reader.get<uint16_t>()), reader, answer, outgoing);
            }
            // Only the numbers travel beside the packet; ids and traits are already in the answer.
            // Both follow the order of outgoing, so the first record describes the first
            // descriptor.
            std::vector<int> handed;
            for (const HandedOut& out : outgoing)
            {
                handed.push_back(out.descriptor);
            }
            // The result is looked at only after the descriptors are closed, so a failed send
            // leaves none of them open in the server.
            const int error = wire::send(mConnection, answer.bytes(), handed);
            for (int fd : handed)
            {
                real::close(fd); // the client's now, or lost with it
            }
            if (error != 0)
            {
                break;
            }
        }
        real::close(mConnection);
    }

  private:
    void handle(Request kind, wire::Reader& request, wire::Writer& answer,
                std::vector<HandedOut>& outgoing)
    {
        // Each case writes its whole answer and returns. There is no default label, so a compiler
        // that checks switches can point out a request kind added to the enumeration but not here;
        // a number that matches no case falls through to EINVAL below.
        switch (kind)
        {
        case Request::Hello:
            // The answer is a positive errno in 32 bits, unlike the 64-bit negative results of the
            // file calls.
            answer.put(static_cast<int32_t>(request.get<uint32_t>() == kProtocolVersion ? 0 : EPROTO));
            return;
        case Request::Identify:
            return identify(request, answer);
        case Request::Open:
            return open(request, answer, outgoing);
        case Request::Socket:
            return socket(request, answer, outgoing);
        case Request::Close:
            answer.put(static_cast<int64_t>(mFiles.closed(request.get<uint64_t>())));
            return;
        case Request::Ioctl:
            return ioctl(request, answer, outgoing);
        case Request::Read:
            return read(request, answer);
        case Request::Write:
            return write(request, answer);
        case Request::Seek:
            return seek(request, answer);
        case Request::Map:
            return map(request, answer, outgoing);
        case Request::Unmapped:
            return unmapped(request, answer);
        case Request::Store:
            return store(request, answer);
        case Request::Status:
            return status(request, answer);
        case Request::FileStatus:
            return fileStatus(request, answer);
        case Request::ReadLink:
            return readLink(request, answer);
        case Request::List:
            return list(request, answer);
        case Request::ListFile:
            return listFile(request, answer);
        case Request::Bind:
            return bind(request, answer);
        case Request::SetOption:
            return setOption(request, answer);
        case Request::GetOption:
            return getOption(request, answer);
        case Request::Send:
            return send(request, answer);
        case Request::Receive:
            return receive(request, answer);
        case Request::Interfaces:
            return interfaces(answer);
        case Request::ThreadFault:
            return threadFault(answer);
        case Request::Control:
            return serveControl(request, answer);
        }
        answer.put(static_cast<int64_t>(-EINVAL));
    }

    // The handed-out part of an answer: the files and traits of the descriptors attached.
    static void putHandedOut(wire::Writer& answer, const std::vector<HandedOut>& outgoing)
    {
        // The count comes first, and is 0 when nothing was created, so an answer to open, socket
        // or ioctl has the same form on success and on failure.
        answer.put(static_cast<uint32_t>(outgoing.size()));
        for (const HandedOut& out : outgoing)
        {
            answer.put(out.id);
            putTraits(answer, out.traits);
            answer.put(static_cast<uint8_t>(out.closeOnExec));
        }
    }

    // Runs `operation` on file `id` under the simulator's lock: its result, or nothing
    // (the call passes on) when the file has gone or leaves the call to the descriptor.
    template <typename Operation> static std::optional<long> onFile(uint64_t id, Operation&& operation)
    {
        // Declared before the lookup so that the lock is held until the operation has returned.
        // The file pointer is good only for that time, which is why requests carry ids and the
        // lookup is made anew for each one.
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        DeviceFile* file = simulation ? simulation->file(id) : nullptr;
        return file ? operation(*simulation, *file) : std::nullopt;
    }

    // The value comes first, then a flag that is 1 when the call passes on. A result of -22 is
    // sent as -22 and 0; no result is sent as 0 and 1, so the client must look at the flag before
    // it takes the 0 for success.
    static void putResult(wire::Writer& answer, const std::optional<long>& result)
    {
        answer.put(static_cast<int64_t>(result.value_or(0))).put(static_cast<uint8_t>(!result));
    }

    // A buffer as putBuffer (SharedCalls) sent it, as the device file sees it: a pointer
    // into `copy` that the arena lets it read, or one it cannot reach.
    static const void* takeBuffer(wire::Reader& request, Bytes& copy, Arena& arena, uint32_t& length)
    {
        // The length is the one the program named and goes to the call unchanged, while the arena
        // covers only the bytes that came. A call told 16 bytes with 8 in the copy can therefore
        // reach 8.
        length = request.get<uint32_t>();
        const bool present = request.get<uint8_t>() != 0;
        // Read before the test for presence, so that the reader stands at the next field in either
        // case; send() takes a second buffer from the same request.
        copy = request.blob();
        if (!present)
        {
            return &gNowhere;
        }
        // The arena keeps the address of the copy's bytes, so the caller must neither resize the
        // copy nor let it go before the call is over. Pieces are numbered in the order they are
        // added.
        arena.add(copy.data(), copy.size(), true);
        // An empty vector may give a null data pointer, which a call could take for an argument
        // left out; the unreachable address keeps the two apart.
        return copy.empty() ? static_cast<const void*>(&gNowhere) : copy.data();
    }

    // Answers one id and its traits for each pair of device and inode, in the order asked. The
    // test of the reader ends the loop when the request is shorter than its count claims, instead
    // of running on to a count that can be as large as 4294967295.
    void identify(wire::Reader& request, wire::Writer& answer)
    {
        const auto count = request.get<uint32_t>();
        for (uint32_t i = 0; i < count && request.ok(); ++i)
        {
            const auto device = static_cast<dev_t>(request.get<uint64_t>());
            const auto inode = static_cast<ino_t>(request.get<uint64_t>());
            const auto [id, traits] = mFiles.identify(device, inode);
            answer.put(id);
            putTraits(answer, traits);
        }
    }

    void open(wire::Reader& request, wire::Writer& answer, std::vector<HandedOut>& outgoing)
    {
        const auto flags = request.get<int32_t>();
        const bool asStream = request.get<uint8_t>() != 0;
        const std::string path = request.text();
        std::optional<long> result;
        {
            // The lock covers the call alone and is released before the answer is put together.
            Simulator::Call call;
            Simulation* simulation = call.simulation();
            result = simulation ? simulation->open(path, flags, asStream) : std::nullopt;
        }
        // Here the flag comes first and 1 means that the simulation answered, the reverse of
        // putResult in both order and sense. A failed open is still an answer: 1 and the negative
        // errno.
        answer.put(static_cast<uint8_t>(result.has_value()))
            .put(static_cast<int64_t>(result.value_or(0)));
        putHandedOut(answer, outgoing);
    }

    // Same form of answer as open(): a socket the simulation does not take gives flag 0 and result
    // 0.
    void socket(wire::Reader& request, wire::Writer& answer, std::vector<HandedOut>& outgoing)
    {
        const auto domain = request.get<int32_t>();
        const auto type = request.get<int32_t>();
        const auto protocol = request.get<int32_t>();
        std::optional<long> result;
        {
            Simulator::Call call;
            Simulation* simulation = call.simulation();
            result = simulation ? simulation->socket(domain, type, protocol) : std::nullopt;
        }
        answer.put(static_cast<uint8_t>(result.has_value()))
            .put(static_cast<int64_t>(result.value_or(0)));
        putHandedOut(answer, outgoing);
    }

    // Rebuilds the program's argument from flat pieces. Piece 0 is the argument's own memory; any
    // other piece names its parent and the byte offset of the pointer field there that leads to
    // it. The steps must keep their order: size every copy, list the copies in the arena, link the
    // pointers, make the call, then send back what was written. A resize after the copies are
    // listed or linked could move the bytes and leave stale addresses behind.
    void ioctl(wire::Reader& request, wire::Writer& answer, std::vector<HandedOut>& outgoing)
    {
        const auto id = request.get<uint64_t>();
        const auto number = static_cast<unsigned long>(request.get<uint64_t>());
        const auto value = request.get<uint64_t>();
        struct Held
        {
            int32_t parent;
            uint32_t field;
            bool out;
            bool reachable;
            Bytes copy;
        };
        // The count is limited to 256 before anything is allocated for it.
        std::vector<Held> pieces(std::min<uint32_t>(request.get<uint32_t>(), 256));
        Arena arena;
        size_t total = 0;
        for (Held& piece : pieces)
        {
            piece.parent = request.get<int32_t>();
            piece.field = request.get<uint32_t>();
            const auto length = request.get<uint32_t>();
            const bool in = request.get<uint8_t>() != 0;
            piece.out = request.get<uint8_t>() != 0;
            const bool present = request.get<uint8_t>() != 0;
            Bytes bytes = request.blob();
            // Unreachable pieces count towards the total too. As it only grows, the first piece to
            // pass the limit makes itself and all later ones unreachable.
            total += length;
            // What the call only writes is there to be written; what it reads is there
            // when the program could give it.
            piece.reachable = total <= wire::kMaxPacket && (present || (!in && piece.out));
            // The copy ends up exactly as long as the program said: 4 bytes sent for a length of 8
            // are followed by 4 zeros, and surplus bytes are cut off. A piece that is only written
            // starts as zeros.
            piece.copy = present ? std::move(bytes) : Bytes(piece.reachable ? length : 0);
            piece.copy.resize(piece.reachable ? length : 0);
        }
        for (Held& piece : pieces)
        {
            // One arena piece per piece, so that their numbers match; an unreachable one
            // is empty and matches no access.
            arena.add(piece.reachable ? piece.copy.data() : nullptr,
                      piece.reachable ? piece.copy.size() : 0, true);
        }
        // The pointer fields point to the server's copies (or to nowhere reachable).
        for (Held& piece : pieces)
        {
            // A negative parent marks a piece that no pointer field leads to, such as the argument
            // itself. Parents may come before or after their children, since every copy is in
            // place by now.
            if (piece.parent >= 0 && static_cast<size_t>(piece.parent) < pieces.size())
            {
                Bytes& holder = pieces[piece.parent].copy;
                const auto pointer = reinterpret_cast<uint64_t>(
                    piece.reachable && !piece.copy.empty() ? piece.copy.data() : &gNowhere);
                // The whole pointer must fit in the parent: with a field offset of 16 it fills
                // bytes 16 to 23, so the parent needs at least 24 bytes. Otherwise nothing is
                // patched. The copy by memcpy is needed because the offset may not be aligned.
                if (piece.field + sizeof pointer <= holder.size())
                {
                    std::memcpy(holder.data() + piece.field, &pointer, sizeof pointer);
                }
            }
        }
        // Without pieces the value is the argument itself, as for requests that take a plain
        // integer in place of a pointer.
        void* argument = reinterpret_cast<void*>(value);
        if (!pieces.empty())
        {
            argument = pieces[0].reachable ? static_cast<void*>(pieces[0].copy.data()) : &gNowhere;
        }
        std::optional<long> result;
        {
            ArenaScope scope(arena);
            result = onFile(id, [&](Simulation& simulation, DeviceFile& file) {
                return simulation.ioctl(file, number, argument);
            });
        }
        putResult(answer, result);
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            // The index serves both lists because one arena piece was added for each piece above.
            // Every piece gets a flag and a blob, empty if unwritten, so the client can match them
            // by position and leave alone the memory that the call did not touch.
            const bool written = pieces[i].reachable && pieces[i].out && arena.written(i);
            answer.put(static_cast<uint8_t>(written)).blob(written ? pieces[i].copy : Bytes());
        }
        putHandedOut(answer, outgoing);
    }

    // The bytes are read into a buffer of the server and travel in the answer. The buffer is
    // limited to kMaxData, while the call still sees the count the program asked for.
    void read(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const size_t count = request.get<uint64_t>();
        Bytes buffer(std::min(count, wire::kMaxData));
        Arena arena;
        // Added as memory that the call may write but has no contents to read, unlike the buffers
        // that a request brings.
        arena.add(buffer.data(), buffer.size(), false);
        bool waits = false;
        std::optional<long> result;
        int cleared = 0;
        {
            ArenaScope scope(arena);
            result = onFile(id, [&](Simulation& simulation, DeviceFile& file) {
                // Taken under the same lock as the read, so that it describes the file at the time
                // of this result. It stays false if the file is gone.
                waits = file.waitsWhenEmpty();
                return simulation.read(file, buffer.empty() ? &gNowhere : buffer.data(), count);
            });
            // Taken on the thread that made the call, right after it, and sent whatever the result
            // was.
            cleared = PendingSignal::takeClearedInProgram();
        }
        putResult(answer, result);
        answer.put(static_cast<uint8_t>(waits)).put(static_cast<int32_t>(cleared));
        // Only bytes that were really read are sent: a result of 4 for a count of 10 sends 4
        // bytes, while an error, end of file or a passed-on call sends none.
        const size_t moved = result && *result > 0 ? static_cast<size_t>(*result) : 0;
        answer.blob(buffer.data(), std::min(moved, buffer.size()));
    }

    void write(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const size_t count = request.get<uint64_t>();
        const bool present = request.get<uint8_t>() != 0;
        Bytes data = request.blob();
        Arena arena;
        if (present)
        {
            // With no bytes from the program nothing is added, and the call below gets an address
            // outside the arena.
            arena.add(data.data(), data.size(), true);
        }
        std::optional<long> result;
        {
            ArenaScope scope(arena);
            result = onFile(id, [&](Simulation& simulation, DeviceFile& file) {
                return simulation.write(file, present && !data.empty() ? data.data() : &gNowhere,
                                        count);
            });
        }
        putResult(answer, result);
    }

    // Needs no arena, as the call reaches no memory of the program.
    void seek(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const auto offset = request.get<int64_t>();
        const auto whence = request.get<int32_t>();
        putResult(answer, onFile(id, [&](Simulation&, DeviceFile& file) {
                      return file.lseek(offset, whence);
                  }));
    }

    // Makes no mapping here: it tells the client which memory backs the range, at what offset, and
    // whether stores are to be trapped. The generation goes along so that store() can later tell
    // which simulation the mapping belongs to.
    void map(wire::Reader& request, wire::Writer& answer, std::vector<HandedOut>& outgoing)
    {
        const auto id = request.get<uint64_t>();
        const auto offset = request.get<uint64_t>();
        const size_t length = request.get<uint64_t>();
        MapTarget target;
        std::string device;
        uint64_t generation = 0;
        const std::optional<long> result = onFile(id, [&](Simulation& simulation, DeviceFile& file) {
            device = file.path();
            generation = simulation.generation();
            return std::optional<long>(simulation.mapTarget(file, offset, length, target));
        });
        // A file that is gone or has no simulation gives ENODEV here, not a pass-on flag. The
        // other fields are sent on failure too, with their initial values.
        answer.put(static_cast<int64_t>(result.value_or(-ENODEV))).text(device).put(generation);
        answer.put(static_cast<int64_t>(target.backingOffset)).put(static_cast<uint8_t>(target.trapStores));
        // A duplicate is handed out because run() closes every descriptor in outgoing after
        // sending; the simulation's own must stay open. No record is written for it through
        // putHandedOut, so the client finds just one attached descriptor.
        if (result && *result == 0)
        {
            // The register memory itself: its pages are the same for the client as here.
            outgoing.push_back({fcntl(target.backingFd, F_DUPFD_CLOEXEC, 0), 0, FileTraits{}, true});
        }
    }

    // Only records a call that the client has already made in its own address space, with the
    // result it had there.
    void unmapped(wire::Reader& request, wire::Writer& answer)
    {
        const std::string device = request.text();
        const auto offset = request.get<uint64_t>();
        const auto result = request.get<int64_t>();
        Simulator::Call call;
        if (Simulation* simulation = call.simulation())
        {
            simulation->recordCall(ORVELSIM_OP_MUNMAP, device, offset, static_cast<long>(result));
        }
        answer.put(static_cast<int32_t>(0));
    }

    void store(wire::Reader& request, wire::Writer& answer)
    {
        const auto generation = request.get<uint64_t>();
        const auto offset = request.get<uint32_t>();
        const auto value = request.get<uint32_t>();
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        // A client can still hold a mapping from a simulation that has since been replaced. A
        // store made through generation 3 while 4 is running is dropped, so it cannot change the
        // new registers; the client gets 0 in both cases.
        if (simulation != nullptr && simulation->generation() == generation)
        {
            simulation->gpio().store(offset, value);
        }
        answer.put(static_cast<int32_t>(0));
    }

    void status(wire::Reader& request, wire::Writer& answer)
    {
        const std::string path = request.text();
        const bool follow = request.get<uint8_t>() != 0;
        // Cleared at the start because the whole structure is sent even when no one filled it in.
        struct stat status
        {
        };
        std::optional<int> error;
        {
            Simulator::Call call;
            Simulation* simulation = call.simulation();
            error = simulation ? simulation->status(path, follow, status) : std::nullopt;
        }
        // The flag parts two meanings of 0: 1 and 0 say that the status is filled in, 0 and 0 that
        // the path is not answered here. readLink() and list() answer in the same way.
        answer.put(static_cast<uint8_t>(error.has_value())).put(static_cast<int32_t>(error.value_or(0)));
        answer.put(status);
    }

    void fileStatus(wire::Reader& request, wire::Writer& answer)
    {
        struct stat status
        {
        };
        bool answered = false;
        // The outcome travels in `answered`, so the operation returns an empty result that nobody
        // reads. If the file is gone the operation does not run and `answered` stays false.
        onFile(request.get<uint64_t>(), [&](Simulation&, DeviceFile& file) {
            answered = file.status(status);
            return std::optional<long>();
        });
        answer.put(static_cast<uint8_t>(answered)).put(status);
    }

    void readLink(wire::Reader& request, wire::Writer& answer)
    {
        const std::string path = request.text();
        std::string target;
        std::optional<int> error;
        {
            Simulator::Call call;
            Simulation* simulation = call.simulation();
            error = simulation ? simulation->readLink(path, target) : std::nullopt;
        }
        answer.put(static_cast<uint8_t>(error.has_value())).put(static_cast<int32_t>(error.value_or(0)));
        answer.text(target);
    }

    void list(wire::Reader& request, wire::Writer& answer)
    {
        const std::string path = request.text();
        std::vector<DirectoryEntry> entries;
        std::optional<int> error;
        {
            Simulator::Call call;
            Simulation* simulation = call.simulation();
            error = simulation ? simulation->list(path, entries) : std::nullopt;
        }
        answer.put(static_cast<uint8_t>(error.has_value())).put(static_cast<int32_t>(error.value_or(0)));
        putEntries(answer, entries);
    }

    void listFile(wire::Reader& request, wire::Writer& answer)
    {
        std::vector<DirectoryEntry> entries;
        const std::optional<long> result =
            onFile(request.get<uint64_t>(), [&](Simulation& simulation, DeviceFile& file) {
                // The sign is turned to fit the other file results: an error of 20 from the
                // simulation goes out as -20, and 0 stays 0.
                return std::optional<long>(-simulation.list(file, entries));
            });
        // An id that no longer names a file is answered as a bad descriptor.
        answer.put(static_cast<int64_t>(result.value_or(-EBADF)));
        putEntries(answer, entries);
    }

    void bind(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        Arena arena;
        Bytes copy;
        uint32_t length = 0;
        const void* address = takeBuffer(request, copy, arena, length);
        // Declared last, so it ends first, while the arena and the copy that it makes reachable
        // still exist. setOption() and send() rely on the same order.
        ArenaScope scope(arena);
        putResult(answer, onFile(id, [&](Simulation&, DeviceFile& file) {
                      return file.bind(static_cast<const sockaddr*>(address), length);
                  }));
    }

    void setOption(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const auto level = request.get<int32_t>();
        const auto name = request.get<int32_t>();
        Arena arena;
        Bytes copy;
        uint32_t length = 0;
        const void* value = takeBuffer(request, copy, arena, length);
        ArenaScope scope(arena);
        putResult(answer, onFile(id, [&](Simulation&, DeviceFile& file) {
                      return file.setOption(level, name, value, length);
                  }));
    }

    void getOption(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const auto level = request.get<int32_t>();
        const auto name = request.get<int32_t>();
        const bool lengthReadable = request.get<uint8_t>() != 0;
        // Used in both directions, as in the system call: the space offered on the way in, the
        // option's length on the way out.
        socklen_t room = request.get<uint32_t>();
        Bytes value(room);
        Arena arena;
        arena.add(value.data(), value.size(), false);
        if (lengthReadable)
        {
            // Becomes piece 1 after the value's piece 0, the numbers that written() is asked for
            // below. When the program's length could not be read it is not added, and the call
            // gets an unreachable address for it.
            arena.add(reinterpret_cast<uint8_t*>(&room), sizeof room, true);
        }
        std::optional<long> result;
        {
            ArenaScope scope(arena);
            result = onFile(id, [&](Simulation&, DeviceFile& file) {
                return file.getOption(level, name, value.empty() ? &gNowhere : value.data(),
                                      lengthReadable ? &room : reinterpret_cast<socklen_t*>(&gNowhere));
            });
        }
        putResult(answer, result);
        const bool valueWritten = arena.written(0);
        const bool lengthWritten = lengthReadable && arena.written(1);
        // The call may have set the length above the space offered: with 4 bytes of space and a
        // length of 8, 4 bytes are sent, while the 8 still goes out as the length.
        answer.put(static_cast<uint8_t>(valueWritten))
            .blob(value.data(), valueWritten ? std::min<size_t>(room, value.size()) : 0);
        answer.put(static_cast<uint8_t>(lengthWritten)).put(static_cast<uint32_t>(room));
    }

    void send(wire::Reader& request, wire::Writer& answer)
    {
        const auto id = request.get<uint64_t>();
        const size_t count = request.get<uint64_t>();
        Arena arena;
        Bytes data;
        // The buffer's 32-bit length is not used, because the call takes the 64-bit count read
        // above.
        uint32_t ignored = 0;
        const void* buffer = takeBuffer(request, data, arena, ignored);
        // Tells a send without a destination, which must reach the file as a null pointer, from
        // one whose address could not be read, which arrives as an unreachable pointer. The
        // address fields are in the request either way and are read either way.
        const bool hasAddress = request.get<uint8_t>() != 0;
        Bytes address;
        uint32_t addressLength = 0;
        const void* to = takeBuffer(request, address, arena, addressLength);
        ArenaScope scope(arena);
        putResult(answer, onFile(id, [&](Simulation&, DeviceFile& file) {
                      return file.send(buffer, count,
                                       hasAddress ? static_cast<const sockaddr*>(to) : nullptr,
                                       addressLength);
                  }));
    }

    // Asks only whether the receive is to fail: the answer holds the failure, or 0 for none, and
    // never any data.
    void receive(wire::Reader& request, wire::Writer& answer)
    {
        const std::optional<long> result =
            onFile(request.get<uint64_t>(), [&](Simulation&, DeviceFile& file) {
                const DeviceFile::Answer failure = file.receive();
                return std::optional<long>(failure ? *failure : 0);
            });
        putResult(answer, result);
    }

    void interfaces(wire::Writer& answer)
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        // Without a simulation the list is empty, and the client gets a count of 0.
        const std::vector<std::pair<int, std::string>> all =
            simulation ? simulation->can().interfaces() : std::vector<std::pair<int, std::string>>{};
        answer.put(static_cast<uint32_t>(all.size()));
        for (const auto& [index, name] : all)
        {
            answer.put(static_cast<int32_t>(index)).text(name);
        }
    }

    void threadFault(wire::Writer& answer)
    {
        static const std::string device = "thread";
        Simulator::Call call;
        // Asked of the simulator, not of a simulation, so it is answered even when none is
        // running.
        answer.put(static_cast<int32_t>(
            call.simulator().faults().takeErrno({device, ORVELSIM_OP_THREAD})));
    }

    // Closed by run() when its loop ends, so a Session can serve only once.
    int mConnection;
    // Not owned: the caller must keep it alive until run() returns.
    ServedFiles& mFiles;
};
} // namespace

void serveConnection(int connection, ServedFiles& files)
{
    Session(connection, files).run();
}
} // namespace orvelsim::shared
