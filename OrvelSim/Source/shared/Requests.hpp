// The requests a client of the shared Pi makes, one per call of its program that reaches
// the simulated Pi (ProgramCalls) and one for the control API, and what each carries.
// An answer that lets the call go on to the program's real descriptor says so (pass on);
// descriptors the server hands over ride along with the answer.
//
//   Hello        u32 version                        -> i32 0
//   Identify     u32 n, n x (u64 dev, u64 ino)      -> n x (u64 id, traits): id 0 for none
//   Open         i32 flags, u8 stream, text path    -> i64 result, handed out
//   Socket       i32 domain, type, protocol         -> i64 result, handed out
//   Close        u64 id                             -> i64 result
//   Ioctl        u64 id, u64 request, u64 value,
//                regions (IoctlLayout)              -> i64 result, u8 pass on, regions, handed out
//   Read         u64 id, u64 count                  -> i64 result, u8 pass on, u8 waits,
//                                                      i32 signals cleared, blob data
//   Write        u64 id, u64 count, blob data       -> i64 result, u8 pass on
//   Seek         u64 id, i64 offset, i32 whence     -> i64 result, u8 pass on
//   Map          u64 id, u64 offset, u64 length     -> i64 result, u64 generation,
//                                                      i64 backing offset, u8 trapped, [fd]
//   Unmapped     text device, u64 offset, i64 result-> (nothing)
//   Store        u64 generation, u32 offset, value  -> i32 0
//   Status       text path, u8 follow               -> i8 known, i32 errno, stat
//   FileStatus   u64 id                             -> u8 answered, stat
//   ReadLink     text path                          -> i8 known, i32 errno, text target
//   List         text path                          -> i8 known, i32 errno, entries
//   ListFile     u64 id                             -> i64 result, entries
//   Bind         u64 id, blob address               -> i64 result, u8 pass on
//   SetOption    u64 id, i32 level, name, blob value-> i64 result, u8 pass on
//   GetOption    u64 id, i32 level, name, u32 room  -> i64 result, u8 pass on, blob value, u32 length
//   Send         u64 id, u64 count, blob data, u8 has address, blob address
//                                                   -> i64 result, u8 pass on
//   Receive      u64 id                             -> i64 result, u8 pass on, traits
//   Interfaces   -                                  -> u32 n, n x (i32 index, text name)
//   ThreadFault  -                                  -> i32 errno
//   Control      u16 call, the call's arguments     -> its results, text last error
//
// "handed out": u32 n, n x (u64 id, traits, u8 close on exec); the n descriptors attached.
// "traits": u8 pollAs, u8 waits when empty, u8 directory, u8 CAN frames.
#pragma once

#include "../DeviceFile.hpp"
#include "Wire.hpp"

#include <algorithm>
#include <cstdint>

namespace orvelsim::shared
{
constexpr uint32_t kProtocolVersion = 2;

enum class Request : uint16_t
{
    Hello = 1,
    Identify,
    Open,
    Socket,
    Close,
    Ioctl,
    Read,
    Write,
    Seek,
    Map,
    Unmapped,
    Store,
    Status,
    FileStatus,
    ReadLink,
    List,
    ListFile,
    Bind,
    SetOption,
    GetOption,
    Send,
    Receive,
    Interfaces,
    ThreadFault,
    Control
};

inline void putTraits(wire::Writer& writer, const FileTraits& traits)
{
    writer.put(static_cast<uint8_t>(traits.pollAs))
        .put(static_cast<uint8_t>(traits.waitsWhenEmpty))
        .put(static_cast<uint8_t>(traits.directory))
        .put(static_cast<uint8_t>(traits.canFrames));
}

inline FileTraits getTraits(wire::Reader& reader)
{
    FileTraits traits;
    traits.pollAs = static_cast<PollAs>(reader.get<uint8_t>());
    traits.waitsWhenEmpty = reader.get<uint8_t>() != 0;
    traits.directory = reader.get<uint8_t>() != 0;
    traits.canFrames = reader.get<uint8_t>() != 0;
    return traits;
}

inline void putEntries(wire::Writer& writer, const std::vector<DirectoryEntry>& entries)
{
    writer.put(static_cast<uint32_t>(entries.size()));
    for (const DirectoryEntry& entry : entries)
    {
        writer.text(entry.name).put(entry.type);
    }
}

inline std::vector<DirectoryEntry> getEntries(wire::Reader& reader)
{
    constexpr uint32_t kMaxEntries = 65536;
    std::vector<DirectoryEntry> entries(std::min(reader.get<uint32_t>(), kMaxEntries));
    for (DirectoryEntry& entry : entries)
    {
        entry.name = reader.text();
        entry.type = reader.get<unsigned char>();
    }
    return reader.ok() ? entries : std::vector<DirectoryEntry>{};
}
} // namespace orvelsim::shared
