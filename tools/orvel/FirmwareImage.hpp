// A firmware image as it is programmed: bytes at addresses, with gaps, in the 256-byte
// blocks that a board's bootloader writes. It is read from an Intel HEX file (data,
// end-of-file, extended segment and extended linear address records; start address
// records are taken and ignored) or from a raw binary placed at a start address, and
// written back as either.
//
// An application image starts with its identity block: what the application reports in
// its information record once it runs, and which microcontroller of which board type
// it was built for:
//   0..3   "OVID"
//   4      the board type code (bits 0 to 6 of the information record's type byte)
//   5      0 for the board's own (master) microcontroller, 1 for its slave
//   6..7   firmware version, little-endian
//   8..18  build date, 11 characters ("Jun 30 2024")
// Images made before the block carried a board type start with the version and the date
// alone (bytes 0..1 and 2..12). Their date, the compiler's "Mmm dd yyyy", never starts
// with the "ID" that the mark puts in bytes 2 and 3, so the two layouts never meet.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvel
{
using Bytes = std::vector<uint8_t>;

// A file that is no usable image; the text names the line where that shows.
class ImageError : public std::runtime_error
{
  public:
    explicit ImageError(const std::string& what) : std::runtime_error(what) {}
};

// What an image's identity block says.
struct ImageIdentity
{
    static constexpr uint8_t kMaster = 0;
    static constexpr uint8_t kSlave = 1;

    bool typed = false;      // the block names the board type and microcontroller
    uint8_t typeCode = 0;    // when typed
    uint8_t microcontroller = kMaster; // when typed: kMaster, kSlave, or what else it says
    uint16_t firmware = 0;
    std::string date;        // up to its first byte that is no printable character
};

class FirmwareImage
{
  public:
    static constexpr uint32_t kBlockSize = 256;

    // Throws ImageError: a malformed record, a wrong checksum, data at an address given
    // twice, a record past a 64 KiB window, anything after the end-of-file record or no
    // end-of-file record, no data at all.
    static FirmwareImage fromIntelHex(std::istream& in);
    // The bytes placed from `start` on; throws ImageError when empty or beyond 4 GiB.
    static FirmwareImage fromBinary(const Bytes& bytes, uint32_t start);

    uint32_t start() const { return mStart; }
    // One past the last byte.
    uint64_t end() const { return mEnd; }
    // The blocks that hold data, by address, each 256 bytes with the gaps 0xFF.
    const std::map<uint32_t, Bytes>& blocks() const { return mBlocks; }
    // Bytes from start() to end(), the gaps 0xFF: what the board holds once programmed.
    Bytes span() const;
    // The CRC of span() as a board's bootloader works it out over its application:
    // CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, not reflected).
    uint16_t crc() const;
    // The identity block at start(), in either layout (gaps read as 0xFF).
    ImageIdentity identity() const;

    // Throws ImageError naming the first record (in file order) with data outside
    // [first, end), `area` saying what that range is.
    void checkInside(uint32_t first, uint64_t end, const std::string& area) const;

    // Intel HEX of the bytes, 16 to a data record, leaving out rows that are all 0xFF.
    static void writeIntelHex(std::ostream& out, uint32_t start, const Bytes& bytes);

  private:
    // Where data came from: its line of the file (0 for a binary).
    struct Record
    {
        size_t line;
        uint32_t address;
        size_t length;
    };

    void add(size_t line, uint64_t address, const Bytes& data);
    // `count` bytes from `address` on, the gaps 0xFF.
    Bytes bytesAt(uint64_t address, size_t count) const;

    std::map<uint32_t, Bytes> mBlocks;
    std::map<uint32_t, std::vector<bool>> mPresent; // which bytes of a block hold data
    std::vector<Record> mRecords;
    uint32_t mStart = 0;
    uint64_t mEnd = 0;
};
} // namespace orvel
