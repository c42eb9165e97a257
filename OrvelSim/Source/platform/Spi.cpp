/*
 * Answers the ioctl calls on an opened spidev node and carries its messages to the simulated
 * chips. SpidevFile keeps the mode, word size and speed of one open file. It checks a message,
 * asks for an armed fault, cuts the transfers into chip-select frames and logs each transfer.
 * SpiBuses holds the wiring that decides which chip gets a frame, and reads the sub-address lines;
 * the files that SpiFamily opens share it. A node opens only if it is described or has a chip
 * wired at that moment.
 */
#include "Spi.hpp"

#include <cerrno>
#include <cstring>
#include <linux/spi/spidev.h>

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

class SpidevFile : public DeviceFile
{
  public:
    SpidevFile(const std::string& path, int bus, int chipSelect, SpiBuses& buses, Recorder recorder)
        : DeviceFile(path), mBus(bus), mChipSelect(chipSelect), mBuses(buses), mRecorder(recorder)
    {
    }

    Answer ioctl(unsigned long request, void* argument) override
    {
        // Tested ahead of the switch because the request value differs with the transfer count,
        // and ahead of the null check because a message of no transfers answers 0 even with a null
        // pointer.
        if (isMessageRequest(request))
        {
            return message(request, static_cast<const spi_ioc_transfer*>(argument));
        }
        if (argument == nullptr)
        {
            return -EFAULT;
        }
        switch (request)
        {
        case SPI_IOC_RD_MODE:
            *static_cast<uint8_t*>(argument) = static_cast<uint8_t>(mMode);
            return 0;
        case SPI_IOC_RD_MODE32:
            *static_cast<uint32_t*>(argument) = mMode;
            return 0;
        case SPI_IOC_RD_LSB_FIRST:
            *static_cast<uint8_t*>(argument) = (mMode & SPI_LSB_FIRST) ? 1 : 0;
            return 0;
        case SPI_IOC_RD_BITS_PER_WORD:
            *static_cast<uint8_t*>(argument) = mBitsPerWord;
            return 0;
        case SPI_IOC_RD_MAX_SPEED_HZ:
            *static_cast<uint32_t*>(argument) = mSpeedHz;
            return 0;
        case SPI_IOC_WR_MODE:
            // The 8-bit request replaces the low byte only; the upper 24 bits of the mode stay as
            // they were.
            return setMode(request, (mMode & ~0xFFu) | *static_cast<const uint8_t*>(argument));
        case SPI_IOC_WR_MODE32:
            return setMode(request, *static_cast<const uint32_t*>(argument));
        case SPI_IOC_WR_LSB_FIRST:
        {
            uint8_t lsbFirst = *static_cast<const uint8_t*>(argument);
            // Setting the bit ends in -EINVAL, since kControllerModeBits does not contain
            // SPI_LSB_FIRST; clearing it goes through.
            return setMode(request, lsbFirst ? (mMode | SPI_LSB_FIRST) : (mMode & ~SPI_LSB_FIRST));
        }
        case SPI_IOC_WR_BITS_PER_WORD:
        {
            uint8_t bits = *static_cast<const uint8_t*>(argument);
            return mRecorder.configure(path(), request, bits, [&]() -> long {
                if (bits != 0 && bits != 8)
                {
                    return -EINVAL; // the controller moves 8-bit words only
                }
                // A request for 0 bits means the default, so it is stored, and read back, as 8.
                mBitsPerWord = 8;
                return 0;
            });
        }
        case SPI_IOC_WR_MAX_SPEED_HZ:
        {
            uint32_t speed = *static_cast<const uint32_t*>(argument);
            return mRecorder.configure(path(), request, speed, [&]() -> long {
                mSpeedHz = speed;
                return 0;
            });
        }
        default:
            return -ENOTTY;
        }
    }

  private:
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

    // The transfers sent under one assertion of the chip select, with their outgoing bytes joined.
    // The pointers refer to the caller's array, so a segment must not outlive the message() call.
    struct Segment
    {
        Bytes mosi;
        std::vector<const spi_ioc_transfer*> transfers;
    };

    // The checks come first, so a malformed message neither uses up an armed fault nor reaches a
    // chip. The result is the byte count over all transfers, or a negated errno.
    long message(unsigned long request, const spi_ioc_transfer* transfers)
    {
        const size_t size = _IOC_SIZE(request);
        if (size % sizeof(spi_ioc_transfer) != 0)
        {
            return -EINVAL;
        }
        // The transfer count is not passed separately; it comes from the size encoded in the
        // request. With 32-byte transfer structures, a size of 64 gives 2.
        const size_t count = size / sizeof(spi_ioc_transfer);
        if (count == 0)
        {
            return 0;
        }
        if (transfers == nullptr)
        {
            return -EFAULT;
        }
        size_t total = 0;
        for (size_t i = 0; i < count; ++i)
        {
            total += transfers[i].len;
            if (transfers[i].bits_per_word != 0 && transfers[i].bits_per_word != 8)
            {
                return -EINVAL;
            }
        }
        // The limit applies to the sum over the message, not to each transfer: two transfers of
        // 2048 bytes pass, while 2048 and 2049 together are refused.
        if (total > kSpidevBufferSize)
        {
            return -EMSGSIZE;
        }

        // The sub-address lines are read once, as the chip select falls.
        const int subAddress = mBuses.subAddress(mBus);
        std::optional<Fault> fault = mRecorder.faults.takeForTransfer(
            {path(), ORVELSIM_OP_TRANSFER, request, subAddress, -1});
        // A drop fault does not apply on a chip select: the frame goes through.
        const int kind = fault ? fault->kind : 0;
        const long value = fault ? fault->value : 0;
        if (const int error = fault ? fault->failure() : 0)
        {
            // A failed message leaves one log entry, built from its first transfer and without
            // data, and no chip sees a frame.
            logTransfer(transfers[0], subAddress, Bytes(), Bytes(), -error);
            return -error;
        }

        // The chip select stays asserted across transfers unless one asks for it to be
        // released after it (cs_change); each assertion is one frame for the chip.
        SpiChip* chip = mBuses.route(mBus, mChipSelect, subAddress);
        const SpiFrameContext context{mBus, mChipSelect, subAddress, mMode, mSpeedHz};
        Segment segment;
        for (size_t i = 0; i < count; ++i)
        {
            const spi_ioc_transfer& transfer = transfers[i];
            const auto* tx = reinterpret_cast<const uint8_t*>(transfer.tx_buf);
            // A transfer without a transmit buffer still clocks its length, sending zeros.
            Bytes mosi = tx ? Bytes(tx, tx + transfer.len) : Bytes(transfer.len, 0);
            segment.mosi.insert(segment.mosi.end(), mosi.begin(), mosi.end());
            segment.transfers.push_back(&transfer);
            // The last transfer closes the frame whatever its cs_change says. With three transfers
            // and cs_change set on the first, the chip sees two frames: transfer 1, then transfers
            // 2 and 3 joined.
            if (transfer.cs_change || i + 1 == count)
            {
                deliver(segment, chip, context, subAddress);
                segment = Segment{};
            }
        }
        // A count fault changes only the number returned; by now the chip has had its frames and
        // the receive buffers are filled.
        return kind == ORVELSIM_FAULT_COUNT ? value : static_cast<long>(total);
    }

    // Runs one frame through the chip, then deals the answer out again by transfer. For lengths 1
    // and 3 the chip gets 4 bytes at once; the first transfer receives byte 0 and the second bytes
    // 1 to 3.
    void deliver(const Segment& segment, SpiChip* chip, const SpiFrameContext& context,
                 int subAddress)
    {
        Bytes miso =
            chip ? chip->frame(segment.mosi, context) : Bytes(segment.mosi.size(), kFloatingMiso);
        // Pads a short answer with the floating level and cuts a long one, so that the slices
        // below stay within the buffer.
        miso.resize(segment.mosi.size(), kFloatingMiso);
        size_t at = 0;
        for (const spi_ioc_transfer* transfer : segment.transfers)
        {
            Bytes out(segment.mosi.begin() + at, segment.mosi.begin() + at + transfer->len);
            Bytes in(miso.begin() + at, miso.begin() + at + transfer->len);
            if (transfer->rx_buf != 0 && transfer->len != 0)
            {
                // spidev carries user pointers as 64-bit integers, hence the cast. Without a
                // receive buffer the bytes are dropped here but still logged.
                std::memcpy(reinterpret_cast<void*>(transfer->rx_buf), in.data(), in.size());
            }
            logTransfer(*transfer, subAddress, std::move(out), std::move(in),
                        static_cast<long>(transfer->len));
            at += transfer->len;
        }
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

Connection SpiBuses::wire(const SpiPlace& place, SpiChip& chip)
{
    // Four address lines give the sub-addresses 0 to 15.
    if (place.bus < 0 || place.bus > 6 || place.chipSelect < 0 ||
        (place.subAddress && (*place.subAddress < 0 || *place.subAddress > 15)))
    {
        throw SimError("SPI wiring: bus " + std::to_string(place.bus) + ", chip select " +
                       std::to_string(place.chipSelect) + " or sub-address out of range");
    }
    for (const auto& [id, wire] : mWires)
    {
        // Two empty sub-addresses compare equal, so a chip select takes at most one chip without a
        // sub-address. Such a chip may share it with chips at set sub-addresses; route() then
        // chooses.
        if (wire.place.bus == place.bus && wire.place.chipSelect == place.chipSelect &&
            wire.place.subAddress == place.subAddress)
        {
            throw SimError("SPI wiring: two chips on spidev" + std::to_string(place.bus) + "." +
                           std::to_string(place.chipSelect) + " at the same sub-address");
        }
    }
    const int id = mNextWire++;
    mWires.emplace(id, Wire{place, &chip});
    // Ids are not reused, so dropping a connection erases its own wire only. The function holds
    // this object's address, so the connection must be dropped before SpiBuses is destroyed.
    return Connection([this, id] { mWires.erase(id); });
}

SpiChip* SpiBuses::route(int bus, int chipSelect, int subAddress) const
{
    SpiChip* anyAddress = nullptr;
    for (const auto& [id, wire] : mWires)
    {
        if (wire.place.bus != bus || wire.place.chipSelect != chipSelect)
        {
            continue;
        }
        if (wire.place.subAddress == subAddress)
        {
            return wire.chip;
        }
        // Kept only as a fallback, since an exact match may come later in the table. With one chip
        // at no sub-address and one at 3, lines reading 3 pick the second and lines reading 5 the
        // first.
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
} // namespace orvelsim
