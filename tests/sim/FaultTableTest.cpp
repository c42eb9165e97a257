// The fault table's checks when a fault is armed: a value, data or level that its kind
// and op cannot have is refused with its reason.
#include "SimTest.hpp"

#include <cerrno>
#include <linux/can.h>
#include <sys/socket.h>

using namespace orveltest;

namespace
{
using FaultTableTest = SimTest;

TEST_F(FaultTableTest, AFaultWhoseValueDoesNotFitItsKindIsRefused)
{
    // Each case points at these bytes, and its dataLength says how many count. Nine is one more
    // than a classic CAN frame holds.
    const uint8_t nine[9] = {};
    // One refused fault per row: the fields that vary, and the exact reason expected. The other
    // values stay within their kind's limits, so a row tests one check; 256, for instance, is just
    // past the largest length byte.
    struct Case
    {
        const char* what;
        int op;
        int kind;
        long value;
        int level;
        size_t dataLength;
        const char* reason;
    } cases[] = {
        {"a negative cut", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_SHORT, -1, 0, 0,
         "a short write moves 0 or more bytes"},
        {"a length beyond a byte", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_LENGTH, 256, 0, 0,
         "a CAN length byte is 0 to 255"},
        {"an error frame of no class", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME, 0, 0, 0,
         "an error frame has one or more CAN_ERR_* class bits (within CAN_ERR_MASK)"},
        {"an error frame with a flag", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME,
         static_cast<long>(CAN_ERR_FLAG), 0, 0,
         "an error frame has one or more CAN_ERR_* class bits (within CAN_ERR_MASK)"},
        {"nine data bytes", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME, 1, 0, 9,
         "an error frame carries at most 8 data bytes"},
        {"data for another kind", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_SHORT, 1, 0, 1,
         "only an error-frame fault carries data bytes"},
        {"a level of an ioctl", ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EIO, SOL_SOCKET, 0,
         "a level names socket options: it needs op ORVELSIM_OP_SOCKOPT"},
        {"a kind beyond the last", ORVELSIM_OP_ANY, 9, 0, 0, 0, "unknown fault kind 9"},
    };
    for (const Case& c : cases)
    {
        // Filled by position, so the order must match the fields of OrvelSimFault. What the cases
        // do not vary is the same for all of them.
        const OrvelSimFault fault{nullptr, c.op, 0, -1,      -1,   c.kind,
                                  c.value, 1,    0, c.level, nine, c.dataLength};
        // The error number is the return value itself, not -1 with errno.
        EXPECT_EQ(EINVAL, OrvelSimFaultAdd(&fault)) << c.what;
        // Read straight after the refused call, before the next case replaces the text.
        EXPECT_STREQ(c.reason, OrvelSimLastError()) << c.what;
    }
}
} // namespace
