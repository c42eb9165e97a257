// What one microcontroller of a board keeps for its bootloader, in non-volatile memory:
// its flash, its six configuration words and its application header.
//
// Flash is erased to 0xFF and programmed in blocks of 256 bytes. The first part of a
// master's flash holds the bootloader itself and is never written from the bus; the
// application area follows it up to the end of the flash. The sizes are those of the
// microcontroller fitted to each board type (flashLayoutOf).
//
// An application image starts (at the header's start address) with its identity block,
// whose version and date the application reports in its information record once it
// runs:
//   0..3 "OVID", 4 the board type code it is built for, 5 the microcontroller (0 the
//   board's own, 1 its slave), 6..7 firmware version (little-endian), 8..18 build date
//   (11 characters)
// Images built before the block named a board type start with the version and date
// alone: 0..1 firmware version, 2..12 build date. Such a date ("Mmm dd yyyy") never
// starts with the "ID" of the mark, so the two layouts are told apart by the mark.
//
// The application header, as the bootloader keeps it:
//   size (16 bits), crc (the image's CRC as the programming tool supplied it), start
//   address, signature
// and the board's own CRC of the flash from start to start + size, worked out whenever
// the header is written, loaded or checked: CRC-16 with the polynomial 0x1021, initial
// value 0xFFFF, bits not reflected, nothing XORed at the end ("CCITT-FALSE"; "123456789"
// gives 0x29B1). The application is valid, and the bootloader starts it, when the header
// carries kAppSignature, its range lies inside the application area, and both CRCs agree.
// An erased header (all 0xFF) is no header.
#pragma once

#include "../Common.hpp"

#include <string>

namespace orvelsim
{
struct FlashLayout
{
    size_t size;       // bytes of flash
    uint32_t appStart; // first byte of the application area
};

// The master microcontroller's flash of a board type (its type code).
FlashLayout flashLayoutOf(int typeCode);
// The slave microcontroller that some boards carry.
constexpr FlashLayout kSlaveFlash{0x4000, 0x0400};

class ProgramMemory
{
  public:
    static constexpr size_t kBlockSize = 256;
    static constexpr size_t kHeaderSize = 14;
    static constexpr size_t kFuseSize = 12;
    static constexpr uint32_t kAppSignature = 0x5041564F; // "OVAP" in flash order

    enum class Outcome
    {
        done,
        badAddress,   // not a block of the flash
        protectedArea // a block of the bootloader
    };

    explicit ProgramMemory(FlashLayout layout);

    const FlashLayout& layout() const { return mLayout; }
    const Bytes& flash() const { return mFlash; }
    // The whole flash replaced; false for another size.
    bool setFlash(const Bytes& flash);

    // The image a board leaves the factory with: a bootloader, an application whose
    // identity block carries `firmware` and `date` and names the board type
    // (`typeCode`) and microcontroller (0 the board's own, 1 its slave) it is built
    // for, and its valid header.
    void manufacture(uint16_t firmware, const std::string& date, uint8_t typeCode,
                     uint8_t microcontroller);

    // The block at `address` (a multiple of 256 inside the flash).
    Outcome readBlock(uint32_t address, Bytes& block) const;
    // Erases the block at `address` and programs the first `count` bytes of `block` into
    // it (fewer than 256 when the power fails half-way).
    Outcome writeBlock(uint32_t address, const Bytes& block, size_t count = kBlockSize);
    // The application area and the header erased.
    void eraseApplication();
    size_t applicationBytes() const { return mLayout.size - mLayout.appStart; }

    // The 14-byte header record: 0..1 size, 2..3 crc, 4..5 the board's CRC, 6..9 start,
    // 10..13 signature.
    Bytes headerRecord() const;
    // Takes size, crc, start and signature of a 14-byte record (bytes 4 and 5 are the
    // board's own to fill).
    void writeHeader(const Bytes& record);
    bool applicationValid() const;
    // Bytes the header's CRC covers (0 without a header).
    size_t checkedBytes() const;

    // The 12-byte record of the configuration words, low byte first.
    const Bytes& fuses() const { return mFuses; }
    void writeFuses(const Bytes& record);

    // The identity block of the application, in either layout.
    uint32_t imageStart() const;
    uint16_t imageFirmware() const;
    std::string imageDate() const;

  private:
    bool headerErased() const;
    bool imageTyped() const;
    uint16_t boardCrc() const;

    FlashLayout mLayout;
    Bytes mFlash;
    Bytes mHeader; // the 14-byte record as written, bytes 4 and 5 unused
    Bytes mFuses;
};
} // namespace orvelsim
