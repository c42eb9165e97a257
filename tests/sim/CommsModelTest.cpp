// The simulated serial ports and CAN buses against what the kernel and the hardware do,
// through plain system calls: SocketCAN's filter, loopback and binding rules, the echo
// node, the modem and RS-485 requests, and the peers of a port.
#include "CommsScenario.hpp"
#include "SimTestSupport.hpp"

#include <fcntl.h>
#include <functional>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <linux/serial.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
// The tests use the system calls a program would use and check results, errno and delivered data
// against the kernel's rules; a few also look at the simulator's own view of a port. SetUp()
// starts a shared scenario with CAN buses and serial ports, and a test that needs other peers
// calls Start() again with its own. Descriptors opened by a test go into mFds, which TearDown()
// closes before the base class finishes.
class CommsModelTest : public SimTest
{
  protected:
    void SetUp() override { Start(commsScenario()); }
    void TearDown() override
    {
        for (int fd : mFds)
        {
            close(fd);
        }
        SimTest::TearDown();
    }

    // A raw socket bound to interface index `index` (0: all), closed at the test's end.
    int RawSocket(int index)
    {
        const int fd = OpenRawCanSocket(index);
        mFds.push_back(fd);
        return fd;
    }

    // The frames waiting on a socket, each as its can_id.
    static std::vector<canid_t> Received(int fd)
    {
        // Reads until no whole frame is left, so the socket is empty afterwards and the next call
        // sees only newer frames. The identifiers keep their flag bits, which tells extended,
        // remote and error frames apart.
        std::vector<canid_t> ids;
        can_frame frame;
        while (read(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame))
        {
            ids.push_back(frame.can_id);
        }
        return ids;
    }

    std::vector<int> mFds;
};

// can0 and can1 share a bus. can2 is on another one, where an echo node answers.
constexpr int kCan0 = 1, kCan1 = 2, kCan2 = 3; // canN is index N + 1

TEST_F(CommsModelTest, FiltersFollowSocketCan)
{
    // A filter passes a frame when both identifiers agree in the bits of the mask. With 0x120 and
    // 0x7F0, 0x124 is cut to 0x120 and passes. The flags for extended and remote frames count only
    // if the mask contains them, so such a filter also lets 0x80000123 and 0x40000123 through.
    struct Case
    {
        const char* what;
        std::vector<can_filter> filters;
        std::vector<canid_t> delivered; // of the frames sent below
    } cases[] = {
        {"default: everything but error frames", {{0, 0}}, {0x123, 0x124, 0x80000123, 0x40000123}},
        {"id and mask", {{0x120, 0x7F0}}, {0x123, 0x124, 0x80000123, 0x40000123}},
        {"standard only", {{0x123, CAN_SFF_MASK | CAN_EFF_FLAG}}, {0x123, 0x40000123}},
        {"no remote frames", {{0x123, CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG}}, {0x123}},
        {"extended only", {{0x80000123, CAN_EFF_MASK | CAN_EFF_FLAG}}, {0x80000123}},
        {"inverted", {{0x123 | CAN_INV_FILTER, CAN_SFF_MASK}}, {0x124}},
        {"error classes", {{0, CAN_ERR_FLAG | CAN_ERR_BUSOFF}}, {0x20000040}},
        {"no filter at all", {}, {}},
        {"two filters, one delivery",
         {{0x123, 0x7FF}, {0x120, 0x7F0}},
         {0x123, 0x124, 0x80000123, 0x40000123}},
    };
    for (const Case& c : cases)
    {
        // A new socket for each case, so that no filter and no waiting frame carries over from the
        // one before.
        const int receiver = RawSocket(kCan1);
        // An empty list has a length of 0, which takes away even the default filter: the socket
        // then receives nothing.
        ASSERT_EQ(0, setsockopt(receiver, SOL_CAN_RAW, CAN_RAW_FILTER, c.filters.data(),
                                static_cast<socklen_t>(c.filters.size() * sizeof(can_filter))));
        // Standard 0x123 and 0x124, then 0x123 as an extended and as a remote frame, and last a
        // bus-off error frame.
        for (canid_t id : {0x123u, 0x124u, 0x80000123u, 0x40000123u, 0x20000040u})
        {
            injectFrame("can1", makeFrame(id, {}));
        }
        // The order counts as well as the content. In the last case 0x123 matches both filters and
        // must still appear once.
        EXPECT_EQ(c.delivered, Received(receiver)) << c.what;
    }
}

TEST_F(CommsModelTest, ErrorFramesReachOnlyTheErrorMask)
{
    const int receiver = RawSocket(kCan1);
    // The error filter takes bare class bits, whereas the mask of a frame filter needs
    // CAN_ERR_FLAG beside them.
    const can_err_mask_t mask = CAN_ERR_BUSOFF;
    ASSERT_EQ(0, setsockopt(receiver, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &mask, sizeof mask));
    injectFrame("can1", makeFrame(CAN_ERR_FLAG | CAN_ERR_BUSOFF, {}));
    // A controller error is a class the socket did not ask for, so only the first frame may
    // arrive.
    injectFrame("can1", makeFrame(CAN_ERR_FLAG | CAN_ERR_CRTL, {}));
    EXPECT_EQ((std::vector<canid_t>{CAN_ERR_FLAG | CAN_ERR_BUSOFF}), Received(receiver));
}

TEST_F(CommsModelTest, LoopbackOwnMessagesAndTheBusDecideWhoHearsAFrame)
{
    const int sender = RawSocket(kCan0);
    const int sameInterface = RawSocket(kCan0);
    const int otherInterface = RawSocket(kCan1);
    const int everyInterface = RawSocket(0);
    const int otherBus = RawSocket(kCan2);
    const can_frame frame = makeFrame(0x10, {1, 2});
    ASSERT_EQ(static_cast<ssize_t>(sizeof frame), write(sender, &frame, sizeof frame));
    // By default a socket does not hear its own frames, though other sockets on the same interface
    // do.
    EXPECT_TRUE(Received(sender).empty());
    EXPECT_EQ(1u, Received(sameInterface).size());
    EXPECT_EQ(1u, Received(otherInterface).size());
    EXPECT_EQ(2u, Received(everyInterface).size()); // sent on can0 and heard on can1
    EXPECT_TRUE(Received(otherBus).empty());

    const int on = 1;
    // All five sockets were emptied above, so the counts below belong to the second write alone.
    ASSERT_EQ(0, setsockopt(sender, SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &on, sizeof on));
    ASSERT_EQ(static_cast<ssize_t>(sizeof frame), write(sender, &frame, sizeof frame));
    // The option adds the sender as a receiver; the others still get one copy.
    EXPECT_EQ(1u, Received(sender).size());
    EXPECT_EQ(1u, Received(sameInterface).size());
}

TEST_F(CommsModelTest, TheEchoNodeAnswersWithTheNextIdentifier)
{
    const int fd = RawSocket(kCan2);
    // The answer is the identifier plus one, wrapped within its own width: 0x7FF becomes 0x000,
    // and the highest extended identifier becomes 0 with its flag kept.
    for (canid_t id : {0x200u, 0x7FFu, CAN_EFF_FLAG | 0x1FFFFFFFu})
    {
        const can_frame frame = makeFrame(id, {9, 8});
        ASSERT_EQ(static_cast<ssize_t>(sizeof frame), write(fd, &frame, sizeof frame));
    }
    // The socket does not hear what it wrote, so these three are the node's answers.
    EXPECT_EQ((std::vector<canid_t>{0x201, 0x000, CAN_EFF_FLAG}), Received(fd));
    // The log holds both directions; only the received entries are gathered, which gives the whole
    // frames and not just their identifiers.
    const std::vector<Bytes> delivered = [] {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers("can2"))
        {
            if (t.read)
            {
                frames.push_back(t.in);
            }
        }
        return frames;
    }();
    ASSERT_EQ(3u, delivered.size());
    // The node changes the identifier and sends the data back as it came.
    EXPECT_EQ(frameBytes(makeFrame(0x201, {9, 8})), delivered[0]);
}

TEST_F(CommsModelTest, SocketCallsTheKernelWouldRefuse)
{
    // The simulation offers raw sockets only; the broadcast manager is refused.
    EXPECT_EQ(-1, socket(PF_CAN, SOCK_DGRAM, CAN_BCM));
    EXPECT_EQ(EPROTONOSUPPORT, errno);

    const int fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    mFds.push_back(fd);
    const can_frame frame = makeFrame(0x1, {});
    EXPECT_EQ(-1, write(fd, &frame, sizeof frame)); // not bound to an interface
    EXPECT_EQ(ENXIO, errno);

    ifreq request{};
    std::strcpy(request.ifr_name, "can9");
    EXPECT_EQ(-1, ioctl(fd, SIOCGIFINDEX, &request));
    EXPECT_EQ(ENODEV, errno);
    // The same request succeeds once the name exists, so the refusal above was due to the name.
    std::strcpy(request.ifr_name, "can2");
    ASSERT_EQ(0, ioctl(fd, SIOCGIFINDEX, &request));
    EXPECT_EQ(kCan2, request.ifr_ifindex);

    const int bound = RawSocket(kCan0);
    // 72 bytes is the size of a CAN FD frame, against 16 for a classic one.
    uint8_t fdFrame[72] = {};
    EXPECT_EQ(-1, write(bound, fdFrame, sizeof fdFrame)); // classic controllers only
    EXPECT_EQ(EINVAL, errno);
    can_frame tooLong = makeFrame(0x1, {});
    // The size written is right here, so it is the length byte, one above the limit of 8, that is
    // refused.
    tooLong.len = 9;
    EXPECT_EQ(-1, write(bound, &tooLong, sizeof tooLong));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(CommsModelTest, PointersTheKernelRefusesAreRefusedAsItRefusesThem)
{
    // A PROT_NONE page has an address but faults on any access, and a PROT_READ page faults on
    // writing only. The first tests what the kernel reads from the program, the second what it
    // writes back.
    const ProtectedPage unmapped(PROT_NONE);
    const ProtectedPage readOnly(PROT_READ);
    const int sender = RawSocket(kCan0);
    const int listener = RawSocket(kCan1);
    const int tty = open("/dev/ttySC0", O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    mFds.push_back(tty);
    const can_frame frame = makeFrame(0x1, {});
    const sockaddr_can can0{AF_CAN, kCan0, {}};
    // The bind case has a socket of its own, because `sender` is already bound.
    const int unbound = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    mFds.push_back(unbound);
    int value = 1;
    // Room for eight filters of 8 bytes, so the call cannot fail for want of space.
    socklen_t filterRoom = 64;
    // Without a header it builds a good one around `base`, so only the data can be bad. With a
    // header it passes that on and `base` plays no part.
    const auto sendPieces = [&](const void* base, const msghdr* header) {
        iovec piece{const_cast<void*>(base), sizeof frame};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        return sendmsg(sender, header != nullptr ? header : &message, 0);
    };
    struct Case
    {
        const char* what;
        std::function<long()> call;
    };
    // The calls are stored here and run in the loop below. They capture by reference, so the
    // pages, sockets and variables above must outlive the loop.
    const Case cases[] = {
        {"a frame where the program has no memory",
         [&] {
             return write(sender, unmapped.as(), sizeof frame);
         }},
        {"a frame gathered from a piece the program has not",
         [&] {
             return sendPieces(unmapped.as(), nullptr);
         }},
        {"a message header the program has not",
         [&] {
             return sendPieces(&frame, unmapped.as<msghdr>());
         }},
        {"an address the program has not",
         [&] {
             return sendto(sender, &frame, sizeof frame, 0, unmapped.as<sockaddr>(), sizeof can0);
         }},
        {"a bind to an address the program has not",
         [&] {
             return bind(unbound, unmapped.as<sockaddr>(), sizeof can0);
         }},
        {"filters the program has not",
         [&] {
             return setsockopt(sender, SOL_CAN_RAW, CAN_RAW_FILTER, unmapped.as(), 8);
         }},
        {"an option value the program has not",
         [&] {
             return setsockopt(sender, SOL_CAN_RAW, CAN_RAW_LOOPBACK, unmapped.as(), 4);
         }},
        {"filters into memory the program cannot write",
         [&] {
             return getsockopt(sender, SOL_CAN_RAW, CAN_RAW_FILTER, readOnly.as(), &filterRoom);
         }},
        {"an option's length into memory the program cannot write",
         [&] {
             return getsockopt(sender, SOL_CAN_RAW, CAN_RAW_LOOPBACK, &value,
                               readOnly.as<socklen_t>());
         }},
        {"an interface request the program has not",
         [&] {
             return ioctl(sender, SIOCGIFINDEX, unmapped.as());
         }},
        {"modem lines into memory the program cannot write",
         [&] {
             return ioctl(tty, TIOCMGET, readOnly.as());
         }},
        {"modem lines the program has not",
         [&] {
             return ioctl(tty, TIOCMSET, unmapped.as());
         }},
        {"RS-485 settings the program has not",
         [&] {
             return ioctl(tty, TIOCSRS485, unmapped.as());
         }},
        {"RS-485 settings into memory the program cannot write",
         [&] {
             return ioctl(tty, TIOCGRS485, readOnly.as());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // EFAULT must come back as an error. An implementation that simply used the pointer would
        // end the whole test program with a signal.
        EXPECT_EQ(EFAULT, ErrnoOf(c.call()));
    }
    // The listener is on can1, which shares the sender's bus, so any frame let through would reach
    // it.
    EXPECT_TRUE(Received(listener).empty()) << "no frame went out";
    ASSERT_EQ(static_cast<ssize_t>(sizeof frame), write(sender, &frame, sizeof frame));
    EXPECT_EQ(1u, Received(listener).size()) << "the program goes on";
}

TEST_F(CommsModelTest, ModemLinesAndRs485AreKeptPerPort)
{
    const int fd = open("/dev/ttySC0", O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    mFds.push_back(fd);
    int lines = 0;
    ASSERT_EQ(0, ioctl(fd, TIOCMGET, &lines));
    EXPECT_EQ(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR, lines); // raised on open
    // The modem requests take a pointer to the bits. TIOCMBIC clears those given and TIOCMBIS sets
    // them; the other lines stay, which is why RTS is checked along with DTR.
    int dtr = TIOCM_DTR;
    ASSERT_EQ(0, ioctl(fd, TIOCMBIC, &dtr));
    // The mask leaves out the input lines, which these two requests do not change.
    EXPECT_EQ(TIOCM_RTS, serialLine(0).modemLines & (TIOCM_DTR | TIOCM_RTS));
    ASSERT_EQ(0, ioctl(fd, TIOCMBIS, &dtr));
    EXPECT_EQ(TIOCM_DTR | TIOCM_RTS, serialLine(0).modemLines & (TIOCM_DTR | TIOCM_RTS));

    serial_rs485 rs485{};
    rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.delay_rts_before_send = 3;
    rs485.delay_rts_after_send = 7;
    ASSERT_EQ(0, ioctl(fd, TIOCSRS485, &rs485));
    serial_rs485 readBack{};
    // The settings are checked twice: through the ioctl, as a program would read them, and in the
    // simulator's record of the line.
    ASSERT_EQ(0, ioctl(fd, TIOCGRS485, &readBack));
    EXPECT_EQ(rs485.flags, readBack.flags);
    const OrvelSimSerialLine line = serialLine(0);
    EXPECT_EQ(3u, line.rs485DelayBefore);
    EXPECT_EQ(7u, line.rs485DelayAfter);
}

TEST_F(CommsModelTest, APortCarriesWithAThreadOfItsOwnOnlyOnceOpened)
{
    // Replaces the scenario from SetUp() with a single port, so the count below is not raised by
    // others.
    Start(pi4Scenario("", R"("serial": [{"port": 2, "peer": "echo"}])"));
    EXPECT_EQ(1, ThreadCount()) << "an idle program keeps a single thread";
    uint8_t byte = 0x55;
    // The port is not open yet. Injecting works all the same, so arriving bytes do not depend on
    // the thread that opening starts.
    ASSERT_EQ(0, OrvelSimSerialInject(2, &byte, 1)) << "bytes arrive without it";
    const int fd = open("/dev/ttySC2", O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    mFds.push_back(fd);
    // The thread of the test and one for the opened port.
    EXPECT_EQ(2, ThreadCount()) << "the line that carries what the program sends";
}

TEST_F(CommsModelTest, APortsPeerDecidesWhereItsBytesGo)
{
    Start(pi4Scenario("", R"("serial": [{"port": 1, "peer": "loop", "to": 2},
        {"port": 2, "peer": "echo"}, {"port": 3, "peer": "none"}])"));
    const int one = open("/dev/ttySC1", O_RDWR | O_NOCTTY);
    const int two = open("/dev/ttySC2", O_RDWR | O_NOCTTY);
    mFds.insert(mFds.end(), {one, two});
    for (int fd : {one, two})
    {
        termios raw{};
        ASSERT_EQ(0, tcgetattr(fd, &raw));
        // Raw mode turns off line editing and local echo. Otherwise "abc" would wait for a
        // newline, and bytes reaching a port could be sent back by the terminal itself.
        cfmakeraw(&raw);
        ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &raw));
    }
    ASSERT_EQ(3, write(one, "abc", 3));
    char in[8] = {};
    // Another thread carries the bytes, so the test polls until all three have arrived; reading
    // straight away could return fewer.
    ASSERT_TRUE(eventually([&] {
        // Set to 0 before each request, so that a failed ioctl counts as nothing received.
        int n = 0;
        ioctl(two, FIONREAD, &n);
        return n == 3;
    }));
    ASSERT_EQ(3, read(two, in, sizeof in)); // the loop brought them to port 2
    // Port 2 was emptied by the read above, so the two bytes counted next can only be its own
    // echo.
    ASSERT_EQ(2, write(two, "xy", 2));
    ASSERT_TRUE(eventually([&] {
        int n = 0;
        ioctl(two, FIONREAD, &n);
        return n == 2;
    }));
    EXPECT_EQ(2, read(two, in, sizeof in)); // port 2 echoes
    EXPECT_EQ("xy", std::string(in, 2));

    uint8_t byte = 1;
    // Port 3 exists but has no peer, and is told apart from port 4, which has no device at all.
    EXPECT_EQ(ENOTCONN, OrvelSimSerialInject(3, &byte, 1)); // nothing on the line
    EXPECT_EQ(-1, open("/dev/ttySC4", O_RDWR));             // not in the scenario
    EXPECT_EQ(ENOENT, errno);
}
} // namespace
