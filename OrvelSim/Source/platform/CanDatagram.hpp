// What the simulator writes into a CAN socket for each frame it receives: the 16-byte
// can_frame, then where it came from. A raw CAN socket's recvmsg() names the interface a
// frame came in on (candump prints it, an "any" socket needs it) and flags frames made on
// this host (MSG_DONTROUTE) and the socket's own (MSG_CONFIRM); a socket pair carries
// neither, so the interposers take the trailer off the datagram and give it back in the
// program's message header.
#pragma once

#include <cstdint>
#include <linux/can.h>

namespace orvelsim
{
struct CanDatagram
{
    can_frame frame;
    int32_t interfaceIndex;
    uint32_t messageFlags; // MSG_DONTROUTE, MSG_CONFIRM
};
static_assert(sizeof(CanDatagram) == sizeof(can_frame) + 8, "no padding in a datagram");
} // namespace orvelsim
