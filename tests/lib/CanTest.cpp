// The CAN socket module against the simulated buses: the binding it makes, the can_frame
// bytes it sends and how it reads received ones, filters, loopback, time-outs, failures.
#include "CommsScenario.hpp"
#include "OrvelCan.h"

#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

using namespace orveltest;

namespace
{
// Drives the CAN socket calls against simulated interfaces and checks both what they return and
// what reaches the sockets. Each test starts from two constructed but unopened records. It opens
// one or both, then injects frames, writes messages or arms faults, and compares the results with
// the simulator's log of ioctl, bind, send, option and close operations. That log accumulates
// within a test, so tests that need a fresh count clear it between steps.
class CanTest : public SimTest
{
  protected:
    // The scenario is started before any record is constructed. An ASSERT inside SetUp ends only
    // SetUp, which is enough here because construction is its last step.
    void SetUp() override
    {
        Start(commsScenario());
        for (OrvelCanCtrl_t* pCtrl : {&mCan, &mPeer})
        {
            ASSERT_EQ(0, OrvelCanConstruct(pCtrl));
        }
    }
    // The results of the destroy calls are ignored because a test may already have destroyed its
    // record, and a second destroy returns EIO. Both records go before the base class tears down.
    void TearDown() override
    {
        OrvelCanDestroy(&mCan);
        OrvelCanDestroy(&mPeer);
        SimTest::TearDown();
    }

    // Builds a message whose length follows the size of data, while the copy stops at the eight
    // bytes of data8. Empty data skips memcpy, since data() of an empty vector may be null.
    static OrvelCanMsg_t Message(uint32_t identifier, const Bytes& data, bool xtd = false,
                                 bool rtr = false)
    {
        OrvelCanMsg_t message{};
        message.identifier = identifier;
        message.length = static_cast<uint8_t>(data.size());
        message.xtdFlg = xtd;
        message.rtrFlg = rtr;
        if (!data.empty())
        {
            std::memcpy(message.data8, data.data(), data.size() < 8 ? data.size() : 8);
        }
        return message;
    }

    // Zero-initialising leaves handle at 0, which is a valid descriptor number. Construction sets
    // it to -1, the value that marks a record as closed.
    OrvelCanCtrl_t mCan{};
    OrvelCanCtrl_t mPeer{};
};

TEST_F(CanTest, OpenBindsToTheNamedInterfaceOrToAll)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    EXPECT_EQ(1, mCan.interface);
    // Interface number 1 becomes the name can1, which one SIOCGIFINDEX request turns into the
    // index used by bind.
    const std::vector<Logged> lookups = Log("can", ORVELSIM_OP_IOCTL);
    ASSERT_EQ(1u, lookups.size());
    EXPECT_EQ(static_cast<unsigned long>(SIOCGIFINDEX), lookups[0].request);
    const std::vector<Logged> binds = Log("", ORVELSIM_OP_BIND);
    ASSERT_EQ(1u, binds.size());
    EXPECT_EQ("can1", binds[0].device);

    // Without this, the lookup and bind of the first open would be counted below. Opening with -1
    // must do no name lookup at all.
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelCanOpen(&mPeer, -1));
    EXPECT_TRUE(Log("can", ORVELSIM_OP_IOCTL).empty());
    ASSERT_EQ(1u, Log("can", ORVELSIM_OP_BIND).size());
    EXPECT_EQ(0u, Log("can", ORVELSIM_OP_BIND)[0].argument); // index 0: every interface
}

TEST_F(CanTest, AnInterfaceThatDoesNotExistLeavesTheRecordClosed)
{
    EXPECT_EQ(ENODEV, OrvelCanOpen(&mCan, 7));
    EXPECT_EQ(-1, mCan.handle);
    // The one close shows that the socket already existed when the lookup failed and was not
    // leaked.
    EXPECT_EQ(1u, Log("can", ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(EIO, OrvelCanOpen(nullptr, 0));
}

TEST_F(CanTest, WriteSendsTheCanFrameBytes)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    // In can_frame the flags share the identifier word: extended is 0x80000000 and remote is
    // 0x40000000. So 0x100 with both set becomes 0xC0000100, and extended 0x18DAF110 becomes
    // 0x98DAF110.
    struct Case
    {
        OrvelCanMsg_t message;
        can_frame expected;
    } cases[] = {
        {Message(0x123, {1, 2, 3}), makeFrame(0x123, {1, 2, 3})},
        {Message(0x100, {}, true, true), makeFrame(0xC0000100, {})},
        {Message(0x18DAF110, {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4}, true),
         makeFrame(0x98DAF110, {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4})},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case so that sent[0] is the frame of this case and not of the first.
        OrvelSimLogClear();
        EXPECT_EQ(0, OrvelCanWrite(&mCan, &c.message, 100));
        const std::vector<Logged> sent = Transfers("can0");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(frameBytes(c.expected), sent[0].out);
    }
}

TEST_F(CanTest, AMessageLongerThanTheDataFieldIsRefusedUnsent)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    OrvelCanMsg_t message = Message(0x123, {1, 2, 3, 4, 5, 6, 7, 8});
    // Set by hand, so that only the length is out of range while data8 stays fully initialised.
    message.length = 9;
    EXPECT_EQ(EINVAL, OrvelCanWrite(&mCan, &message, 100));
    EXPECT_TRUE(Transfers("can0").empty());
}

TEST_F(CanTest, ReadConvertsAReceivedFrameAndLeavesTheRestOfTheData)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    OrvelCanMsg_t message;
    // The fill makes untouched bytes visible: after a three-byte frame, data8 must hold 7, 8, 9
    // and then five times 0xAA. It also proves that the flags are written as 0 and not merely left
    // alone.
    std::memset(&message, 0xAA, sizeof message);
    injectFrame("can1", makeFrame(0x123, {7, 8, 9}));
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 1000));
    EXPECT_EQ(0u, message.xtdFlg);
    EXPECT_EQ(0u, message.rtrFlg);
    EXPECT_EQ(0u, message.errorFlg);
    EXPECT_EQ(0x123u, message.identifier);
    EXPECT_EQ(3, message.length);
    EXPECT_EQ((Bytes{7, 8, 9, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}),
              Bytes(message.data8, message.data8 + 8));

    injectFrame("can1", makeFrame(0x18DAF110 | CAN_EFF_FLAG, {1}));
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 1000));
    EXPECT_EQ(1u, message.xtdFlg);
    EXPECT_EQ(0x18DAF110u, message.identifier);
}

TEST_F(CanTest, AFrameWhoseLengthByteIsTooLargeIsRefusedAndCopiesNothing)
{
    // No controller sends such a frame; a socket of another driver could hand one over.
    // The record reads from one end of a socket pair that the test writes into.
    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, ends));
    mCan.handle = ends[0];
    can_frame frame = makeFrame(0x42, {1, 2, 3, 4, 5, 6, 7, 8});
    frame.len = 200;
    ASSERT_EQ(static_cast<ssize_t>(sizeof frame), write(ends[1], &frame, sizeof frame));
    struct
    {
        OrvelCanMsg_t message;
        uint8_t guard[16];
    } target;
    std::memset(&target, 0x55, sizeof target);
    EXPECT_EQ(EIO, OrvelCanRead(&mCan, &target.message, 1000));
    const auto* pTarget = reinterpret_cast<const uint8_t*>(&target);
    EXPECT_EQ((Bytes(sizeof target, 0x55)), Bytes(pTarget, pTarget + sizeof target));
    close(ends[1]);
}

TEST_F(CanTest, ReadTimesOutWithEagainAndLeavesTheMessage)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    OrvelCanMsg_t message = Message(0x7, {1});
    const OrvelCanMsg_t before = message;
    EXPECT_EQ(EAGAIN, OrvelCanRead(&mCan, &message, 1500 - 1400)); // 100 ms
    EXPECT_EQ(0, std::memcmp(&before, &message, sizeof message));

    injectFrame("can0", makeFrame(0x1, {}));
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 1500));
    timeval timeout{};
    socklen_t length = sizeof timeout;
    // The time-out stays set on the socket after the read, so it can be read back: 1500 ms splits
    // into 1 s and 500000 us.
    ASSERT_EQ(0, getsockopt(mCan.handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length));
    EXPECT_EQ(1, timeout.tv_sec);
    EXPECT_EQ(500000, timeout.tv_usec);
}

TEST_F(CanTest, SetFilterInstallsTheExtendedFlagInTheMask)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    // The mask gains the extended bit: 0x1FFFFFFF becomes 0x9FFFFFFF. A frame passes if its
    // identifier and the filter's agree under the mask, so standard 0x123 gives 0x123, not
    // 0x80000123, and is dropped.
    ASSERT_EQ(0, OrvelCanSetFilter(&mCan, static_cast<int_t>(0x80000123u), 0x1FFFFFFF));
    const std::vector<Logged> options = Log("can1", ORVELSIM_OP_SOCKOPT);
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ(static_cast<unsigned long>(CAN_RAW_FILTER), options[0].request);
    const can_filter expected{0x80000123u, 0x9FFFFFFFu};
    const auto* p = reinterpret_cast<const uint8_t*>(&expected);
    EXPECT_EQ(Bytes(p, p + sizeof expected), options[0].out);

    injectFrame("can1", makeFrame(0x123, {1}));                // standard: filtered out
    injectFrame("can1", makeFrame(0x123 | CAN_EFF_FLAG, {2})); // extended: passes
    OrvelCanMsg_t message{};
    ASSERT_EQ(0, OrvelCanRead(&mCan, &message, 1000));
    EXPECT_EQ(1u, message.xtdFlg);
    EXPECT_EQ(2, message.data8[0]);
    EXPECT_EQ(EAGAIN, OrvelCanRead(&mCan, &message, 50));
}

TEST_F(CanTest, LoopbackDecidesWhetherTheSameInterfaceHearsTheFrame)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    ASSERT_EQ(0, OrvelCanOpen(&mPeer, 0));
    OrvelCanMsg_t received{};
    const OrvelCanMsg_t message = Message(0x55, {5});
    ASSERT_EQ(0, OrvelCanWrite(&mCan, &message, 100));
    EXPECT_EQ(0, OrvelCanRead(&mPeer, &received, 1000));
    EXPECT_EQ(EAGAIN, OrvelCanRead(&mCan, &received, 50)); // never to itself

    // Loopback is switched off on the sending socket, yet it is the peer on the same interface
    // that stops receiving. The option value is a four-byte int, hence four zero bytes in the log.
    ASSERT_EQ(0, OrvelCanLoopback(&mCan, 0));
    const std::vector<Logged> options = Log("can0", ORVELSIM_OP_SOCKOPT);
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ(static_cast<unsigned long>(CAN_RAW_LOOPBACK), options[0].request);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), options[0].out);
    ASSERT_EQ(0, OrvelCanWrite(&mCan, &message, 100));
    EXPECT_EQ(EAGAIN, OrvelCanRead(&mPeer, &received, 50));
}

TEST_F(CanTest, AnUnopenedRecordIsRefusedWithMinus22)
{
    OrvelCanMsg_t message{};
    // The negative sign sets an unopened or null record apart from failures on an open one, which
    // return a positive errno. Closing an unopened record still succeeds.
    EXPECT_EQ(-EINVAL, OrvelCanRead(&mCan, &message, 10));
    EXPECT_EQ(-EINVAL, OrvelCanWrite(&mCan, &message, 10));
    EXPECT_EQ(-EINVAL, OrvelCanSetFilter(&mCan, 1, 1));
    EXPECT_EQ(-EINVAL, OrvelCanLoopback(nullptr, 1));
    EXPECT_EQ(0, OrvelCanClose(&mCan));
}

TEST_F(CanTest, FailedCallsGiveTheirErrno)
{
    // The fault hits one call only, since the next open succeeds. It names can rather than can0
    // because a new socket is not yet bound to an interface.
    Fault("can", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EMFILE);
    EXPECT_EQ(EMFILE, OrvelCanOpen(&mCan, 0));
    EXPECT_EQ(-1, mCan.handle);

    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    const OrvelCanMsg_t message = Message(0x1, {1});
    OrvelCanMsg_t received{};
    // Both faults are armed together, and each waits for its own kind of operation.
    Fault("can0", ORVELSIM_OP_SEND, ORVELSIM_FAULT_ERRNO, ENOBUFS);
    Fault("can0", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERRNO, ENETDOWN);
    EXPECT_EQ(ENOBUFS, OrvelCanWrite(&mCan, &message, 100));
    EXPECT_EQ(ENETDOWN, OrvelCanRead(&mCan, &received, 100));
    Fault("can0", ORVELSIM_OP_SOCKOPT, ORVELSIM_FAULT_ERRNO, EPERM);
    EXPECT_EQ(EPERM, OrvelCanLoopback(&mCan, 1));
}

TEST_F(CanTest, OpeningAnOpenRecordOrConstructingItClosesTheSocketFirst)
{
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 0));
    ASSERT_EQ(0, OrvelCanOpen(&mCan, 1));
    // Counts add up over the test: the second open closes the first socket, then constructing
    // closes the second, giving two.
    EXPECT_EQ(1u, Log("can", ORVELSIM_OP_CLOSE).size());
    ASSERT_EQ(0, OrvelCanConstruct(&mCan));
    EXPECT_EQ(-1, mCan.handle);
    EXPECT_EQ(2u, Log("can", ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(0, OrvelCanDestroy(&mCan));
    EXPECT_EQ(EIO, OrvelCanDestroy(&mCan));
}
} // namespace
