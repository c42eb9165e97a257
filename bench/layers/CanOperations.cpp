// A CAN frame round trip on can2 of the default stack, whose bus carries a node that
// answers every frame with the next identifier: one frame sent, its answer received.
#include "Operation.hpp"
#include "RawCalls.hpp"

#include "OrvelCan.h"
#include "OrvelCanInterface.hpp"

#include <linux/can.h>
#include <net/if.h>
#include <sys/socket.h>

namespace orvelbench
{
namespace
{
constexpr int kInterface = 2;
constexpr uint32_t kIdentifier = 0x123;
constexpr uint8_t kData[] = {0x01, 0x02};
constexpr int32_t kTimeoutMs = 100;

// One open handle serves every run, so opening is never part of the timed job. roundTripC and
// roundTripRaw both work on this type, which puts the raw twin on a socket that the library itself
// set up.
struct CanRecord
{
    OrvelCanCtrl_t can{};
    CanRecord()
    {
        OrvelCanConstruct(&can);
        OrvelCanOpen(&can, kInterface);
    }
    ~CanRecord() { OrvelCanDestroy(&can); }
    // A copy would hold the same handle, and both destructors would then destroy it.
    CanRecord(const CanRecord&) = delete;
    CanRecord& operator=(const CanRecord&) = delete;
};

struct CanObject
{
    OrvelCanInterface can;
    CanObject() { can.Open(kInterface); }
};

// A raw socket bound to can2, as Python's socket module makes one.
struct PySocket
{
    int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    PySocket()
    {
        ifreq request{};
        std::strcpy(request.ifr_name, "can2");
        // bind() takes an interface index, not a name, so the kernel first fills ifr_ifindex from
        // "can2".
        ioctl(fd, SIOCGIFINDEX, &request);
        sockaddr_can address{};
        address.can_family = AF_CAN;
        address.can_ifindex = request.ifr_ifindex;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~PySocket() { close(fd); }
    PySocket(const PySocket&) = delete;
    PySocket& operator=(const PySocket&) = delete;
};

// The first failure is the job's result. The read is skipped after a failed write, since no answer
// would come and the wait could last the full 100 ms.
int roundTripC(CanRecord& record)
{
    OrvelCanMsg_t message{};
    message.identifier = kIdentifier;
    message.length = sizeof kData;
    std::memcpy(message.data8, kData, sizeof kData);
    int_t result = OrvelCanWrite(&record.can, &message, kTimeoutMs);
    OrvelCanMsg_t answer{};
    if (result == 0)
    {
        result = OrvelCanRead(&record.can, &answer, kTimeoutMs);
    }
    return result;
}

int roundTripCpp(CanObject& object)
{
    uint8_t data[sizeof kData];
    std::memcpy(data, kData, sizeof kData);
    int_t result = object.can.Write(kTimeoutMs, kIdentifier, data, sizeof data, 0, 0);
    uint32_t identifier = 0;
    uint8_t answer[8];
    uint16_t length = 0;
    uint8_t xtdFlg = 0;
    uint8_t rtrFlg = 0;
    uint8_t errorFlg = 0;
    if (result == 0)
    {
        result =
            object.can.Read(kTimeoutMs, &identifier, answer, &length, &xtdFlg, &rtrFlg, &errorFlg);
    }
    return result;
}

// With no flag bits in can_id this is a data frame with an 11-bit identifier, and the empty
// initialiser zeroes the six data bytes that kData leaves unused.
can_frame request()
{
    can_frame frame{};
    frame.can_id = kIdentifier;
    frame.len = sizeof kData;
    std::memcpy(frame.data, kData, sizeof kData);
    return frame;
}

// The library sets the send or receive time-out before each write or read.
int roundTripRaw(CanRecord& record)
{
    // 100 ms becomes 100000 µs. tv_usec must stay below 1000000, so a time-out of a second or more
    // would have to fill tv_sec too.
    const timeval timeout{0, kTimeoutMs * 1000};
    const can_frame frame = request();
    can_frame answer;
    // Both options are set again in every run although their value never changes: setting them
    // once beforehand would leave two calls instead of four, and the comparison with the C and C++
    // variants would fail.
    setsockopt(record.can.handle, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const ssize_t sent = write(record.can.handle, &frame, sizeof frame);
    setsockopt(record.can.handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const ssize_t received = read(record.can.handle, &answer, sizeof answer);
    // A raw CAN socket moves whole frames, so a short count or -1 means failure.
    return sent == sizeof frame && received == sizeof answer ? 0 : 1;
}

// Python: sock.send(frame); sock.recv(16)
int roundTripPureRaw(PySocket& py)
{
    const can_frame frame = request();
    can_frame answer;
    const ssize_t sent = send(py.fd, &frame, sizeof frame, 0);
    const ssize_t received = recv(py.fd, &answer, sizeof answer, 0);
    return sent == sizeof frame && received == sizeof answer ? 0 : 1;
}
} // namespace

std::vector<Operation> canOperations()
{
    return {
        {"can_round_trip",
         "CAN frame round trip (2 data bytes, answered)",
         4,
         "the write and the read, each after setting its time-out",
         {on("C", roundTripC, "raw"), on("C++", roundTripCpp, "raw"), on("raw", roundTripRaw),
          on("pure_raw", roundTripPureRaw)}},
    };
}
} // namespace orvelbench
