// Faults of the CAN interfaces: received frames with a length byte beyond 8, frames lost
// and reported as error frames, refused socket options; and what the CAN module makes of
// them.
#include "CommsScenario.hpp"
#include "SimTestSupport.hpp"

#include "OrvelCan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr int kCan0 = 1, kCan1 = 2; // canN is index N + 1

// A test arms a fault on one interface with Arm(), puts frames on the bus with injectFrame(), and
// looks at what raw sockets or the CAN module in mCan make of them. An armed fault goes off once,
// so the frame or call after it shows whether things are back to normal. The sockets show what the
// simulated kernel delivers, the module what a caller is told.
class CanFaultTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(commsScenario());
        ASSERT_EQ(0, OrvelCanConstruct(&mCan));
    }
    // Undoes SetUp() in reverse, with the base class last. It also runs after a failed ASSERT, so
    // tests need no clean-up of their own.
    void TearDown() override
    {
        for (int fd : mFds)
        {
            close(fd);
        }
        OrvelCanDestroy(&mCan);
        SimTest::TearDown();
    }

    // A raw socket bound to interface index `index` (0: all), closed at the test's end.
    int RawSocket(int index)
    {
        const int fd = OpenRawCanSocket(index);
        mFds.push_back(fd);
        return fd;
    }

    // The frames waiting on a socket.
    static std::vector<Bytes> Received(int fd)
    {
        // Reads until no whole frame comes. On an empty socket the last read ends by the socket's
        // receive time-out, so the loop cannot hang. The frames are used up: a second call returns
        // only what arrived since.
        std::vector<Bytes> frames;
        can_frame frame;
        while (read(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame))
        {
            frames.push_back(frameBytes(frame));
        }
        return frames;
    }

    // The meaning of `value` depends on `kind`: the errno to return, the length byte to show or
    // the error class to report. `request` and `level` pick out one socket option, and `skip` lets
    // that many matching events pass before the fault goes off.
    static void Arm(const char* device, int op, int kind, long value, const Bytes& data = {},
                    unsigned long request = 0, int level = 0, int skip = 0)
    {
        const OrvelSimFault fault{device, op, request, -1,    -1,          kind,
                                  value,  1,  skip,    level, data.data(), data.size()};
        ASSERT_EQ(0, OrvelSimFaultAdd(&fault)) << OrvelSimLastError();
    }

    // Works on a copy and leaves the data alone, so the frame claims a length it does not have.
    static can_frame WithLength(can_frame frame, uint8_t length)
    {
        frame.len = length;
        return frame;
    }

    // Descriptors from RawSocket(), closed in TearDown(); a test must not close them itself.
    std::vector<int> mFds;
    OrvelCanCtrl_t mCan{};
};

// Eight data bytes, so a length byte of 15 claims seven more than the frame carries.
const can_frame kFrame = makeFrame(0x42, {1, 2, 3, 4, 5, 6, 7, 8});

TEST_F(CanFaultTest, AFrameOffTheBusCanCarryALengthByteBeyondEight)
{
    const int can1 = RawSocket(kCan1);
    const int can0 = RawSocket(kCan0);
    const int sender = RawSocket(kCan1);
    // The last argument skips one frame, so the fault is meant for the second that can1 receives.
    Arm("can1", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_LENGTH, 15, {}, 0, 0, 1);

    // The local echo of a socket's own frame is no frame off the bus.
    const can_frame own = makeFrame(0x7, {9, 9});
    // If this echo counted as received, it would use up the skip and the first injected frame
    // would be altered instead of the second.
    ASSERT_EQ(static_cast<ssize_t>(sizeof own), write(sender, &own, sizeof own));
    EXPECT_EQ(std::vector<Bytes>{frameBytes(own)}, Received(can1));
    EXPECT_EQ(std::vector<Bytes>{frameBytes(own)}, Received(can0));

    for (int i = 0; i < 3; ++i)
    {
        injectFrame("can1", kFrame); // on the bus of can0 and can1
    }
    const Bytes plain = frameBytes(kFrame);
    EXPECT_EQ((std::vector<Bytes>{plain, frameBytes(WithLength(kFrame, 15)), plain}),
              Received(can1))
        << "the second frame can1 took off the bus";
    EXPECT_EQ((std::vector<Bytes>{plain, plain, plain}), Received(can0));
    size_t logged = 0;
    // Two sockets, `can1` and `sender`, are bound to this interface, hence two entries. `sender`
    // is never read, so the log records the delivery and not the read() call.
    for (const Logged& t : Transfers("can1"))
    {
        logged += t.read && t.in == frameBytes(WithLength(kFrame, 15)) ? 1 : 0;
    }
    EXPECT_EQ(2u, logged) << "the log shows it as each socket of can1 got it";
}

TEST_F(CanFaultTest, AnErrorFrameReachesTheSocketsThatAskForItsClass)
{
    const can_err_mask_t protocol = CAN_ERR_PROT;
    const can_err_mask_t busOff = CAN_ERR_BUSOFF;
    const can_err_mask_t every = CAN_ERR_MASK;
    // CAN_ERR_FLAG in the mask turns a filter into a request for error classes. It replaces the
    // default filter, so this socket gets no data frames.
    const can_filter errorsOnly{0, CAN_ERR_FLAG | CAN_ERR_PROT};
    const int plain = RawSocket(kCan1);
    const int askingProtocol = RawSocket(kCan1);
    const int askingBusOff = RawSocket(kCan1);
    const int filtering = RawSocket(kCan1);
    const int otherInterface = RawSocket(kCan0);
    // The error filter is separate from the frame filters, so the sockets that set it still
    // receive ordinary frames.
    ASSERT_EQ(
        0, setsockopt(askingProtocol, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &protocol, sizeof protocol));
    ASSERT_EQ(0, setsockopt(askingBusOff, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &busOff, sizeof busOff));
    ASSERT_EQ(0,
              setsockopt(filtering, SOL_CAN_RAW, CAN_RAW_FILTER, &errorsOnly, sizeof errorsOnly));
    // This socket asks for every error class on can0, so receiving the intact frame and no report
    // shows that the fault stays on can1.
    ASSERT_EQ(0, setsockopt(otherInterface, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &every, sizeof every));

    // A stuff error in the data field: the frame is lost on can1 only.
    const Bytes details{0, 0, CAN_ERR_PROT_STUFF, CAN_ERR_PROT_LOC_DATA};
    Arm("can1", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME, CAN_ERR_PROT, details);
    injectFrame("can1", kFrame);
    // An error frame has eight data bytes; the four given as details are filled up with zeros.
    can_frame report = makeFrame(CAN_ERR_FLAG | CAN_ERR_PROT, {0, 0, 0, 0, 0, 0, 0, 0});
    std::copy(details.begin(), details.end(), report.data);
    EXPECT_EQ(std::vector<Bytes>{}, Received(plain)) << "neither the frame nor its error";
    EXPECT_EQ(std::vector<Bytes>{frameBytes(report)}, Received(askingProtocol));
    EXPECT_EQ(std::vector<Bytes>{}, Received(askingBusOff)) << "another class";
    EXPECT_EQ(std::vector<Bytes>{frameBytes(report)}, Received(filtering));
    EXPECT_EQ(std::vector<Bytes>{frameBytes(kFrame)}, Received(otherInterface));

    injectFrame("can1", kFrame);
    EXPECT_EQ(std::vector<Bytes>{frameBytes(kFrame)}, Received(plain)) << "the fault is used up";
}

TEST_F(CanFaultTest, SocketLevelOptionsCanBeRefusedAndLeaveTheSocketAsItWas)
{
    const int fd = RawSocket(kCan0);
    // Drops what opening the socket may have logged, so that the entries can be counted below.
    OrvelSimLogClear();
    const timeval longer{3, 0};
    // Both faults name the same option number at different levels and with different errors.
    // Getting EDOM shows that the level is compared as well; the ENOMEM fault does not go off.
    Arm("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, ENOMEM, {}, SO_RCVTIMEO, SOL_CAN_RAW);
    Arm("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, EDOM, {}, SO_RCVTIMEO, SOL_SOCKET);
    EXPECT_EQ(EDOM, ErrnoOf(setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &longer, sizeof longer)));
    timeval timeout{};
    socklen_t length = sizeof timeout;
    ASSERT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length));
    EXPECT_EQ(100000, timeout.tv_usec) << "the time-out it had";
    // Another option at the same level is granted, and it leaves no entry in the log.
    EXPECT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &longer, sizeof longer));

    const std::vector<Logged> options = Log("can0", ORVELSIM_OP_SOCKOPT);
    ASSERT_EQ(1u, options.size()) << "a granted socket option goes unlogged";
    EXPECT_EQ(static_cast<unsigned long>(SO_RCVTIMEO), options[0].request);
    EXPECT_EQ(static_cast<uint64_t>(SOL_SOCKET), options[0].argument);
    // The log keeps the value offered as raw bytes, so the timeval is compared byte for byte.
    const auto* p = reinterpret_cast<const uint8_t*>(&longer);
    EXPECT_EQ(Bytes(p, p + sizeof longer), options[0].out);
    // The log gives a failure as a negative errno, unlike the -1 the caller sees.
    EXPECT_EQ(-EDOM, options[0].result);

    // A refused filter leaves the filter the socket had: the kernel's default, all frames.
    const can_filter only123{0x123, CAN_SFF_MASK};
    Arm("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, EPERM, {}, CAN_RAW_FILTER, SOL_CAN_RAW);
    EXPECT_EQ(EPERM,
              ErrnoOf(setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, &only123, sizeof only123)));
    // 0x124 would be stopped by the refused filter, so its arrival shows that the filter was not
    // applied.
    injectFrame("can0", makeFrame(0x124, {}));
    EXPECT_EQ(1u, Received(fd).size());
}

TEST_F(CanFaultTest, ReadRefusesALengthBeyondEightAndLeavesTheMessage)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    Arm("can1", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_LENGTH, 15);
    injectFrame("can1", kFrame);
    // The guard lies directly behind the message, so a copy that trusts the length byte and runs
    // past the end is caught.
    struct
    {
        OrvelCanMsg_t message;
        uint8_t guard[16];
    } target;
    // Message and guard get the same pattern, so one comparison covers both, padding included.
    std::memset(&target, 0x55, sizeof target);
    EXPECT_EQ(EIO, OrvelCanRead(&mCan, &target.message, 1000));
    EXPECT_EQ(Bytes(sizeof target, 0x55),
              Bytes(reinterpret_cast<uint8_t*>(&target),
                    reinterpret_cast<uint8_t*>(&target) + sizeof target))
        << "neither the message nor what follows it is touched";
    // The bad frame has been taken off the socket, and the module can go on without being opened
    // again.
    injectFrame("can1", kFrame);
    ASSERT_EQ(0, OrvelCanRead(&mCan, &target.message, 1000)) << "the next frame reads";
    EXPECT_EQ(8, target.message.length);
}

TEST_F(CanFaultTest, ReadReceivesAnErrorFrameOnlyThroughAnErrorFilter)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    OrvelCanMsg_t message{};
    Arm("can1", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME, CAN_ERR_BUSOFF);
    injectFrame("can1", kFrame);
    // With no error filter set, the caller cannot tell a lost frame from a quiet bus: the read
    // just times out.
    EXPECT_EQ(EAGAIN, OrvelCanRead(&mCan, &message, 100)) << "the frame was lost";

    // As with a raw socket, the error flag in the mask asks for classes, here bus-off alone.
    ASSERT_EQ(0, OrvelCanSetFilter(&mCan, 0, static_cast<int_t>(CAN_ERR_FLAG | CAN_ERR_BUSOFF)));
    const Bytes counters{0, 0, 0, 0, 0, 0, 0xF8, 0x20}; // transmit and receive error counts
    // CAN_ERR_CNT says that bytes 6 and 7 carry the counters. The filter did not ask for that
    // class, but one class in common is enough for delivery.
    Arm("can1", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERROR_FRAME, CAN_ERR_BUSOFF | CAN_ERR_CNT,
        counters);
    injectFrame("can1", kFrame);
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 1000));
    EXPECT_EQ(1u, message.errorFlg);
    // The identifier holds the class bits only; the error flag itself is moved to errorFlg.
    EXPECT_EQ(static_cast<uint32_t>(CAN_ERR_BUSOFF | CAN_ERR_CNT), message.identifier);
    EXPECT_EQ(CAN_ERR_DLC, message.length);
    EXPECT_EQ(counters, Bytes(message.data8, message.data8 + 8));
}

TEST_F(CanFaultTest, ARefusedTimeoutFailsTheCallAndMovesNoFrame)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    // The frame is already waiting, so the read below can fail only because of its time-out.
    injectFrame("can0", kFrame);
    Arm("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, ENOMEM, {}, SO_RCVTIMEO, SOL_SOCKET);
    OrvelCanMsg_t message{};
    message.identifier = 0x7;
    EXPECT_EQ(ENOMEM, OrvelCanRead(&mCan, &message, 500));
    EXPECT_EQ(0x7u, message.identifier) << "the message is left as it was";
    // The fault is used up, and the same frame is still there: the failed call returned before
    // taking it.
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 500)) << "the frame still waits";
    EXPECT_EQ(0x42u, message.identifier);

    // The reads above left entries, and the checks below need a log that holds the write alone.
    OrvelSimLogClear();
    Arm("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, EINVAL, {}, SO_SNDTIMEO, SOL_SOCKET);
    EXPECT_EQ(EINVAL, OrvelCanWrite(&mCan, &message, 500));
    // The time-out is set before the frame is sent, so a refusal leaves the bus untouched.
    EXPECT_TRUE(Transfers("can0").empty()) << "nothing was sent";
    const std::vector<Logged> options = Log("can0", ORVELSIM_OP_SOCKOPT);
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ(static_cast<unsigned long>(SO_SNDTIMEO), options[0].request);
    EXPECT_EQ(-EINVAL, options[0].result);
}
} // namespace
