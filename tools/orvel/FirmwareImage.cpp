/*
 * Turns Intel HEX text or a raw binary into bytes at 32-bit addresses, and bytes back into Intel
 * HEX. Both readers put their data in through add, which spreads it over 256-byte blocks of 0xFF,
 * marks the bytes given and keeps the record list, start and end in step. The queries work from
 * those blocks: span flattens them, crc runs over span, and identity reads through bytesAt.
 * checkInside goes by the record list instead, so that it can name a line of the file. A bad
 * record ends the reading with an ImageError, so a caller gets a whole image or none.
 */
#include "FirmwareImage.hpp"

#include "Text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace orvel
{
namespace
{
constexpr uint8_t kErased = 0xFF;
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
// The reach of a record's 16-bit offset; addresses above it need an address record first.
constexpr uint32_t kWindow = 0x10000;
constexpr size_t kRowBytes = 16;

// The identity block (FirmwareImage.hpp): where its fields lie in either layout.
constexpr uint8_t kIdentityMark[] = {'O', 'V', 'I', 'D'};
constexpr size_t kTypeAt = 4;
constexpr size_t kMicrocontrollerAt = 5;
constexpr size_t kTypedFirmwareAt = 6;
constexpr size_t kTypedDateAt = 8;
constexpr size_t kUntypedFirmwareAt = 0;
constexpr size_t kUntypedDateAt = 2;
constexpr size_t kDateLength = 11;
// 8 + 11 = 19 bytes, which also covers the untyped layout (2 + 11 = 13), so one read serves both.
constexpr size_t kIdentityBytes = kTypedDateAt + kDateLength;

enum RecordType : uint8_t
{
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegment = 0x02,
    kStartSegment = 0x03,
    kExtendedLinear = 0x04,
    kStartLinear = 0x05
};

// Returns the error instead of throwing it, so that the throw stands in the caller, where control
// leaves.
ImageError lineError(size_t line, const std::string& what)
{
    return ImageError("line " + std::to_string(line) + ": " + what);
}

// Gives 0 to 15, or -1 for a character that is no hex digit. The casts keep a negative char away
// from std::tolower, which is undefined for it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of one record line (":" and the hex pairs), checked for form and checksum.
Bytes recordBytes(const std::string& text, size_t line)
{
    // The line must not be empty, or size() - 1 below would wrap; fromIntelHex skips blank lines
    // before it calls this.
    if (text[0] != ':')
    {
        throw lineError(line, "a record starts with ':'");
    }
    if ((text.size() - 1) % 2 != 0)
    {
        throw lineError(line, "an odd number of hex digits");
    }
    Bytes bytes;
    for (size_t at = 1; at < text.size(); at += 2)
    {
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0)
        {
            throw lineError(line, "'" + text.substr(at, 2) + "' is not a hex byte");
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    // Around its data a record has five bytes: count, two of offset, type and checksum. The test
    // against 5 comes first, so that bytes[0] is not read from an empty vector; ":00000001FF"
    // passes with five bytes and a count of 0.
    if (bytes.size() < 5 || bytes.size() != 5u + bytes[0])
    {
        throw lineError(line, "the record's length does not match its byte count");
    }
    // The checksum byte is the one that brings the sum of the whole record to 0 modulo 256: 00 +
    // 00 + 00 + 01 + FF = 0x100, which leaves 0.
    uint8_t sum = 0;
    for (uint8_t b : bytes)
    {
        sum = static_cast<uint8_t>(sum + b);
    }
    if (sum != 0)
    {
        throw lineError(line, "checksum mismatch");
    }
    return bytes;
}

// The 16-bit value of an address record, which carries exactly two data bytes.
uint32_t addressRecordValue(const Bytes& record, size_t line)
{
    if (record[0] != 2)
    {
        throw lineError(line, "an extended address record carries two bytes");
    }
    // High byte first: data bytes 08 00 give 0x0800, which the caller shifts into place as a base
    // address.
    return static_cast<uint32_t>(record[4] << 8 | record[5]);
}

// Builds one line without its line end. The count goes into a single byte, so `count` must stay
// below 256; the callers here pass 16 at most. `data` may be null when `count` is 0.
std::string hexRecord(uint8_t type, uint16_t offset, const uint8_t* data, size_t count)
{
    std::string line = ":";
    uint8_t sum = 0;
    auto put = [&](uint8_t byte) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += pair;
        sum = static_cast<uint8_t>(sum + byte);
    };
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(offset >> 8));
    put(static_cast<uint8_t>(offset));
    put(type);
    for (size_t i = 0; i < count; ++i)
    {
        put(data[i]);
    }
    // The two's complement of the sum so far: for the end-of-file record the sum is 0x01, so 0xFF
    // is written. This put also changes `sum`, so nothing may follow it.
    put(static_cast<uint8_t>(-sum));
    return line;
}
} // namespace

// Enters one run of bytes; `line` is 0 when there is no line to name. An error can leave part of
// the run in the blocks, which does no harm because both readers then drop the image.
void FirmwareImage::add(size_t line, uint64_t address, const Bytes& data)
{
    // The address is 64 bits wide so that this sum does not wrap. Sixteen bytes at 0xFFFFFFF0 end
    // exactly at 4 GiB and pass; seventeen do not.
    if (address + data.size() > kAddressSpace)
    {
        throw ImageError((line ? "line " + std::to_string(line) + ": " : std::string()) +
                         "data beyond the 32-bit address space");
    }
    for (size_t i = 0; i < data.size(); ++i)
    {
        const auto at = static_cast<uint32_t>(address + i);
        // The block's own address: 0x1234 belongs to block 0x1200, at index 0x34.
        const uint32_t block = at - at % kBlockSize;
        // A block that is there already keeps its bytes, so records may fill it piece by piece and
        // in any order.
        auto [entry, fresh] = mBlocks.try_emplace(block, Bytes(kBlockSize, kErased));
        std::vector<bool>& present = mPresent[block];
        // An entry just made is empty and grows to 256 false flags; for a later byte this changes
        // nothing.
        present.resize(kBlockSize);
        // Presence has its own flags because a given 0xFF cannot be told from a gap by its value.
        if (present[at - block])
        {
            throw lineError(line, "data at " + hexText(at) + " was given before");
        }
        present[at - block] = true;
        entry->second[at - block] = data[i];
    }
    if (!data.empty())
    {
        // The first record sets the start outright: mStart begins at 0, and a minimum with that
        // would stay 0. Empty data never gets here, so a file with empty data records alone still
        // counts as holding no data.
        mStart = mRecords.empty() ? static_cast<uint32_t>(address)
                                  : std::min(mStart, static_cast<uint32_t>(address));
        mEnd = std::max(mEnd, address + data.size());
        mRecords.push_back({line, static_cast<uint32_t>(address), data.size()});
    }
}

FirmwareImage FirmwareImage::fromIntelHex(std::istream& in)
{
    FirmwareImage image;
    uint32_t base = 0;
    // The line of the end-of-file record, 0 until it is met; lines count from 1, so 0 is free for
    // that.
    size_t endOfFile = 0;
    std::string text;
    for (size_t line = 1; std::getline(in, text); ++line)
    {
        // Cuts trailing white space, including the carriage return of a CRLF file. A line of
        // nothing else becomes empty and is skipped, but still counts in the line numbers.
        text.erase(std::find_if(text.rbegin(), text.rend(),
                                [](unsigned char c) { return !std::isspace(c); })
                       .base(),
                   text.end());
        if (text.empty())
        {
            continue;
        }
        if (endOfFile != 0)
        {
            throw lineError(line, "a record after the end-of-file record of line " +
                                      std::to_string(endOfFile));
        }
        const Bytes record = recordBytes(text, line);
        const uint32_t offset = static_cast<uint32_t>(record[1] << 8 | record[2]);
        // What lies between the four header bytes and the checksum; recordBytes has made sure of
        // at least five bytes, so the range is valid.
        const Bytes data(record.begin() + 4, record.end() - 1);
        switch (record[3])
        {
        case kData:
            // Offset 0xFFF8 with 8 bytes just fits; with 16 it would cross into the next window
            // and is refused, not wrapped.
            if (offset + data.size() > kWindow)
            {
                throw lineError(line, "the record runs past the end of its 64 KiB window");
            }
            image.add(line, uint64_t{base} + offset, data);
            break;
        case kEndOfFile:
            // Reading goes on after this, so that a later line with text in it is refused and not
            // passed over.
            endOfFile = line;
            break;
        case kExtendedSegment:
            // A segment counts in 16-byte steps: 0x1000 becomes 0x10000. Either kind of address
            // record replaces the base and holds until the next one.
            base = addressRecordValue(record, line) << 4;
            break;
        case kExtendedLinear:
            // The value is the upper half of the address: 0x0800 becomes 0x08000000.
            base = addressRecordValue(record, line) << 16;
            break;
        case kStartSegment:
        case kStartLinear:
            break; // where a processor would start; the bootloader knows its own
        default:
            throw lineError(line, "unknown record type " + std::to_string(record[3]));
        }
    }
    if (endOfFile == 0)
    {
        throw ImageError("no end-of-file record");
    }
    if (image.mRecords.empty())
    {
        throw ImageError("the image holds no data");
    }
    return image;
}

FirmwareImage FirmwareImage::fromBinary(const Bytes& bytes, uint32_t start)
{
    if (bytes.empty())
    {
        throw ImageError("the image holds no data");
    }
    FirmwareImage image;
    image.add(0, start, bytes);
    return image;
}

// The size follows the distance from start to end, not the amount of data, so two records far
// apart make a large vector.
Bytes FirmwareImage::span() const
{
    Bytes bytes(static_cast<size_t>(mEnd - mStart), kErased);
    for (const auto& [block, data] : mBlocks)
    {
        for (uint32_t i = 0; i < kBlockSize; ++i)
        {
            const uint64_t at = uint64_t{block} + i;
            // Whole blocks can reach past the data at both ends, and those bytes have no place in
            // the result.
            if (at >= mStart && at < mEnd)
            {
                bytes[static_cast<size_t>(at - mStart)] = data[i];
            }
        }
    }
    return bytes;
}

uint16_t FirmwareImage::crc() const
{
    // Built once, on the first call. Entry i is what eight single-bit steps make of i in the high
    // byte; entry 1 is 0x1021.
    static const auto table = [] {
        std::array<uint16_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i)
        {
            auto crc = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
            {
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            }
            entries[i] = crc;
        }
        return entries;
    }();
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : span())
    {
        // Takes a whole byte per step: the top byte of the CRC, mixed with the data byte, picks
        // the entry. A first byte of 0x00 picks entry 0xFF and gives 0xE1F0.
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
    }
    return crc;
}

Bytes FirmwareImage::bytesAt(uint64_t address, size_t count) const
{
    // The result has `count` bytes whatever the image holds, even past 4 GiB, so identity can
    // index it without checking lengths.
    Bytes bytes(count, kErased);
    for (size_t i = 0; i < count && address + i < kAddressSpace; ++i)
    {
        const auto at = static_cast<uint32_t>(address + i);
        const auto block = mBlocks.find(at - at % kBlockSize);
        if (block != mBlocks.end())
        {
            bytes[i] = block->second[at % kBlockSize];
        }
    }
    return bytes;
}

ImageIdentity FirmwareImage::identity() const
{
    const Bytes block = bytesAt(mStart, kIdentityBytes);
    ImageIdentity identity;
    size_t firmwareAt = kUntypedFirmwareAt;
    size_t dateAt = kUntypedDateAt;
    if (std::equal(std::begin(kIdentityMark), std::end(kIdentityMark), block.begin()))
    {
        identity.typed = true;
        identity.typeCode = block[kTypeAt];
        identity.microcontroller = block[kMicrocontrollerAt];
        firmwareAt = kTypedFirmwareAt;
        dateAt = kTypedDateAt;
    }
    // Low byte first: 02 01 is read as 0x0102.
    identity.firmware = static_cast<uint16_t>(block[firmwareAt] | block[firmwareAt + 1] << 8);
    // A gap reads as 0xFF, which is above '~', so a missing date comes out empty.
    for (size_t i = 0; i < kDateLength && block[dateAt + i] >= ' ' && block[dateAt + i] <= '~';
         ++i)
    {
        identity.date += static_cast<char>(block[dateAt + i]);
    }
    return identity;
}

void FirmwareImage::checkInside(uint32_t first, uint64_t end, const std::string& area) const
{
    for (const Record& record : mRecords)
    {
        // One past the record's last byte, in 64 bits: 16 bytes at 0x0FF0 give 0x1000 and still
        // fit an area whose end is 0x1000. No record is empty, so last - 1 below is a real
        // address.
        const uint64_t last = uint64_t{record.address} + record.length;
        if (record.address < first || last > end)
        {
            const std::string where =
                record.line ? "line " + std::to_string(record.line) + ": " : "";
            throw ImageError(where + "data at " + hexText(record.address) + "-" +
                             hexText(last - 1) + " lies outside " + area + " " + hexText(first) +
                             "-" + hexText(end - 1));
        }
    }
}

void FirmwareImage::writeIntelHex(std::ostream& out, uint32_t start, const Bytes& bytes)
{
    // A reader's base starts at 0 too, so data below 64 KiB needs no address record.
    uint32_t window = 0;
    size_t count = 0;
    for (size_t at = 0; at < bytes.size(); at += count)
    {
        // Rows end on 16-byte boundaries, so that none runs past a 64 KiB window.
        const uint32_t address = start + static_cast<uint32_t>(at);
        // The first row may be short: from 0x1008 it takes 8 bytes, and the next starts at 0x1010
        // with 16.
        count = std::min(kRowBytes - address % kRowBytes, bytes.size() - at);
        // The loop still moves on by `count`, and the window is left alone, so a window with
        // nothing but 0xFF gets no address record either.
        if (std::all_of(&bytes[at], &bytes[at] + count, [](uint8_t b) { return b == kErased; }))
        {
            continue;
        }
        if (address >> 16 != window)
        {
            window = address >> 16;
            const uint8_t upper[2] = {static_cast<uint8_t>(window >> 8),
                                      static_cast<uint8_t>(window)};
            out << hexRecord(kExtendedLinear, 0, upper, 2) << '\n';
        }
        out << hexRecord(kData, static_cast<uint16_t>(address), &bytes[at], count) << '\n';
    }
    out << hexRecord(kEndOfFile, 0, nullptr, 0) << '\n';
}
} // namespace orvel
