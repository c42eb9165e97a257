/*
 * Holds the flash, header and configuration words of one microcontroller as byte arrays that start
 * out erased. manufacture() fills them with a factory image, and block writes, erasure and header
 * writes then change them separately. The board's CRC is never stored but worked out from the
 * flash at each request, so a block changed after the header was written shows up in the next
 * applicationValid(). The version and date come from the flash where the header points.
 */
#include "ProgramMemory.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace orvelsim
{
namespace
{
constexpr uint8_t kErased = 0xFF;
constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint16_t kCrcInitial = 0xFFFF;

// Layout of the header record.
constexpr size_t kSizeAt = 0;
constexpr size_t kCrcAt = 2;
constexpr size_t kBoardCrcAt = 4;
constexpr size_t kStartAt = 6;
constexpr size_t kSignatureAt = 10;

// Layout of the application's identity block, and of the block before it named a board.
constexpr uint8_t kIdentityMark[] = {'O', 'V', 'I', 'D'};
constexpr size_t kTypeAt = 4;
constexpr size_t kMicrocontrollerAt = 5;
constexpr size_t kFirmwareAt = 6;
constexpr size_t kDateAt = 8;
constexpr size_t kUntypedFirmwareAt = 0;
constexpr size_t kUntypedDateAt = 2;
constexpr size_t kDateLength = 11;
constexpr size_t kIdentityBytes = kDateAt + kDateLength;

// Every master keeps its bootloader in the first 4 KiB.
constexpr uint32_t kBootloaderBytes = 0x1000;
// The application that a board leaves the factory with fills its first 2 KiB.
constexpr size_t kFactoryApplicationBytes = 0x0800;
// The configuration words the factory programs.
constexpr uint16_t kFactoryFuses[6] = {0x3FFC, 0x1EFF, 0x3BFF, 0x3FFF, 0x3F9F, 0x1FFF};

struct TypeFlash
{
    int typeCode;
    size_t size;
};

// The microcontroller fitted to each board type; 64 KiB where the table says nothing.
const TypeFlash kTypeFlash[] = {
    {2, 0x8000},   // PROTO
    {3, 0x20000},  // AIN8-AOUT2
    {5, 0x8000},   // LOGIC16-24V
    {14, 0x20000}, // CAN-STATION
};
constexpr size_t kDefaultFlash = 0x10000;

// CRC-16/CCITT-FALSE, bit by bit.
uint16_t crc16(const uint8_t* data, size_t count)
{
    uint16_t crc = kCrcInitial;
    for (size_t i = 0; i < count; ++i)
    {
        // Each byte enters at the top because bits leave from bit 15. With crc at 0xFFFF, one step
        // shifts to 0xFFFE and XORs 0x1021, giving 0xEFDF; the cast drops the bit shifted out. No
        // bytes at all give 0xFFFF.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
        {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}
} // namespace

FlashLayout flashLayoutOf(int typeCode)
{
    for (const TypeFlash& entry : kTypeFlash)
    {
        if (entry.typeCode == typeCode)
        {
            return FlashLayout{entry.size, kBootloaderBytes};
        }
    }
    // A type missing from the table gets 0x10000 bytes, which leaves 0xF000 for the application.
    return FlashLayout{kDefaultFlash, kBootloaderBytes};
}

ProgramMemory::ProgramMemory(FlashLayout layout)
    : mLayout(layout), mFlash(layout.size, kErased), mHeader(kHeaderSize, kErased),
      mFuses(kFuseSize, kErased)
{
}

bool ProgramMemory::setFlash(const Bytes& flash)
{
    // The array must keep the layout's size, since applicationBytes() and the range checks rest on
    // it. The header is left alone, so its CRC may no longer match the new contents.
    if (flash.size() != mFlash.size())
    {
        return false;
    }
    mFlash = flash;
    return true;
}

void ProgramMemory::manufacture(uint16_t firmware, const std::string& date, uint8_t typeCode,
                                uint8_t microcontroller)
{
    // The bootloader's own code, and the application's: patterns that no erased or
    // zeroed flash looks like.
    for (uint32_t at = 0; at < mLayout.appStart; ++at)
    {
        mFlash[at] = static_cast<uint8_t>(at * 31 + 7);
    }
    const uint32_t start = mLayout.appStart;
    // The smaller of the two keeps the pattern inside the flash; the slave's 0x3C00 application
    // bytes, for one, leave the full 0x0800.
    const size_t count = std::min(kFactoryApplicationBytes, applicationBytes());
    for (size_t i = 0; i < count; ++i)
    {
        mFlash[start + i] = static_cast<uint8_t>(i * 13 + 0x5A);
    }
    std::copy(std::begin(kIdentityMark), std::end(kIdentityMark), &mFlash[start]);
    mFlash[start + kTypeAt] = typeCode;
    mFlash[start + kMicrocontrollerAt] = microcontroller;
    putLe16(mFlash, start + kFirmwareAt, firmware);
    // Zeros first, so a date shorter than 11 characters ends at a zero byte, where imageDate()
    // stops; a longer one is cut to 11.
    std::fill_n(&mFlash[start + kDateAt], kDateLength, 0);
    std::memcpy(&mFlash[start + kDateAt], date.data(), std::min(date.size(), kDateLength));

    Bytes header(kHeaderSize, 0);
    putLe16(header, kSizeAt, static_cast<uint16_t>(count));
    // Taken only once the identity block is in place, as the CRC covers those bytes too; any later
    // change to them would make the application invalid.
    putLe16(header, kCrcAt, crc16(&mFlash[start], count));
    putLe32(header, kStartAt, start);
    putLe32(header, kSignatureAt, kAppSignature);
    writeHeader(header);
    for (size_t word = 0; word < kFuseSize / 2; ++word)
    {
        putLe16(mFuses, 2 * word, kFactoryFuses[word]);
    }
}

ProgramMemory::Outcome ProgramMemory::readBlock(uint32_t address, Bytes& block) const
{
    // Checking the first byte is enough for a whole block, because the flash sizes are multiples
    // of 256: in 0x8000 bytes the last block is 0x7F00.
    if (address % kBlockSize != 0 || address >= mFlash.size())
    {
        return Outcome::badAddress;
    }
    block.assign(mFlash.begin() + address, mFlash.begin() + address + kBlockSize);
    return Outcome::done;
}

ProgramMemory::Outcome ProgramMemory::writeBlock(uint32_t address, const Bytes& block, size_t count)
{
    // A misaligned address is refused as such even inside the bootloader: 0x0010 gives badAddress,
    // 0x0100 protectedArea.
    if (address % kBlockSize != 0 || address >= mFlash.size())
    {
        return Outcome::badAddress;
    }
    if (address < mLayout.appStart)
    {
        return Outcome::protectedArea;
    }
    // The whole block is erased before programming, so with a count of 100 the other 156 bytes
    // read 0xFF. `block` must hold at least the bytes copied.
    std::fill_n(mFlash.begin() + address, kBlockSize, kErased);
    std::copy_n(block.begin(), std::min(count, kBlockSize), mFlash.begin() + address);
    return Outcome::done;
}

void ProgramMemory::eraseApplication()
{
    std::fill(mFlash.begin() + mLayout.appStart, mFlash.end(), kErased);
    std::fill(mHeader.begin(), mHeader.end(), kErased);
}

bool ProgramMemory::headerErased() const
{
    return std::all_of(mHeader.begin(), mHeader.end(), [](uint8_t b) { return b == kErased; });
}

size_t ProgramMemory::checkedBytes() const
{
    // Read as a number, an erased size field would claim 0xFFFF bytes.
    return headerErased() ? 0 : getLe16(mHeader, kSizeAt);
}

uint16_t ProgramMemory::boardCrc() const
{
    const uint32_t start = getLe32(mHeader, kStartAt);
    const size_t count = getLe16(mHeader, kSizeAt);
    // The start is compared first so that the unsigned subtraction cannot wrap. With 0x8000 bytes
    // of flash and a start of 0x1000, up to 0x7000 bytes pass.
    if (start > mFlash.size() || count > mFlash.size() - start)
    {
        return 0; // a range the flash does not hold has no CRC
    }
    return crc16(mFlash.data() + start, count);
}

Bytes ProgramMemory::headerRecord() const
{
    Bytes record = mHeader;
    // An erased header goes out as all 0xFF; a CRC filled in would make it look like a real one.
    if (!headerErased())
    {
        putLe16(record, kBoardCrcAt, boardCrc());
    }
    return record;
}

void ProgramMemory::writeHeader(const Bytes& record)
{
    // The record must be 14 bytes long, as the fields are read at fixed offsets up to the
    // signature's end.
    mHeader = record;
    putLe16(mHeader, kBoardCrcAt, 0);
}

bool ProgramMemory::applicationValid() const
{
    if (headerErased() || getLe32(mHeader, kSignatureAt) != kAppSignature)
    {
        return false;
    }
    const uint32_t start = getLe32(mHeader, kStartAt);
    const size_t count = getLe16(mHeader, kSizeAt);
    // The range is tested here as well because boardCrc() answers 0 for an impossible one, which a
    // header with a crc of 0 would match. An empty range is refused for a like reason: its CRC is
    // 0xFFFF, a value a header can carry.
    return count > 0 && start >= mLayout.appStart && start < mFlash.size() &&
           count <= mFlash.size() - start && boardCrc() == getLe16(mHeader, kCrcAt);
}

void ProgramMemory::writeFuses(const Bytes& record)
{
    mFuses = record;
}

uint32_t ProgramMemory::imageStart() const
{
    const uint32_t start = headerErased() ? mLayout.appStart : getLe32(mHeader, kStartAt);
    // The 19 bytes of the longer identity layout must fit behind the start, so the readers below
    // stay inside the flash: with 0x8000 bytes the last start accepted is 0x7FED. Anything else
    // falls back to the start of the application area.
    const bool inside = start >= mLayout.appStart && start <= mFlash.size() - kIdentityBytes;
    return inside ? start : mLayout.appStart;
}

bool ProgramMemory::imageTyped() const
{
    return std::equal(std::begin(kIdentityMark), std::end(kIdentityMark),
                      mFlash.begin() + imageStart());
}

uint16_t ProgramMemory::imageFirmware() const
{
    // After eraseApplication() no mark is found, so the untyped offset is read and the version
    // comes out as 0xFFFF.
    return getLe16(mFlash, imageStart() + (imageTyped() ? kFirmwareAt : kUntypedFirmwareAt));
}

std::string ProgramMemory::imageDate() const
{
    const size_t at = imageStart() + (imageTyped() ? kDateAt : kUntypedDateAt);
    const auto* text = reinterpret_cast<const char*>(&mFlash[at]);
    // A full 11-character date has no terminator in flash, so the length is bounded here.
    return std::string(text, strnlen(text, kDateLength));
}
} // namespace orvelsim
