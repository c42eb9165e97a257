#include "I2c.hpp"

#include "../UserMemory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <dirent.h>
#include <sys/sysmacros.h>

namespace orvelsim
{
namespace
{
constexpr unsigned kI2cDevMajor = 89; // I2C_MAJOR
struct stat adapterStatus(const std::string& path, int number);

constexpr unsigned long kMaxRdwrMessages = 42; // I2C_RDWR_IOCTL_MAX_MSGS
// i2c-dev's bound on one message, and on one read() or write() (longer ones are cut).
constexpr size_t kMaxMessageBytes = 8192;
constexpr size_t kBlockDataBytes = sizeof(i2c_smbus_data::block) - 1;

// How many of a write message's `length` bytes the slave takes when `fault` is armed on
// it: fewer than all only for a short write that stops before the end.
size_t bytesTaken(const std::optional<Fault>& fault, size_t length)
{
    const bool shortWrite =
        fault && (fault->kind == ORVELSIM_FAULT_SHORT || fault->kind == ORVELSIM_FAULT_PARTIAL);
    return shortWrite && static_cast<size_t>(fault->value) < length
               ? static_cast<size_t>(fault->value)
               : length;
}

// The transfer as the log shows a write message of which the slave took the first `taken`
// bytes: the register byte (none when it was not taken), then the data.
void noteWritten(Transaction& t, const Bytes& message, size_t taken)
{
    t.reg = taken == 0 ? -1 : message[0];
    t.out.assign(message.begin() + (taken == 0 ? 0 : 1), message.begin() + taken);
}

// The slave takes the first `taken` bytes of a write message: the register byte, then
// the data. False when it does not acknowledge them.
bool deliverWritten(I2cSlave& slave, const Bytes& message, size_t taken)
{
    return taken == 0 ||
           slave.write(message[0], Bytes(message.begin() + 1, message.begin() + taken));
}

class I2cFile : public DeviceFile
{
  public:
    I2cFile(const std::string& path, I2cAdapter& adapter, Recorder recorder)
        : DeviceFile(path), mAdapter(adapter), mRecorder(recorder)
    {
    }

    bool status(struct stat& status) const override
    {
        status = adapterStatus(path(), mAdapter.number());
        return true;
    }

    Answer ioctl(unsigned long request, void* argument) override
    {
        const auto value = reinterpret_cast<uintptr_t>(argument);
        switch (request)
        {
        case I2C_FUNCS:
            return mRecorder.configure(path(), request, 0, [&]() -> long {
                return user::put(argument, functions()) ? 0 : -EFAULT;
            });
        case I2C_TENBIT:
            return mRecorder.configure(path(), request, value, [&]() -> long {
                mTenBit = value != 0;
                return 0;
            });
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE:
            return mRecorder.configure(path(), request, value, [&]() -> long {
                if ((!mTenBit && value > 0x7F) || value > 0x3FF)
                {
                    return -EINVAL;
                }
                mSlave = static_cast<int>(value);
                return 0;
            });
        case I2C_RETRIES:
        case I2C_TIMEOUT:
        case I2C_PEC:
            return mRecorder.configure(path(), request, value, [] { return 0L; });
        case I2C_SMBUS:
            return smbus(argument);
        case I2C_RDWR:
            return readWrite(argument);
        default:
            return -ENOTTY;
        }
    }

    // A plain read clocks bytes out of the slave from its current register; the bytes
    // reach the program once the transfer is over.
    Answer read(void* buffer, size_t count) override
    {
        count = std::min(count, kMaxMessageBytes);
        Transaction t = begin(mSlave, -1, true);
        std::optional<Fault> fault;
        long result = transferFault(t, faultkinds::kFailure, fault);
        if (result == 0)
        {
            I2cSlave* slave = answering(mSlave, mTenBit);
            std::optional<Bytes> bytes = slave ? slave->readCurrent(count) : std::nullopt;
            if (bytes)
            {
                t.in = std::move(*bytes);
                result = static_cast<long>(count);
            }
            else
            {
                result = -EREMOTEIO;
            }
        }
        // The log holds what crossed the bus, also when the program cannot take it.
        const bool delivered = result < 0 || user::copyOut(buffer, t.in.data(), t.in.size());
        result = finish(std::move(t), result);
        return delivered ? result : -EFAULT;
    }

    // A plain write: the first byte addresses a register, the rest is its data. Cut short,
    // it is the one message that i2c-dev sends: write() reports the adapter's error, or
    // the 0 messages that an adapter counting them completed.
    Answer write(const void* buffer, size_t count) override
    {
        const std::optional<Bytes> bytes = user::bytes(buffer, std::min(count, kMaxMessageBytes));
        if (!bytes)
        {
            return -EFAULT;
        }
        Transaction t = begin(mSlave, bytes->empty() ? -1 : (*bytes)[0], false);
        std::optional<Fault> fault;
        long result = transferFault(t, faultkinds::kFailure | faultkinds::kShortWrite, fault);
        const size_t taken = bytesTaken(fault, bytes->size());
        noteWritten(t, *bytes, taken);
        if (result == 0)
        {
            I2cSlave* slave = answering(mSlave, mTenBit);
            if (slave == nullptr || !deliverWritten(*slave, *bytes, taken))
            {
                result = -EREMOTEIO;
            }
            else
            {
                result = taken < bytes->size() ? shortWriteResult(*fault, 0)
                                               : static_cast<long>(bytes->size());
            }
        }
        return finish(std::move(t), result);
    }

  private:
    // Plain I2C and the SMBus transactions that the kernel emulates over it for the Pi's
    // controller, as it reports them, without packet error checking (which the
    // simulated slaves do not speak).
    unsigned long functions() const
    {
        unsigned long functions = I2C_FUNC_I2C | (I2C_FUNC_SMBUS_EMUL & ~I2C_FUNC_SMBUS_PEC);
        return mAdapter.tenBitCapable() ? functions | I2C_FUNC_10BIT_ADDR : functions;
    }

    // The slave that acknowledges `address`; slaves sit at 7-bit addresses, and an adapter
    // without 10-bit addressing cannot send one.
    I2cSlave* answering(int address, bool tenBit) const
    {
        return tenBit ? nullptr : mAdapter.slave(address);
    }

    Transaction begin(int address, int reg, bool read) const
    {
        Transaction t;
        t.op = ORVELSIM_OP_TRANSFER;
        t.device = path();
        t.address = address;
        t.reg = reg;
        t.read = read;
        return t;
    }

    // The armed fault of one of `kinds` for a transfer, or the adapter's refusal of 10-bit
    // mode: the failure as a negated errno (0: none), and in `fault` a fault that bends it.
    long transferFault(const Transaction& t, FaultKinds kinds, std::optional<Fault>& fault)
    {
        if (mTenBit && !mAdapter.tenBitCapable())
        {
            return -EOPNOTSUPP;
        }
        fault = mRecorder.faults.take({path(), ORVELSIM_OP_TRANSFER, t.request, t.address, t.reg},
                                      kinds);
        return fault ? -fault->failure() : 0;
    }

    // What a write cut short by `fault` reports: the Pi's controller fails the transfer
    // on the byte that is not acknowledged (EREMOTEIO); with an adapter that counts the
    // messages it completed, the call gives `counted`, what it makes of that count.
    static long shortWriteResult(const Fault& fault, long counted)
    {
        return fault.kind == ORVELSIM_FAULT_SHORT ? -EREMOTEIO : counted;
    }

    long finish(Transaction t, long result)
    {
        t.result = result;
        mRecorder.log.record(std::move(t));
        return result;
    }

    // An I2C_SMBUS request, as i2c-dev hands it to an adapter without SMBus hardware of
    // its own: the core emulates each transaction with plain I2C messages. Of those, the
    // Pi's controller cannot run the ones whose read length the slave sends first (SMBus
    // block read, block process call): it answers them EOPNOTSUPP, as it reports no
    // I2C_FUNC_SMBUS_READ_BLOCK_DATA. As i2c-dev does, the transaction works on a copy of
    // the program's data block, taken in where the transaction sends from it and handed
    // back where it answers into it.
    long smbus(const void* argument)
    {
        const std::optional<i2c_smbus_ioctl_data> request =
            user::get<i2c_smbus_ioctl_data>(argument);
        if (!request)
        {
            return -EFAULT;
        }
        const bool read = request->read_write == I2C_SMBUS_READ;
        if (!read && request->read_write != I2C_SMBUS_WRITE)
        {
            return -EINVAL;
        }
        uint32_t size = request->size;
        if (size > I2C_SMBUS_I2C_BLOCK_DATA)
        {
            return -EINVAL; // i2c-dev knows no such transaction
        }
        // Quick and send-byte carry no data block; every other transaction needs one.
        const bool usesData = size != I2C_SMBUS_QUICK && !(size == I2C_SMBUS_BYTE && !read);
        if (usesData && request->data == nullptr)
        {
            return -EINVAL;
        }
        const bool procCall = size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL;
        const size_t dataBytes = smbusDataBytes(size);
        i2c_smbus_data data{};
        const bool takesData = usesData && (procCall || !read || size == I2C_SMBUS_I2C_BLOCK_DATA);
        if (takesData && !user::copyIn(&data, request->data, dataBytes))
        {
            return -EFAULT;
        }
        if (size == I2C_SMBUS_I2C_BLOCK_BROKEN)
        {
            size = I2C_SMBUS_I2C_BLOCK_DATA; // the old form reads a full 32-byte block
            if (read)
            {
                data.block[0] = I2C_SMBUS_BLOCK_MAX;
            }
        }
        const long result = smbusTransaction(request->command, size, read, data);
        const bool answers = usesData && result == 0 && (read || procCall);
        if (answers && !user::copyOut(request->data, &data, dataBytes))
        {
            return -EFAULT;
        }
        return result;
    }

    // The bytes of the data block that a transaction of `size` uses.
    static size_t smbusDataBytes(uint32_t size)
    {
        switch (size)
        {
        case I2C_SMBUS_BYTE:
        case I2C_SMBUS_BYTE_DATA:
            return sizeof(i2c_smbus_data::byte);
        case I2C_SMBUS_WORD_DATA:
        case I2C_SMBUS_PROC_CALL:
            return sizeof(i2c_smbus_data::word);
        default:
            return sizeof(i2c_smbus_data::block);
        }
    }

    // One SMBus transaction on the simulator's copy of its data block.
    long smbusTransaction(uint8_t command, uint32_t size, bool read, i2c_smbus_data& data)
    {
        // The command byte goes out first, except in a quick transaction and a receive-byte.
        const bool sendsCommand = size != I2C_SMBUS_QUICK && !(size == I2C_SMBUS_BYTE && read);
        Transaction t = begin(mSlave, sendsCommand ? command : -1, read);
        t.request = I2C_SMBUS;
        t.argument = size;
        switch (size)
        {
        case I2C_SMBUS_I2C_BLOCK_DATA:
            return i2cBlock(std::move(t), command, data.block);
        case I2C_SMBUS_BLOCK_DATA:
            if (!read)
            {
                return emulated(std::move(t), data, blockWriteBytes(data.block), 0);
            }
            return finish(std::move(t), -EOPNOTSUPP);
        case I2C_SMBUS_BLOCK_PROC_CALL:
            return finish(std::move(t), -EOPNOTSUPP);
        case I2C_SMBUS_QUICK:
            return emulated(std::move(t), data, Bytes{}, 0);
        case I2C_SMBUS_BYTE:
            return emulated(std::move(t), data, Bytes{}, read ? 1 : 0);
        case I2C_SMBUS_BYTE_DATA:
            return emulated(std::move(t), data, read ? Bytes{} : Bytes{data.byte}, read ? 1 : 0);
        case I2C_SMBUS_WORD_DATA:
            return emulated(std::move(t), data, read ? Bytes{} : wordBytes(data.word),
                            read ? 2 : 0);
        default: // I2C_SMBUS_PROC_CALL: a word out, a word back after a repeated start
            return emulated(std::move(t), data, wordBytes(data.word), 2);
        }
    }

    static Bytes wordBytes(uint16_t word)
    {
        return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    }

    // An SMBus block write sends its byte count, then the bytes.
    static std::optional<Bytes> blockWriteBytes(const uint8_t* block)
    {
        if (block[0] > I2C_SMBUS_BLOCK_MAX)
        {
            return std::nullopt;
        }
        return Bytes(block, block + 1 + block[0]);
    }

    // The armed fault of an SMBus transaction, as for any transfer; one that sends a
    // command byte can also be cut short.
    long smbusFault(const Transaction& t, std::optional<Fault>& fault)
    {
        const FaultKinds kinds =
            t.reg >= 0 ? faultkinds::kTransfer | faultkinds::kShortWrite : faultkinds::kTransfer;
        return transferFault(t, kinds, fault);
    }

    // The SMBus transaction's write message cut short after `taken` of its bytes (the
    // command byte, then `t.out`): the slave takes them and the transaction goes no
    // further. The emulation reports the adapter's error, or EIO for a short count of
    // messages.
    long cutShort(Transaction t, I2cSlave& slave, const Fault& fault, size_t taken)
    {
        Bytes message{static_cast<uint8_t>(t.reg)};
        message.insert(message.end(), t.out.begin(), t.out.end());
        noteWritten(t, message, taken);
        const bool acknowledged = deliverWritten(slave, message, taken);
        return finish(std::move(t), acknowledged ? shortWriteResult(fault, -EIO) : -EREMOTEIO);
    }

    // How many bytes of an SMBus transaction's write message the slave takes: the command
    // byte and `t.out`, unless a short write stops it before.
    static size_t smbusBytesTaken(const Transaction& t, const std::optional<Fault>& fault)
    {
        return bytesTaken(fault, 1 + t.out.size());
    }

    // A transaction other than the I2C block. The command byte goes out first where the
    // transaction has one (t.reg), then `out`; then `in` bytes are read back: from the
    // register the command names when nothing followed it (the write-then-read of a
    // byte-data or word-data read), else from the slave's current register (receive-byte,
    // and the process call's read after its word).
    long emulated(Transaction t, i2c_smbus_data& data, std::optional<Bytes> out, size_t in)
    {
        if (!out)
        {
            return finish(std::move(t), -EINVAL);
        }
        t.out = *out;
        std::optional<Fault> fault;
        if (const long failure = smbusFault(t, fault))
        {
            return finish(std::move(t), failure);
        }
        I2cSlave* slave = answering(mSlave, mTenBit);
        if (slave == nullptr)
        {
            return finish(std::move(t), -EREMOTEIO);
        }
        const bool sendsCommand = t.reg >= 0;
        if (const size_t taken = smbusBytesTaken(t, fault);
            sendsCommand && taken < 1 + t.out.size())
        {
            return cutShort(std::move(t), *slave, *fault, taken);
        }
        const auto command = static_cast<uint8_t>(t.reg);
        std::optional<Bytes> bytes;
        if (sendsCommand && in > 0 && t.out.empty())
        {
            bytes = slave->read(command, in);
        }
        else
        {
            const bool dropped = fault && fault->kind == ORVELSIM_FAULT_DROP;
            if (sendsCommand && !dropped && !slave->write(command, t.out))
            {
                return finish(std::move(t), -EREMOTEIO);
            }
            if (in > 0)
            {
                bytes = slave->readCurrent(in);
            }
        }
        if (in > 0)
        {
            if (!bytes)
            {
                return finish(std::move(t), -EREMOTEIO);
            }
            if (in == 1)
            {
                data.byte = (*bytes)[0];
            }
            else
            {
                data.word = static_cast<uint16_t>((*bytes)[0] | (*bytes)[1] << 8);
            }
            t.in = std::move(*bytes);
        }
        return finish(std::move(t), 0);
    }

    // The I2C block transaction: `block` holds the byte count, then the data.
    long i2cBlock(Transaction t, uint8_t command, uint8_t* block)
    {
        const bool read = t.read;
        const size_t count = block[0];
        if (count > I2C_SMBUS_BLOCK_MAX)
        {
            return finish(std::move(t), -EINVAL);
        }
        if (!read)
        {
            t.out.assign(block + 1, block + 1 + count);
        }
        std::optional<Fault> fault;
        if (const long failure = smbusFault(t, fault))
        {
            return finish(std::move(t), failure);
        }
        const int kind = fault ? fault->kind : 0;
        I2cSlave* slave = answering(mSlave, mTenBit);
        if (slave == nullptr)
        {
            return finish(std::move(t), -EREMOTEIO);
        }
        if (const size_t taken = smbusBytesTaken(t, fault); taken < 1 + t.out.size())
        {
            return cutShort(std::move(t), *slave, *fault, taken);
        }
        if (!read)
        {
            const bool acknowledged = kind == ORVELSIM_FAULT_DROP || slave->write(command, t.out);
            return finish(std::move(t), acknowledged ? 0 : -EREMOTEIO);
        }
        // A count fault makes the adapter report another byte count than was asked for;
        // the data it hands back is then as long as the block can carry.
        const size_t reported =
            kind == ORVELSIM_FAULT_COUNT ? static_cast<size_t>(fault->value) : count;
        const size_t delivered = std::min(std::max(reported, count), kBlockDataBytes);
        std::optional<Bytes> bytes = slave->read(command, delivered);
        if (!bytes)
        {
            return finish(std::move(t), -EREMOTEIO);
        }
        std::memcpy(block + 1, bytes->data(), delivered);
        block[0] = static_cast<uint8_t>(reported);
        t.in.assign(bytes->begin(), bytes->begin() + std::min(reported, delivered));
        return finish(std::move(t), 0);
    }

    // An I2C_RDWR request, checked as i2c-dev checks it before anything goes on the bus:
    // 1 to 42 messages of at most 8192 bytes each, their headers and buffers in memory
    // the program can read. The messages then move the simulator's copies of the
    // buffers; unless the transfer failed, every read buffer is handed back once it is
    // over (one of a message that did not run as the program had it). A write message
    // cut short ends the transfer, which returns the adapter's error or the count of the
    // messages before it.
    long readWrite(const void* argument)
    {
        const std::optional<i2c_rdwr_ioctl_data> request = user::get<i2c_rdwr_ioctl_data>(argument);
        if (!request)
        {
            return -EFAULT;
        }
        if (request->msgs == nullptr || request->nmsgs == 0 || request->nmsgs > kMaxRdwrMessages)
        {
            return -EINVAL;
        }
        std::vector<i2c_msg> messages(request->nmsgs);
        if (!user::copyIn(messages.data(), request->msgs, messages.size() * sizeof(i2c_msg)))
        {
            return -EFAULT;
        }
        std::vector<Bytes> buffers;
        for (const i2c_msg& msg : messages)
        {
            if (msg.len > kMaxMessageBytes)
            {
                return -EINVAL;
            }
            std::optional<Bytes> buffer = user::bytes(msg.buf, msg.len);
            if (!buffer)
            {
                return -EFAULT;
            }
            buffers.push_back(std::move(*buffer));
        }
        long done = 0;
        for (size_t i = 0; i < messages.size(); ++i, ++done)
        {
            const i2c_msg* next = i + 1 < messages.size() ? &messages[i + 1] : nullptr;
            bool cut = false;
            if (const long result = message(messages[i], buffers[i], next, cut); result < 0)
            {
                return result;
            }
            if (cut)
            {
                break;
            }
        }
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const bool read = (messages[i].flags & I2C_M_RD) != 0;
            if (read && !user::copyOut(messages[i].buf, buffers[i].data(), buffers[i].size()))
            {
                return -EFAULT;
            }
        }
        return done;
    }

    // One message of an I2C_RDWR transfer, on the simulator's copy of its buffer. A write
    // directly followed by a read (a repeated start) only addresses the register that the
    // read then returns. `cut` is set when a short write stops the transfer at this
    // message without an error.
    long message(const i2c_msg& msg, Bytes& buffer, const i2c_msg* next, bool& cut)
    {
        const bool read = (msg.flags & I2C_M_RD) != 0;
        const bool tenBit = (msg.flags & I2C_M_TEN) != 0;
        const bool addressesRead = !read && next && (next->flags & I2C_M_RD) && msg.len == 1;
        Transaction t = begin(msg.addr, read || buffer.empty() ? -1 : buffer[0], read);
        t.request = I2C_RDWR;
        if (!read && buffer.size() > 1)
        {
            t.out.assign(buffer.begin() + 1, buffer.end());
        }
        if (tenBit && !mAdapter.tenBitCapable())
        {
            return finish(std::move(t), -EOPNOTSUPP);
        }
        const FaultKinds kinds =
            read ? faultkinds::kFailure : faultkinds::kFailure | faultkinds::kShortWrite;
        const std::optional<Fault> fault =
            mRecorder.faults.take({path(), ORVELSIM_OP_TRANSFER, I2C_RDWR, msg.addr, t.reg}, kinds);
        if (const int error = fault ? fault->failure() : 0)
        {
            return finish(std::move(t), -error);
        }
        I2cSlave* slave = answering(msg.addr, tenBit);
        if (slave == nullptr)
        {
            return finish(std::move(t), -EREMOTEIO);
        }
        if (const size_t taken = bytesTaken(fault, buffer.size()); taken < buffer.size())
        {
            noteWritten(t, buffer, taken);
            if (!deliverWritten(*slave, buffer, taken))
            {
                return finish(std::move(t), -EREMOTEIO);
            }
            cut = fault->kind == ORVELSIM_FAULT_PARTIAL;
            return finish(std::move(t), cut ? static_cast<long>(taken) : -EREMOTEIO);
        }
        if (read)
        {
            std::optional<Bytes> bytes = slave->readCurrent(msg.len);
            if (!bytes)
            {
                return finish(std::move(t), -EREMOTEIO);
            }
            buffer = *bytes;
            t.in = std::move(*bytes);
            return finish(std::move(t), msg.len);
        }
        if (addressesRead)
        {
            slave->select(buffer[0]);
            return finish(std::move(t), msg.len);
        }
        bool acknowledged = buffer.empty() || slave->write(buffer[0], t.out);
        return finish(std::move(t), acknowledged ? msg.len : -EREMOTEIO);
    }

    I2cAdapter& mAdapter;
    Recorder mRecorder;
    int mSlave = 0;
    bool mTenBit = false;
};

bool parseNode(const std::string& path, int& number)
{
    return matchNodeName(path, "/dev/i2c-#", &number, 1);
}

struct stat adapterStatus(const std::string& path, int number)
{
    return nodeStatus(path, S_IFCHR, 0660, makedev(kI2cDevMajor, static_cast<unsigned>(number)));
}
} // namespace

I2cSlave* I2cAdapter::slave(int address) const
{
    auto it = mSlaves.find(address);
    return it == mSlaves.end() ? nullptr : it->second;
}

Connection I2cAdapter::attach(int address, I2cSlave& slave)
{
    if (!mSlaves.emplace(address, &slave).second)
    {
        throw SimError("two boards at address " + std::to_string(address) + " of /dev/i2c-" +
                       std::to_string(mNumber));
    }
    return Connection([this, address] { mSlaves.erase(address); });
}

bool I2cFamily::claims(const std::string& path) const
{
    int number = 0;
    return parseNode(path, number);
}

std::unique_ptr<DeviceFile> I2cFamily::open(const std::string& path, int /*flags*/, int& error)
{
    int number = 0;
    auto adapter = parseNode(path, number) ? mAdapters.find(number) : mAdapters.end();
    if (adapter == mAdapters.end())
    {
        error = ENOENT;
        return nullptr;
    }
    return std::make_unique<I2cFile>(path, adapter->second, mRecorder);
}

std::optional<int> I2cFamily::status(const std::string& path, struct stat& status)
{
    int number = 0;
    if (!parseNode(path, number) || mAdapters.count(number) == 0)
    {
        return ENOENT;
    }
    status = adapterStatus(path, number);
    return 0;
}

void I2cFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    for (const auto& [number, adapter] : mAdapters)
    {
        entries.push_back({"i2c-" + std::to_string(number), DT_CHR});
    }
}
} // namespace orvelsim
