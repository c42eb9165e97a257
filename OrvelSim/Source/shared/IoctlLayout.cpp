/*
 * Works out which memory of the caller an ioctl request reads and writes, so that it can be
 * carried elsewhere. `layoutOf` gives the size and direction of the argument's own piece, and
 * `ioctlPieces` then goes through a growing list in which `addChildren` appends the buffers each
 * piece points to. Two lists run in step, the pieces and what their pointers lead to.
 * `handedOutDescriptorField` tells separately where a request leaves a new file descriptor.
 */
#include "IoctlLayout.hpp"

#include "Wire.hpp"

#include <asm/ioctl.h>
#include <asm/ioctls.h>
#include <cstddef>
#include <cstring>
#include <linux/gpio.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/serial.h>
#include <linux/sockios.h>
#include <linux/spi/spidev.h>
#include <net/if.h>

namespace orvelsim::shared
{
namespace
{
// What the pointer fields of a piece lead to.
enum class Holds
{
    // Plain bytes: following pointers ends at such a piece.
    Nothing,
    SpiTransfers,  // spi_ioc_transfer[]: tx_buf, rx_buf
    RdwrRequest,   // i2c_rdwr_ioctl_data: msgs
    RdwrMessages,  // i2c_msg[]: buf
    SmbusRequest   // i2c_smbus_ioctl_data: data
};

// The directions are seen from the call: `in` bytes are brought to it from the caller, `out` bytes
// are written back.
struct Layout
{
    uint32_t size = 0; // of the argument's piece; 0: the argument is a value
    bool in = false;
    bool out = false;
    Holds holds = Holds::Nothing;
};

bool isSpiMessage(unsigned long request)
{
    // The size is left out of the test because it varies with the number of transfers: one
    // transfer is 32 bytes, so a message of three has the size 96 in its request number.
    return _IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
           _IOC_DIR(request) == _IOC_WRITE;
}

Layout layoutOf(unsigned long request)
{
    // The requests listed here are older plain numbers that do not encode a size or direction, so
    // they must be named one by one before the general rule below.
    switch (request)
    {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
    case I2C_TENBIT:
    case I2C_RETRIES:
    case I2C_TIMEOUT:
    case I2C_PEC:
        return {};
    case I2C_FUNCS:
        return {sizeof(unsigned long), false, true};
    case I2C_RDWR:
        // Not written back itself: what is read arrives in the buffers that its messages point to.
        return {sizeof(i2c_rdwr_ioctl_data), true, false, Holds::RdwrRequest};
    case I2C_SMBUS:
        return {sizeof(i2c_smbus_ioctl_data), true, false, Holds::SmbusRequest};
    case TIOCMGET:
        return {sizeof(int), false, true};
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        return {sizeof(int), true, false};
    case TIOCSRS485:
        return {sizeof(serial_rs485), true, false};
    case TIOCGRS485:
        return {sizeof(serial_rs485), false, true};
    case SIOCGIFINDEX:
    case SIOCGIFNAME:
        // Goes both ways, since one of the name and the index is given in the structure and the
        // other is returned in it.
        return {sizeof(ifreq), true, true};
    default:
        break;
    }
    const unsigned direction = _IOC_DIR(request);
    if (direction == _IOC_NONE || _IOC_SIZE(request) == 0)
    {
        return {};
    }
    // The flags in a request number are named from the caller's side, so _IOC_WRITE means bytes
    // that go in and _IOC_READ bytes that come out.
    return {static_cast<uint32_t>(_IOC_SIZE(request)), (direction & _IOC_WRITE) != 0,
            (direction & _IOC_READ) != 0, isSpiMessage(request) ? Holds::SpiTransfers : Holds::Nothing};
}

template <typename T> T fieldOf(const Bytes& bytes, size_t offset)
{
    T value{};
    // A field that does not fit in the bytes reads as zero, which `addChildren` takes as a null
    // pointer or an empty length. The copy also avoids a misaligned read.
    if (offset + sizeof value <= bytes.size())
    {
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    }
    return value;
}

// The bytes of an SMBus transaction's data block that it uses.
uint32_t smbusDataBytes(uint32_t size)
{
    switch (size)
    {
    case I2C_SMBUS_QUICK:
        return 0;
    case I2C_SMBUS_BYTE:
    case I2C_SMBUS_BYTE_DATA:
        return 1;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
        return 2;
    default:
        // Block transfers get the whole union, since their length stands in its first byte and is
        // not known from `size`.
        return sizeof(i2c_smbus_data);
    }
}

// The pieces that the pointer fields of piece `index` lead to.
void addChildren(std::vector<GatheredPiece>& pieces, std::vector<Holds>& holds, size_t index,
                 const PieceReader& read)
{
    if (!pieces[index].bytes)
    {
        return; // what it points to cannot be known
    }
    const Bytes bytes = *pieces[index].bytes; // a copy: the pieces grow meanwhile
    const auto add = [&](size_t field, uint32_t length, bool in, bool out, Holds what) {
        const auto address = fieldOf<uint64_t>(bytes, field);
        if (address == 0)
        {
            return; // no buffer: the call sends zeros or takes nothing
        }
        // Records the parent piece and the offset of the pointer in it, so that the piece can be
        // matched to the field that led to it.
        Piece piece{address, length, in, out, static_cast<int32_t>(index),
                    static_cast<uint32_t>(field)};
        // Pieces beyond what one request carries are left unreachable: the device files
        // refuse such lengths before they touch any buffer.
        size_t carried = 0;
        // Pieces that did not fit are counted too, so once the limit is passed all later ones are
        // refused as well.
        for (const GatheredPiece& earlier : pieces)
        {
            carried += earlier.piece.length;
        }
        const bool fits = carried + length <= wire::kMaxData;
        pieces.push_back({piece, in && fits ? read(address, length) : std::nullopt});
        if (!fits)
        {
            pieces.back().piece.in = false; // unreadable: nothing is brought
            pieces.back().piece.out = false;
        }
        // Must be added along with each piece, refused ones included, since both lists are read
        // with the same index.
        holds.push_back(what);
    };
    switch (holds[index])
    {
    case Holds::SpiTransfers:
        // The number of transfers follows from the size of the piece; each one has a single length
        // that holds for both of its buffers.
        for (size_t at = 0; at + sizeof(spi_ioc_transfer) <= bytes.size(); at += sizeof(spi_ioc_transfer))
        {
            const auto length = fieldOf<uint32_t>(bytes, at + offsetof(spi_ioc_transfer, len));
            add(at + offsetof(spi_ioc_transfer, tx_buf), length, true, false, Holds::Nothing);
            add(at + offsetof(spi_ioc_transfer, rx_buf), length, false, true, Holds::Nothing);
        }
        break;
    case Holds::RdwrRequest:
    {
        constexpr uint32_t kMaxMessages = 42; // I2C_RDWR_IOCTL_MAX_MSGS: i2c-dev refuses more
        const auto count = fieldOf<uint32_t>(bytes, offsetof(i2c_rdwr_ioctl_data, nmsgs));
        // With a larger count no messages piece is added, but the request itself still goes on
        // with its count, to be refused there.
        if (count <= kMaxMessages)
        {
            add(offsetof(i2c_rdwr_ioctl_data, msgs), count * sizeof(i2c_msg), true, false,
                Holds::RdwrMessages);
        }
        break;
    }
    case Holds::RdwrMessages:
        for (size_t at = 0; at + sizeof(i2c_msg) <= bytes.size(); at += sizeof(i2c_msg))
        {
            const auto flags = fieldOf<uint16_t>(bytes, at + offsetof(i2c_msg, flags));
            const auto length = fieldOf<uint16_t>(bytes, at + offsetof(i2c_msg, len));
            // The flag marks a message that reads from the device, so its buffer is only written
            // back, and any other buffer is only brought.
            const bool reads = (flags & I2C_M_RD) != 0;
            add(at + offsetof(i2c_msg, buf), length, !reads, reads, Holds::Nothing);
        }
        break;
    case Holds::SmbusRequest:
        // Carried both ways without a look at the transaction's direction, so a read and a write
        // are treated alike.
        add(offsetof(i2c_smbus_ioctl_data, data),
            smbusDataBytes(fieldOf<uint32_t>(bytes, offsetof(i2c_smbus_ioctl_data, size))), true,
            true, Holds::Nothing);
        break;
    case Holds::Nothing:
        break;
    }
}
} // namespace

std::vector<GatheredPiece> ioctlPieces(unsigned long request, uint64_t argument,
                                       const PieceReader& read)
{
    const Layout layout = layoutOf(request);
    if (layout.size == 0)
    {
        // The argument is a plain value here, so there is no memory to read at it.
        return {};
    }
    std::vector<GatheredPiece> pieces;
    std::vector<Holds> holds;
    // A piece the call only writes is read anyway where it holds pointers of its own.
    const bool readsFirst = layout.in || layout.holds != Holds::Nothing;
    pieces.push_back({Piece{argument, layout.size, layout.in, layout.out},
                      readsFirst ? read(argument, layout.size) : std::nullopt});
    holds.push_back(layout.holds);
    // The size is read anew in each round because `addChildren` appends to the list. It ends since
    // buffers hold no pointers: the longest chain is request, messages, buffers.
    for (size_t index = 0; index < pieces.size(); ++index)
    {
        addChildren(pieces, holds, index, read);
    }
    return pieces;
}

std::optional<size_t> handedOutDescriptorField(unsigned long request)
{
    // These GPIO requests return a new descriptor inside their structure, where the number has a
    // meaning only in the process that made the call. For others there is no such field.
    switch (request)
    {
    case GPIO_V2_GET_LINE_IOCTL:
        return offsetof(gpio_v2_line_request, fd);
    case GPIO_GET_LINEHANDLE_IOCTL:
        return offsetof(gpiohandle_request, fd);
    case GPIO_GET_LINEEVENT_IOCTL:
        return offsetof(gpioevent_request, fd);
    default:
        return std::nullopt;
    }
}
} // namespace orvelsim::shared
