// The pieces of the program's memory that an ioctl request of the simulated Pi reaches,
// so that a client of the shared Pi can bring them to the server and take back what the
// server's device files wrote, and the server never touches a client's memory.
//
// Most requests say it in their number (_IOC: direction and size of what the argument
// points to); the older ones of i2c-dev, the terminal's modem lines and RS-485 settings
// and the interface requests are listed; and three point further: SPI_IOC_MESSAGE(n) to
// each transfer's send and receive buffers, I2C_RDWR to its messages and their buffers,
// I2C_SMBUS to its data block. The GPIO requests that hand out a line descriptor say
// where in their structure its number goes. A request that takes a value (I2C_SLAVE), or
// that no device file answers, reaches no memory.
#pragma once

#include "../Common.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvelsim::shared
{
// A piece of the program's memory: the argument's (parent -1), or the one a pointer
// field of an earlier piece points to (the field's byte offset in that piece).
struct Piece
{
    uint64_t address = 0;
    uint32_t length = 0;
    bool in = false;  // the call reads it
    bool out = false; // the call writes it
    int32_t parent = -1;
    uint32_t field = 0;
};

// The pieces, each with its bytes where the call reads it and `read` can bring them
// (none: the program cannot read them, and the server's copy cannot be reached either).
struct GatheredPiece
{
    Piece piece;
    std::optional<Bytes> bytes;
};
using PieceReader = std::function<std::optional<Bytes>(uint64_t address, uint32_t length)>;
std::vector<GatheredPiece> ioctlPieces(unsigned long request, uint64_t argument,
                                       const PieceReader& read);

// Where in the argument's piece a request writes the number of a descriptor it hands out.
std::optional<size_t> handedOutDescriptorField(unsigned long request);
} // namespace orvelsim::shared
