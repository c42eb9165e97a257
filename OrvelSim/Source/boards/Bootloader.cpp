/*
 * Models the bootloader as state that changes at once plus deadlines that delay the answers: a
 * write alters flash and buffers immediately, while busy() and awake() compare the model clock
 * with the time when the work or the restart would end. Block control writes go through command(),
 * which leaves its outcome in mStatus for a later read of the same action. Blocks travel between
 * flash and host through mTransfer, with mSlaveBuffer as an extra stop for the slave. Changes of
 * program pass through restartInto(). manufacture() must run before flash is touched, since
 * mMaster is empty until then.
 */
#include "Bootloader.hpp"

#include "BoardTypes.hpp"
#include "ModelContext.hpp"

#include <algorithm>
#include <iterator>

namespace orvelsim
{
namespace
{
// kActInfo lies outside the bootloader's own range 0 to 6; it gets here because the board sends
// every action to a running bootloader.
enum Action : uint8_t
{
    kActUnlock = 0,
    kActBlock = 1,
    kActXferRx = 2,
    kActXferTx = 3,
    kActConfig = 4,
    kActHeader = 5,
    kActStatus = 6,
    kActInfo = 16
};

enum Command : uint8_t
{
    kCmdReadBlock = 1,
    kCmdWriteBlock = 2,
    kCmdOpenXfer = 3,
    kCmdInvalidate = 4,
    kCmdRunApp = 5,
    kCmdRunBoot = 6,
    kCmdReadConfig = 7,
    kCmdReadHeader = 9,
    kCmdSelect = 11,
    kCmdFromSlave = 12,
    kCmdToSlave = 13
};

// Kept in mStatus and returned as byte 0 of the block control record.
enum Status : uint8_t
{
    kDone = 0x00,
    kLocked = 0x81,
    kBadAddress = 0x82,
    kProtected = 0x83,
    kUnknownCommand = 0x84,
    kNoSlave = 0x85,
    kNoApplication = 0x86
};

constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kModeBootloader = 0x80;
constexpr size_t kBlockRecordSize = 4;
constexpr size_t kChunkSize = 32;
constexpr int kChunks = ProgramMemory::kBlockSize / kChunkSize;
constexpr uint8_t kErased = 0xFF;
// The microcontroller an image's identity block names.
constexpr uint8_t kImageForMaster = 0;
constexpr uint8_t kImageForSlave = 1;

// Busy and restart times, in microseconds.
constexpr double kReadBlockUs = 1000;
constexpr double kWriteBlockUs = 6000;
constexpr double kSlaveTransferUs = 3000;
constexpr double kEraseUsPerKiB = 1000;
constexpr double kLoadRecordUs = 500;
constexpr double kCrcUsPerKiB = 250;
constexpr double kWriteHeaderUs = 10000;
constexpr double kWriteFusesUs = 30000;
constexpr double kStartBootloaderUs = 20000;
constexpr double kStartApplicationUs = 50000;

// The key that the boards' bootloader leaves the factory with. Constant data, no object:
// a preloaded simulator starts its scenario before other objects are constructed.
constexpr uint8_t kFactoryKey[Bootloader::kKeySize] = {0x5A, 0xA5, 0x3C, 0xC3, 0x96,
                                                       0x69, 0x0F, 0xF0, 0x81, 0x7E};

// Works in floating point so that part of a KiB still counts: 8192 bytes take 2000 µs, 512 bytes
// take 125 µs.
double crcTimeUs(size_t bytes)
{
    return kCrcUsPerKiB * static_cast<double>(bytes) / 1024.0;
}

Bytes parseKey(const Json& description)
{
    const std::string text = jsonString(description, "unlock_key", "");
    if (text.empty())
    {
        return Bytes(std::begin(kFactoryKey), std::end(kFactoryKey));
    }
    // The digits are checked before the conversion because std::stoul stops quietly at the first
    // character it cannot use: "1g" would become 1.
    if (text.size() != 2 * Bootloader::kKeySize ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    {
        throw SimError("unlock_key: 20 hexadecimal digits, the bootloader's 10-byte key");
    }
    Bytes key;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        key.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return key;
}
} // namespace

// Holds references to the board's identity, slave and busy flag, so those must outlive this
// object. The buffers get their full size here because a restart refills them in place.
Bootloader::Bootloader(Identity& identity, std::optional<Identity>& slave, const bool& heldBusy,
                       std::function<void()> restart)
    : mIdentity(identity), mSlave(slave), mHeldBusy(heldBusy), mRestart(std::move(restart)),
      mTransfer(ProgramMemory::kBlockSize, kErased),
      mSlaveBuffer(ProgramMemory::kBlockSize, kErased),
      mFuseRecord(ProgramMemory::kFuseSize, kErased),
      mHeaderRecord(ProgramMemory::kHeaderSize, kErased)
{
}

void Bootloader::manufacture(const Json& description)
{
    mMaster.emplace(flashLayoutOf(mIdentity.typeCode()));
    const auto typeCode = static_cast<uint8_t>(mIdentity.typeCode());
    mMaster->manufacture(mIdentity.firmware, mIdentity.date, typeCode, kImageForMaster);
    // The type byte decides whether slave flash is fitted, not the presence of a slave identity;
    // without one, the image is made from a default Identity.
    if ((mIdentity.type & kTypeWithSlave) != 0)
    {
        mSlaveMemory.emplace(kSlaveFlash);
        const Identity slave = mSlave.value_or(Identity{});
        mSlaveMemory->manufacture(slave.firmware, slave.date, typeCode, kImageForSlave);
    }
    mKey = parseKey(description);
}

bool Bootloader::awake() const
{
    return mPowered && ModelContext::nowUs() >= mAwakeAtUs;
}

// A test's hold and simulated work are independent: releasing the hold does not shorten work that
// is still under way.
bool Bootloader::busy() const
{
    return mHeldBusy || ModelContext::nowUs() < mBusyUntilUs;
}

// Replaces the deadline instead of extending it. That is enough because writeAction refuses new
// work while busy, so no earlier work is pending here.
void Bootloader::workFor(double microseconds)
{
    mBusyUntilUs = ModelContext::nowUs() + microseconds;
}

// Dereferencing the slave's memory relies on mSlaveSelected being set by the select command alone,
// which refuses when no slave flash is fitted.
ProgramMemory& Bootloader::selected()
{
    return mSlaveSelected ? *mSlaveMemory : *mMaster;
}

// Edits a copy, so the identity that the application reports keeps its firmware, date and mode.
Bytes Bootloader::informationRecord() const
{
    Identity shown = mIdentity;
    shown.mode |= kModeBootloader;
    shown.firmware = 0;
    shown.date.clear();
    return shown.record();
}

std::optional<Bytes> Bootloader::readAction(uint8_t action, size_t /*count*/)
{
    // Comes before the running and busy checks because a host polls it during work, and the
    // application answers it as well.
    if (action == kActStatus)
    {
        return Bytes{static_cast<uint8_t>(busy() ? kStatusBusy : 0)};
    }
    if (!running() || busy())
    {
        return std::nullopt;
    }
    switch (action)
    {
    case kActBlock:
    {
        Bytes record(kBlockRecordSize);
        record[0] = mStatus;
        // The address goes out low byte first: 0x012300 is sent as 00, 23, 01.
        for (size_t i = 0; i < 3; ++i)
        {
            record[1 + i] = static_cast<uint8_t>(mStatusAddress >> (8 * i));
        }
        return record;
    }
    case kActXferRx:
    {
        if (mChunk < 0)
        {
            return std::nullopt;
        }
        // Chunk 3 covers bytes 96 to 127 of the block.
        const auto at = mTransfer.begin() + mChunk * static_cast<long>(kChunkSize);
        Bytes chunk(at, at + kChunkSize);
        // Reading and writing share this position. After chunk 7 it becomes -1, and further
        // transfers get a NACK until command 3 opens the buffer again.
        mChunk = mChunk + 1 < kChunks ? mChunk + 1 : -1;
        return chunk;
    }
    case kActConfig:
        return mFuseRecord;
    case kActHeader:
        return mHeaderRecord;
    case kActInfo:
        return informationRecord();
    default:
        return std::nullopt;
    }
}

bool Bootloader::writeAction(uint8_t action, const Bytes& data)
{
    if (!running())
    {
        // The application knows one command of the bootloader's: start it.
        if (action == kActBlock && data.size() == kBlockRecordSize && data[0] == kCmdRunBoot)
        {
            restartInto(Program::bootloader, kStartBootloaderUs);
            return true;
        }
        return false;
    }
    if (busy())
    {
        return false; // at work on its flash
    }
    switch (action)
    {
    case kActUnlock:
        // A key of another length is acknowledged but leaves the lock as it was, whereas a wrong
        // key of the right length locks.
        if (data.size() == kKeySize)
        {
            mUnlocked = data == mKey;
        }
        return true;
    case kActBlock:
        if (data.size() == kBlockRecordSize)
        {
            // Reverses the order used for reading: bytes 00, 23, 01 after the command give address
            // 0x012300.
            command(data[0], static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16));
        }
        return true;
    case kActXferTx:
        if (mChunk < 0)
        {
            return false;
        }
        // A chunk of the wrong length is acknowledged without being stored or moving the position,
        // so the next write still fills the same chunk.
        if (data.size() == kChunkSize)
        {
            std::copy(data.begin(), data.end(),
                      mTransfer.begin() + mChunk * static_cast<long>(kChunkSize));
            mChunk = mChunk + 1 < kChunks ? mChunk + 1 : -1;
        }
        return true;
    case kActConfig:
    case kActHeader:
    {
        const bool header = action == kActHeader;
        if (data.size() != (header ? ProgramMemory::kHeaderSize : ProgramMemory::kFuseSize))
        {
            return true;
        }
        // These writes report through the block control record like commands do. The bus
        // acknowledges a locked write too, so the host learns of the refusal from the status.
        mStatusAddress = 0;
        mStatus = mUnlocked ? kDone : kLocked;
        if (!mUnlocked)
        {
            return true;
        }
        ProgramMemory& memory = selected();
        if (header)
        {
            memory.writeHeader(data);
            // Read back from the memory, so that a following read of action 5 shows the header as
            // the flash now reports it.
            mHeaderRecord = memory.headerRecord();
            workFor(kWriteHeaderUs + crcTimeUs(memory.checkedBytes()));
        }
        else
        {
            memory.writeFuses(data);
            mFuseRecord = data;
            workFor(kWriteFusesUs);
        }
        return true;
    }
    default:
        return false;
    }
}

// Starts from success, and a refusal overwrites the status and returns before workFor(), so a
// refused command costs no busy time.
void Bootloader::command(uint8_t code, uint32_t address)
{
    mStatus = kDone;
    mStatusAddress = address;
    const bool slaveCommand = code == kCmdFromSlave || code == kCmdToSlave;
    // One check covers both a missing and an unselected slave, since a missing one cannot be
    // selected.
    if (slaveCommand && !mSlaveSelected)
    {
        mStatus = kNoSlave;
        return;
    }
    switch (code)
    {
    case kCmdReadBlock:
    {
        Bytes& buffer = mSlaveSelected ? mSlaveBuffer : mTransfer;
        // Reads into a local block first, so a bad address leaves the buffer's earlier contents in
        // place.
        Bytes block;
        if (selected().readBlock(address, block) != ProgramMemory::Outcome::done)
        {
            mStatus = kBadAddress;
            return;
        }
        buffer = block;
        workFor(kReadBlockUs);
        return;
    }
    case kCmdWriteBlock:
        // The lock is tested before the address: a locked write to a bad address reports kLocked.
        if (!mUnlocked)
        {
            mStatus = kLocked;
            return;
        }
        mStatus = writeBlock(selected(), mSlaveSelected ? mSlaveBuffer : mTransfer, address);
        return;
    case kCmdOpenXfer:
        // Reopening rewinds to the first chunk and keeps the contents. Reading a block does not
        // open the buffer by itself.
        mChunk = 0;
        return;
    case kCmdInvalidate:
        if (!mUnlocked)
        {
            mStatus = kLocked;
            return;
        }
        selected().eraseApplication();
        (mSlaveSelected ? mSlaveChanged : mMasterChanged) = true;
        // An application area of 28 KiB keeps the bootloader busy for 28000 µs.
        workFor(kEraseUsPerKiB * static_cast<double>(selected().applicationBytes()) / 1024.0);
        return;
    case kCmdRunApp:
        // With the slave selected, this just reports whether its image is valid; the restart is
        // reserved for the master.
        if (!selected().applicationValid())
        {
            mStatus = kNoApplication;
        }
        else if (!mSlaveSelected)
        {
            restartInto(Program::application, kStartApplicationUs);
        }
        return;
    case kCmdRunBoot:
        if (!mSlaveSelected)
        {
            restartInto(Program::bootloader, kStartBootloaderUs);
        }
        return;
    case kCmdReadConfig:
        mFuseRecord = selected().fuses();
        workFor(kLoadRecordUs);
        return;
    case kCmdReadHeader:
        mHeaderRecord = selected().headerRecord();
        workFor(kLoadRecordUs + crcTimeUs(selected().checkedBytes()));
        return;
    case kCmdSelect:
        // A refused selection leaves the earlier one in force. Parameters other than 1 select the
        // master.
        if (address == 1 && !mSlaveMemory)
        {
            mStatus = kNoSlave;
            return;
        }
        mSlaveSelected = address == 1;
        return;
    case kCmdFromSlave:
        // Needs no unlocking, because it copies between two RAM buffers and leaves the flash
        // alone.
        mTransfer = mSlaveBuffer;
        workFor(kSlaveTransferUs);
        return;
    case kCmdToSlave:
        mSlaveBuffer = mTransfer;
        workFor(kSlaveTransferUs);
        return;
    default:
        mStatus = kUnknownCommand;
        return;
    }
}

uint8_t Bootloader::writeBlock(ProgramMemory& memory, const Bytes& block, uint32_t address)
{
    // With the counter at 2, the first write lowers it to 1 and succeeds, and the second reaches 0
    // and loses power. At 0 the short circuit skips the decrement, so the fault stays disarmed.
    const bool powerFails = mWritesToPowerLoss > 0 && --mWritesToPowerLoss == 0;
    const size_t count = powerFails ? ProgramMemory::kBlockSize / 2 : ProgramMemory::kBlockSize;
    switch (memory.writeBlock(address, block, count))
    {
    case ProgramMemory::Outcome::badAddress:
        return kBadAddress;
    case ProgramMemory::Outcome::protectedArea:
        return kProtected;
    case ProgramMemory::Outcome::done:
        break;
    }
    (&memory == &*mMaster ? mMasterChanged : mSlaveChanged) = true;
    if (powerFails)
    {
        // From here awake() is false and the board answers nothing until powerCycle(), which also
        // clears the status returned below.
        mPowered = false;
        return kDone;
    }
    workFor(kWriteBlockUs);
    return kDone;
}

// Clears what the microcontroller holds in RAM. The key, the flash and the changed flags stay, so
// flash written under the bootloader is still noticed when the application starts later. Entering
// the bootloader at 1000000 µs keeps the board silent until 1020000 µs.
void Bootloader::restartInto(Program program, double delayUs)
{
    mRunning = program;
    mUnlocked = false;
    mSlaveSelected = false;
    mChunk = -1;
    std::fill(mTransfer.begin(), mTransfer.end(), kErased);
    std::fill(mSlaveBuffer.begin(), mSlaveBuffer.end(), kErased);
    std::fill(mFuseRecord.begin(), mFuseRecord.end(), kErased);
    std::fill(mHeaderRecord.begin(), mHeaderRecord.end(), kErased);
    mStatus = kDone;
    mStatusAddress = 0;
    mBusyUntilUs = 0;
    mAwakeAtUs = ModelContext::nowUs() + delayUs;
    mRestart();
    if (program == Program::application)
    {
        startApplication();
    }
}

void Bootloader::startApplication()
{
    // Without new flash the identity is left alone, so values from the scenario or a test survive
    // a plain power cycle. The master's image needs no validity check here, because both routes
    // into the application have made one.
    if (mMasterChanged)
    {
        mIdentity.firmware = mMaster->imageFirmware();
        mIdentity.date = mMaster->imageDate();
        mMasterChanged = false;
    }
    // An invalid slave image is handled on every start, even with no new flash, so its firmware
    // reads 0 and its date is empty. A slave identity is created when the board was described
    // without one.
    if (mSlaveMemory && (mSlaveChanged || !mSlaveMemory->applicationValid()))
    {
        Identity& slave = mSlave ? *mSlave : mSlave.emplace();
        if (slave.type == 0)
        {
            slave.type = 1; // a slave microcontroller
        }
        const bool valid = mSlaveMemory->applicationValid();
        slave.firmware = valid ? mSlaveMemory->imageFirmware() : 0;
        slave.date = valid ? mSlaveMemory->imageDate() : std::string();
        mSlaveChanged = false;
    }
}

// Disarms a power loss that has not struck yet. The delay of 0 lets the board answer at once,
// unlike a restart by command.
void Bootloader::powerCycle()
{
    mPowered = true;
    mWritesToPowerLoss = 0;
    restartInto(mMaster->applicationValid() ? Program::application : Program::bootloader, 0);
}

// With the suffix "flash", the name "flash" finds the master's memory and "slave_flash" the
// slave's. A null result means an unknown name or no slave fitted, and callers then go on to their
// next name.
const ProgramMemory* Bootloader::memoryNamed(const std::string& name, const char* suffix) const
{
    if (name == suffix)
    {
        return &*mMaster;
    }
    if (name == std::string("slave_") + suffix)
    {
        return mSlaveMemory ? &*mSlaveMemory : nullptr;
    }
    return nullptr;
}

std::optional<double> Bootloader::value(const std::string& name) const
{
    if (name == "bootloader")
    {
        return running() ? 1 : 0;
    }
    if (name == "unlocked")
    {
        return mUnlocked ? 1 : 0;
    }
    if (name == "powered")
    {
        return mPowered ? 1 : 0;
    }
    if (name == "power_loss_at_write")
    {
        return static_cast<double>(mWritesToPowerLoss);
    }
    if (const ProgramMemory* memory = memoryNamed(name, "app_valid"))
    {
        return memory->applicationValid() ? 1 : 0;
    }
    return std::nullopt;
}

bool Bootloader::setValue(const std::string& name, double value)
{
    // Negative counts and NaN fail the comparison and are refused; a fraction is cut off, so 2.9
    // arms the second write.
    if (name == "power_loss_at_write" && value >= 0)
    {
        mWritesToPowerLoss = static_cast<long>(value);
        return true;
    }
    return false;
}

std::optional<Bytes> Bootloader::bytes(const std::string& name) const
{
    if (const ProgramMemory* memory = memoryNamed(name, "flash"))
    {
        return memory->flash();
    }
    if (const ProgramMemory* memory = memoryNamed(name, "fuses"))
    {
        return memory->fuses();
    }
    if (const ProgramMemory* memory = memoryNamed(name, "app_header"))
    {
        return memory->headerRecord();
    }
    if (name == "unlock_key")
    {
        return mKey;
    }
    return std::nullopt;
}

bool Bootloader::setBytes(const std::string& name, const Bytes& bytes)
{
    if (name == "unlock_key")
    {
        // Replacing the key does not change the present lock state; it applies from the next
        // unlock write.
        if (bytes.size() != kKeySize)
        {
            return false;
        }
        mKey = bytes;
        return true;
    }
    if (name == "flash" || (name == "slave_flash" && mSlaveMemory))
    {
        // The memory is marked as changed, so the next start of the application takes firmware and
        // date from the new image.
        ProgramMemory& memory = name == "flash" ? *mMaster : *mSlaveMemory;
        (&memory == &*mMaster ? mMasterChanged : mSlaveChanged) = true;
        return memory.setFlash(bytes);
    }
    return false;
}
} // namespace orvelsim
