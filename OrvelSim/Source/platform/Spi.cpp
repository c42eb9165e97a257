#include "Spi.hpp"

#include "../UserMemory.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <linux/spi/spidev.h>
#include <sys/sysmacros.h>

namespace orvelsim
{
namespace
{
// What the Pi's SPI controller (BCM2835 family) supports, and spidev's defaults.
constexpr uint32_t kControllerModeBits = SPI_CPOL | SPI_CPHA | SPI_CS_HIGH | SPI_NO_CS | SPI_3WIRE;
constexpr uint32_t kDefaultSpeedHz = 125000000;
constexpr size_t kSpidevBufferSize = 4096;
constexpr uint8_t kFloatingMiso = 0xFF;

bool isMessageRequest(unsigned long request)
{
    // The size field is not compared, because it grows with the number of transfers: messages of
    // one and of five transfers both match.
    return _IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
           _IOC_DIR(request) == _IOC_WRITE;
}

constexpr unsigned kSpidevMajor = 153; // SPIDEV_MAJOR

// The status of node `path` of `buses`, which has it.
struct stat spidevStatus(const std::string& path, const SpiBuses& buses, int bus, int chipSelect)
{
    const std::vector<std::pair<int, int>> nodes = buses.nodes();
    const auto minor = static_cast<unsigned>(
        std::find(nodes.begin(), nodes.end(), std::make_pair(bus, chipSelect)) - nodes.begin());
    return nodeStatus(path, S_IFCHR, 0660, makedev(kSpidevMajor, minor));
}

class SpidevFile : public DeviceFile
{
  public:
    SpidevFile(const std::string& path, int bus, int chipSelect, SpiBuses& buses, Recorder recorder)
        : DeviceFile(path), mBus(bus), mChipSelect(chipSelect), mBuses(buses), mRecorder(recorder)
    {
    }

    bool status(struct stat& status) const override
    {
        status = spidevStatus(path(), mBuses, mBus, mChipSelect);
        return true;
    }

    // spidev's requests: each setting read or written through the program's pointer, which
    // it must be able to reach, as the kernel's get_user and put_user have it.
    Answer ioctl(unsigned long request, void* argument) override
    {
        if (isMessageRequest(request))
        {
            return message(request, argument);
        }
        switch (request)
        {
        case SPI_IOC_RD_MODE:
            return answer(argument, static_cast<uint8_t>(mMode));
        case SPI_IOC_RD_MODE32:
            return answer(argument, mMode);
        case SPI_IOC_RD_LSB_FIRST:
            return answer(argument, static_cast<uint8_t>((mMode & SPI_LSB_FIRST) ? 1 : 0));
        case SPI_IOC_RD_BITS_PER_WORD:
            return answer(argument, mBitsPerWord);
        case SPI_IOC_RD_MAX_SPEED_HZ:
            return answer(argument, mSpeedHz);
        case SPI_IOC_WR_MODE:
            return setting<uint8_t>(
                argument, [&](uint8_t mode) { return setMode(request, (mMode & ~0xFFu) | mode); });
        case SPI_IOC_WR_MODE32:
            return setting<uint32_t>(argument,
                                     [&](uint32_t mode) { return setMode(request, mode); });
        case SPI_IOC_WR_LSB_FIRST:
            return setting<uint8_t>(argument, [&](uint8_t lsbFirst) {
                return setMode(request,
                               lsbFirst ? (mMode | SPI_LSB_FIRST) : (mMode & ~SPI_LSB_FIRST));
            });
        case SPI_IOC_WR_BITS_PER_WORD:
            return setting<uint8_t>(argument, [&](uint8_t bits) {
                return mRecorder.configure(path(), request, bits, [&]() -> long {
                    if (bits != 0 && bits != 8)
                    {
                        return -EINVAL; // the controller moves 8-bit words only
                    }
                    mBitsPerWord = 8;
                    return 0;
                });
            });
        case SPI_IOC_WR_MAX_SPEED_HZ:
            return setting<uint32_t>(argument, [&](uint32_t speed) {
                return mRecorder.configure(path(), request, speed, [&]() -> long {
                    mSpeedHz = speed;
                    return 0;
                });
            });
        default:
            return -ENOTTY;
        }
    }

  private:
    // A read request: the setting stored where the program points.
    template <typename T> static long answer(void* argument, T value)
    {
        return user::put(argument, value) ? 0 : -EFAULT;
    }

    // A write request: the setting the program points to, applied by `apply`.
    template <typename T, typename Apply> static long setting(const void* argument, Apply&& apply)
    {
        const std::optional<T> value = user::get<T>(argument);
        return value ? apply(*value) : -EFAULT;
    }

    // Shared by the three requests that write the mode. The new value is assigned inside the
    // function given to configure(), after the check, so a refused mode leaves the old one in
    // force.
    long setMode(unsigned long request, uint32_t mode)
    {
        return mRecorder.configure(path(), request, mode, [&]() -> long {
            if ((mode & ~kControllerModeBits) != 0)
            {
                return -EINVAL;
            }
            mMode = mode;
            return 0;
        });
    }

    // An SPI_IOC_MESSAGE request, as spidev runs it: the transfers and what they send are
    // copied in first, the message moves its bytes, and what it received is copied out
    // to the transfers' receive buffers once the whole message is done.
    long message(unsigned long request, const void* argument)
    {
        const size_t size = _IOC_SIZE(request);
        if (size % sizeof(spi_ioc_transfer) != 0)
        {
            return -EINVAL;
        }
        const size_t count = size / sizeof(spi_ioc_transfer);
        if (count == 0)
        {
            return 0;
        }
        std::vector<spi_ioc_transfer> transfers(count);
        if (!user::copyIn(transfers.data(), argument, size))
        {
            return -EFAULT;
        }
        size_t total = 0;
        for (const spi_ioc_transfer& transfer : transfers)
        {
            total += transfer.len;
            if (transfer.bits_per_word != 0 && transfer.bits_per_word != 8)
            {
                return -EINVAL;
            }
        }
        if (total > kSpidevBufferSize)
        {
            return -EMSGSIZE;
        }
        // The message's bytes out, transfer after transfer (zeros where one sends none).
        Bytes mosi(total, 0);
        size_t at = 0;
        for (const spi_ioc_transfer& transfer : transfers)
        {
            const void* tx = reinterpret_cast<const void*>(transfer.tx_buf);
            if (tx != nullptr && !user::copyIn(mosi.data() + at, tx, transfer.len))
            {
                return -EFAULT;
            }
            at += transfer.len;
        }

        // The sub-address lines are read once, as the chip select falls.
        const int subAddress = mBuses.subAddress(mBus);
        std::optional<Fault> fault =
            mRecorder.faults.take({path(), ORVELSIM_OP_TRANSFER, request, subAddress, -1},
                                  faultkinds::kTransfer | faultKind(ORVELSIM_FAULT_SHORT));
        // A drop fault does not apply on a chip select: the frame goes through.
        const int kind = fault ? fault->kind : 0;
        const long value = fault ? fault->value : 0;
        if (const int error = fault ? fault->failure() : 0)
        {
            logTransfer(transfers[0], subAddress, Bytes(), Bytes(), -error);
            return -error;
        }
        // A message that stops short: the chip select rises after `value` bytes, where
        // the controller gives up on it.
        const size_t clocked =
            kind == ORVELSIM_FAULT_SHORT ? std::min(total, static_cast<size_t>(value)) : total;

        // The chip select stays asserted across transfers unless one asks for it to be
        // released after it (cs_change); each assertion is one frame for the chip.
        SpiChip* chip = mBuses.route(mBus, mChipSelect, subAddress);
        const SpiFrameContext context{mBus, mChipSelect, subAddress, mMode, mSpeedHz};
        Bytes miso(total);
        size_t frameStart = 0;
        at = 0;
        for (size_t i = 0; i < count; ++i)
        {
            at += transfers[i].len;
            if (clocked < at) // the controller stops within this transfer
            {
                if (clocked > frameStart)
                {
                    exchange(chip, context, mosi, miso, frameStart, clocked);
                }
                break;
            }
            if (transfers[i].cs_change || i + 1 == count)
            {
                exchange(chip, context, mosi, miso, frameStart, at);
                frameStart = at;
            }
        }
        if (clocked < total)
        {
            return stoppedShort(transfers, subAddress, mosi, miso, clocked);
        }
        // Every transfer crossed the bus; the copies stop at the first receive buffer the
        // program cannot write.
        bool handedBack = true;
        at = 0;
        for (const spi_ioc_transfer& transfer : transfers)
        {
            void* rx = reinterpret_cast<void*>(transfer.rx_buf);
            handedBack =
                handedBack && (rx == nullptr || user::copyOut(rx, miso.data() + at, transfer.len));
            const auto sent = mosi.begin() + static_cast<long>(at);
            const auto received = miso.begin() + static_cast<long>(at);
            logTransfer(transfer, subAddress, Bytes(sent, sent + transfer.len),
                        Bytes(received, received + transfer.len), static_cast<long>(transfer.len));
            at += transfer.len;
        }
        if (!handedBack)
        {
            return -EFAULT;
        }
        return kind == ORVELSIM_FAULT_COUNT ? value : static_cast<long>(total);
    }

    // A message that the controller stopped after `clocked` bytes: the transfers log what
    // crossed, up to the one cut short, and the message fails with ETIMEDOUT, as the SPI
    // core fails a transfer that does not complete in time; spidev then hands nothing
    // back.
    long stoppedShort(const std::vector<spi_ioc_transfer>& transfers, int subAddress,
                      const Bytes& mosi, const Bytes& miso, size_t clocked)
    {
        size_t at = 0;
        for (const spi_ioc_transfer& transfer : transfers)
        {
            const size_t end = std::min<size_t>(at + transfer.len, clocked);
            const bool complete = end == at + transfer.len;
            const auto sent = mosi.begin() + static_cast<long>(at);
            const auto received = miso.begin() + static_cast<long>(at);
            logTransfer(transfer, subAddress, Bytes(sent, sent + static_cast<long>(end - at)),
                        Bytes(received, received + static_cast<long>(end - at)),
                        complete ? static_cast<long>(transfer.len) : -ETIMEDOUT);
            if (!complete)
            {
                break;
            }
            at = end;
        }
        return -ETIMEDOUT;
    }

    // One frame: the chip select asserted over the bytes [first, end) of the message, and
    // what the chip (or the floating MISO line of a chip select with none) answers there.
    static void exchange(SpiChip* chip, const SpiFrameContext& context, const Bytes& mosi,
                         Bytes& miso, size_t first, size_t end)
    {
        Bytes part;
        const bool whole = first == 0 && end == mosi.size();
        if (!whole)
        {
            part.assign(mosi.begin() + first, mosi.begin() + end);
        }
        const Bytes& out = whole ? mosi : part;
        Bytes in = chip ? chip->frame(out, context) : Bytes();
        in.resize(out.size(), kFloatingMiso);
        std::copy(in.begin(), in.end(), miso.begin() + first);
    }

    void logTransfer(const spi_ioc_transfer& transfer, int subAddress, Bytes out, Bytes in,
                     long result)
    {
        Transaction transaction;
        transaction.op = ORVELSIM_OP_TRANSFER;
        transaction.device = path();
        transaction.request = SPI_IOC_MESSAGE(1);
        transaction.address = subAddress;
        transaction.out = std::move(out);
        transaction.in = std::move(in);
        // A zero speed or word size in a transfer means the file's own setting, so the log shows
        // the value that stands in for it.
        transaction.speedHz = transfer.speed_hz ? transfer.speed_hz : mSpeedHz;
        transaction.delayUsecs = transfer.delay_usecs;
        transaction.bitsPerWord = transfer.bits_per_word ? transfer.bits_per_word : mBitsPerWord;
        transaction.mode = static_cast<uint8_t>(mMode);
        transaction.result = result;
        mRecorder.log.record(std::move(transaction));
    }

    int mBus;
    int mChipSelect;
    SpiBuses& mBuses;
    Recorder mRecorder;
    uint32_t mMode = 0;
    uint8_t mBitsPerWord = 8;
    uint32_t mSpeedHz = kDefaultSpeedHz;
};

bool parseNode(const std::string& path, int& bus, int& chipSelect)
{
    int numbers[2] = {};
    if (!matchNodeName(path, "/dev/spidev#.#", numbers, 2))
    {
        return false;
    }
    bus = numbers[0];
    chipSelect = numbers[1];
    return true;
}
} // namespace

SpiPlace parseSpiPlace(const Json& description)
{
    SpiPlace place;
    place.bus = static_cast<int>(jsonInteger(description, "bus", 0));
    place.chipSelect = static_cast<int>(jsonInteger(description, "cs", 0));
    // A missing or null entry leaves the sub-address empty, which differs from 0: an empty one
    // matches whatever the lines read.
    if (description.contains("sub_address") && !description["sub_address"].is_null())
    {
        place.subAddress = static_cast<int>(jsonInteger(description, "sub_address", 0));
    }
    return place;
}

SpiBuses::SpiBuses(const SpiDescription& description, GpioRegisters& gpio)
    : mGpio(gpio), mNodes(description.nodes), mAddressLines(description.addressLines)
{
}

bool SpiBuses::hasNode(int bus, int chipSelect) const
{
    if (mNodes.count({bus, chipSelect}) != 0)
    {
        return true;
    }
    // A wired chip makes its node exist even if the description does not list it, for as long as
    // the wire remains.
    for (const auto& [id, wire] : mWires)
    {
        if (wire.place.bus == bus && wire.place.chipSelect == chipSelect)
        {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<int, int>> SpiBuses::nodes() const
{
    std::set<std::pair<int, int>> all = mNodes;
    for (const auto& [id, wire] : mWires)
    {
        all.insert({wire.place.bus, wire.place.chipSelect});
    }
    return std::vector<std::pair<int, int>>(all.begin(), all.end());
}

Connection SpiBuses::wire(const SpiPlace& place, SpiChip& chip)
{
    if (place.bus < 0 || place.bus > 6 || place.chipSelect < 0 ||
        (place.subAddress && (*place.subAddress < 0 || *place.subAddress > 15)))
    {
        throw SimError("SPI wiring: bus " + std::to_string(place.bus) + ", chip select " +
                       std::to_string(place.chipSelect) + " or sub-address out of range");
    }
    for (auto it = mWires.lower_bound({place.bus, place.chipSelect, 0});
         it != mWires.end() && std::get<0>(it->first) == place.bus &&
         std::get<1>(it->first) == place.chipSelect;
         ++it)
    {
        if (it->second.place.subAddress == place.subAddress)
        {
            throw SimError("SPI wiring: two chips on spidev" + std::to_string(place.bus) + "." +
                           std::to_string(place.chipSelect) + " at the same sub-address");
        }
    }
    const WireKey key{place.bus, place.chipSelect, mNextWire++};
    mWires.emplace(key, Wire{place, &chip});
    return Connection([this, key] { mWires.erase(key); });
}

SpiChip* SpiBuses::route(int bus, int chipSelect, int subAddress) const
{
    SpiChip* anyAddress = nullptr;
    for (auto it = mWires.lower_bound({bus, chipSelect, 0});
         it != mWires.end() && std::get<0>(it->first) == bus &&
         std::get<1>(it->first) == chipSelect;
         ++it)
    {
        const Wire& wire = it->second;
        if (wire.place.subAddress == subAddress)
        {
            return wire.chip;
        }
        if (!wire.place.subAddress)
        {
            anyAddress = wire.chip;
        }
    }
    return anyAddress;
}

int SpiBuses::subAddress(int bus)
{
    auto lines = mAddressLines.find(bus);
    if (lines == mAddressLines.end())
    {
        return 0;
    }
    int subAddress = 0;
    for (int bit = 0; bit < 4; ++bit)
    {
        int pin = lines->second[bit];
        // Pin 0 marks a line that is not connected and reads as a 0 bit. With bits 0 and 2 high
        // the result is 1 + 4 = 5.
        if (pin != 0 && mGpio.level(pin))
        {
            subAddress |= 1 << bit;
        }
    }
    return subAddress;
}

bool SpiFamily::claims(const std::string& path) const
{
    int bus = 0;
    int chipSelect = 0;
    // Looks at the form of the name only; whether the node exists is settled in open(), which
    // answers ENOENT.
    return parseNode(path, bus, chipSelect);
}

std::unique_ptr<DeviceFile> SpiFamily::open(const std::string& path, int /*flags*/, int& error)
{
    int bus = 0;
    int chipSelect = 0;
    if (!parseNode(path, bus, chipSelect) || !mBuses.hasNode(bus, chipSelect))
    {
        error = ENOENT;
        return nullptr;
    }
    return std::make_unique<SpidevFile>(path, bus, chipSelect, mBuses, mRecorder);
}

std::optional<int> SpiFamily::status(const std::string& path, struct stat& status)
{
    int bus = 0;
    int chipSelect = 0;
    if (!parseNode(path, bus, chipSelect) || !mBuses.hasNode(bus, chipSelect))
    {
        return ENOENT;
    }
    status = spidevStatus(path, mBuses, bus, chipSelect);
    return 0;
}

void SpiFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    for (const auto& [bus, chipSelect] : mBuses.nodes())
    {
        entries.push_back(
            {"spidev" + std::to_string(bus) + "." + std::to_string(chipSelect), DT_CHR});
    }
}
} // namespace orvelsim
