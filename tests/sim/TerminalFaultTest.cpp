// Refusals of a serial port's terminal requests, those a program makes with ioctl() and
// those the C library makes inside tcgetattr(), tcsetattr() and tcflush(), and what the
// serial module makes of them.
#include "CommsScenario.hpp"
#include "SimTestSupport.hpp"

#include "OrvelSerial.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

using namespace orveltest;

namespace
{
const char* const kPort = "/dev/ttySC0";

// Gives a test two separate ways to the same simulated port: mFd, on which the test calls the C
// library itself, and mUart, through which it calls the serial module.
class TerminalFaultTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(commsScenario());
        ASSERT_EQ(0, OrvelSerialUartConstruct(&mUart));
    }
    void TearDown() override
    {
        // Tests that work through mUart never call OpenPort(), so mFd is still -1 for them and
        // there is nothing to close.
        if (mFd >= 0)
        {
            close(mFd);
        }
        OrvelSerialUartDestroy(&mUart);
        SimTest::TearDown();
    }

    void OpenPort()
    {
        // O_NOCTTY keeps the port from becoming the controlling terminal of the test process.
        mFd = open(kPort, O_RDWR | O_NOCTTY);
        ASSERT_GE(mFd, 0);
        OrvelSimLogClear();
    }

    // Narrows the fault to one request number on kPort, so other ioctl() requests still pass. The
    // first `skip` matching requests succeed, then `times` of them fail with `error`.
    static void Refuse(unsigned long request, int error, int times = 1, int skip = 0)
    {
        Fault(kPort, ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, error, times, -1, -1, request, skip);
    }

    // The port's calls in the log, in order: (op, request, negated errno or 0).
    using Call = std::tuple<int, unsigned long, long>;
    static std::vector<Call> Calls()
    {
        std::vector<Call> calls;
        for (const Logged& entry : Log(kPort))
        {
            // Clamping at 0 lets a test expect success without knowing the exact result: 7 becomes
            // 0, while -EIO stays as it is.
            calls.emplace_back(entry.op, entry.request, std::min(entry.result, 0L));
        }
        return calls;
    }

    static int Waiting(int fd)
    {
        // Starting at -1 keeps a request that fails without storing a count from looking like an
        // empty queue.
        int count = -1;
        EXPECT_EQ(0, ioctl(fd, FIONREAD, &count));
        return count;
    }

    int mFd = -1;
    OrvelSerialUartCtrl_t mUart{};
};

TEST_F(TerminalFaultTest, EachTerminalRequestCanBeRefusedAsItsCallMakesIt)
{
    OpenPort();
    termios settings{};
    // The tcsetattr() cases write these settings back, so they have to be read before the first
    // fault is set.
    ASSERT_EQ(0, tcgetattr(mFd, &settings));
    int number = 0;
    struct Case
    {
        const char* what;
        unsigned long request;
        std::function<int()> call;
        uint64_t argument; // as the log shows it
    } cases[] = {
        {"tcgetattr", TCGETS, [&] { return tcgetattr(mFd, &settings); }, 0},
        {"tcsetattr now", TCSETS, [&] { return tcsetattr(mFd, TCSANOW, &settings); }, 0},
        {"tcsetattr drained", TCSETSW, [&] { return tcsetattr(mFd, TCSADRAIN, &settings); }, 0},
        {"tcsetattr flushed", TCSETSF, [&] { return tcsetattr(mFd, TCSAFLUSH, &settings); }, 0},
        {"tcflush", TCFLSH, [&] { return tcflush(mFd, TCIOFLUSH); }, TCIOFLUSH},
        {"FIONREAD", FIONREAD, [&] { return ioctl(mFd, FIONREAD, &number); }, 0},
        {"TIOCMGET", TIOCMGET, [&] { return ioctl(mFd, TIOCMGET, &number); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        Refuse(c.request, EIO);
        EXPECT_EQ(EIO, ErrnoOf(c.call()));
        // The log is copied before the call is repeated below, so it describes the refused attempt
        // alone.
        const std::vector<Logged> refused = Log(kPort, ORVELSIM_OP_IOCTL);
        ASSERT_EQ(1u, refused.size());
        EXPECT_EQ(c.request, refused[0].request);
        EXPECT_EQ(c.argument, refused[0].argument);
        EXPECT_EQ(-EIO, refused[0].result);
        EXPECT_EQ(0, c.call()) << "the fault is used up";
    }
}

TEST_F(TerminalFaultTest, AFaultRefusesTimesRequestsAfterSkip)
{
    OpenPort();
    termios settings{};
    // With skip 1 and times 2, the first tcgetattr() passes, the second and third get ENOTTY, and
    // the fourth passes again.
    Refuse(TCGETS, ENOTTY, 2, 1);
    Refuse(TCSETS, EIO); // another request: neither used up nor counted by the first
    std::vector<int> errors;
    for (int i = 0; i < 4; ++i)
    {
        errors.push_back(ErrnoOf(tcgetattr(mFd, &settings)));
    }
    EXPECT_EQ((std::vector<int>{0, ENOTTY, ENOTTY, 0}), errors);
    EXPECT_EQ(EIO, ErrnoOf(tcsetattr(mFd, TCSANOW, &settings)));
}

TEST_F(TerminalFaultTest, ARefusedRequestChangesNothing)
{
    OpenPort();
    termios settings{};
    ASSERT_EQ(0, tcgetattr(mFd, &settings));
    cfmakeraw(&settings); // counts every byte waiting, not whole lines
    cfsetospeed(&settings, B9600);
    ASSERT_EQ(0, tcsetattr(mFd, TCSANOW, &settings));
    // The new speed exists only in this local structure until tcsetattr() succeeds, so after the
    // refusal the line must still report 9600.
    cfsetospeed(&settings, B19200);
    Refuse(TCSETS, EINVAL);
    EXPECT_EQ(EINVAL, ErrnoOf(tcsetattr(mFd, TCSANOW, &settings)));
    EXPECT_EQ(9600u, serialLine(0).baud);

    injectSerial(0, "kept");
    // Waits for all four bytes of "kept", so that the count after the refused flush has a known
    // value to match.
    ASSERT_TRUE(eventually([&] { return Waiting(mFd) == 4; }));
    Refuse(TCFLSH, EIO);
    EXPECT_EQ(EIO, ErrnoOf(tcflush(mFd, TCIFLUSH)));
    EXPECT_EQ(4, Waiting(mFd)) << "nothing was flushed";
}

TEST_F(TerminalFaultTest, TerminalsOfTheHostPassThrough)
{
    // No device is named here, so the fault could also catch the host terminal's TCGETS if that
    // were taken for a simulated one.
    Fault(nullptr, ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EIO, -1, -1, -1, TCGETS);
    const int host = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(host, 0);
    termios settings{};
    EXPECT_EQ(0, tcgetattr(host, &settings)) << "not a simulated node";
    EXPECT_EQ(0, tcflush(host, TCIOFLUSH));
    close(host);
    OpenPort();
    // This refusal proves the fault was armed all along; without it, the host's successes above
    // would show nothing.
    EXPECT_EQ(EIO, ErrnoOf(tcgetattr(mFd, &settings))) << "the fault still waits";
}

// Both cases reuse mUart, so the second also shows that the object can be opened again after a
// failed open.
TEST_F(TerminalFaultTest, OpenGivesTheErrnoOfARefusedLineSetUpAndClosesThePort)
{
    struct Case
    {
        unsigned long request;
        int error;
    } cases[] = {{TCGETS, EIO}, {TCSETS, EINVAL}};
    for (const Case& c : cases)
    {
        OrvelSimLogClear();
        Refuse(c.request, c.error);
        EXPECT_EQ(c.error, OrvelSerialUartOpen(&mUart, 0, 9600, 5, 0));
        EXPECT_EQ(-1, mUart.handle);
        // The refused request is the sole ioctl expected between open and close in both cases, so
        // no successful attribute request is expected in the log.
        EXPECT_EQ((std::vector<Call>{Call{ORVELSIM_OP_OPEN, 0, 0},
                                     Call{ORVELSIM_OP_IOCTL, c.request, -c.error},
                                     Call{ORVELSIM_OP_CLOSE, 0, 0}}),
                  Calls());
    }
}

TEST_F(TerminalFaultTest, OpenGoesOnWithoutTheModemLinesItCouldNotRead)
{
    // With the lines unread, the module raises DTR alone: RTS, which the port raised when
    // it was opened, stays up.
    Refuse(TIOCMGET, EIO);
    // Unlike a refused TCGETS or TCSETS, a refused TIOCMGET does not fail the open.
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    const std::vector<Logged> requests = Log(kPort, ORVELSIM_OP_IOCTL);
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(static_cast<unsigned long>(TIOCMGET), requests[0].request);
    EXPECT_EQ(-EIO, requests[0].result);
    // TIOCMBIS raises the lines named in its argument and leaves the others alone, which is why
    // sending DTR by itself cannot drop RTS.
    EXPECT_EQ(static_cast<unsigned long>(TIOCMBIS), requests[1].request);
    EXPECT_EQ(static_cast<uint64_t>(TIOCM_DTR), requests[1].argument);
    EXPECT_EQ(TIOCM_DTR | TIOCM_RTS, serialLine(0).modemLines & (TIOCM_DTR | TIOCM_RTS));
}

TEST_F(TerminalFaultTest, TheCountAndTheFlushGiveTheRefusal)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    injectSerial(0, "abc");
    ASSERT_TRUE(eventually([&] { return OrvelSerialUartRxAvailable(&mUart) == 3; }));
    Refuse(FIONREAD, EIO);
    // The count comes back as the return value, so an error has to be negative to be told from a
    // number of bytes. The flush has no count to return and gives the errno as a positive number.
    EXPECT_EQ(-EIO, OrvelSerialUartRxAvailable(&mUart));
    Refuse(TCFLSH, EPERM);
    EXPECT_EQ(EPERM, OrvelSerialUartFlush(&mUart));
    EXPECT_EQ(3, OrvelSerialUartRxAvailable(&mUart)) << "the bytes are still there";
    // The EPERM fault was set for one request, so this second flush goes through and empties the
    // queue.
    EXPECT_EQ(0, OrvelSerialUartFlush(&mUart));
    EXPECT_EQ(0, OrvelSerialUartRxAvailable(&mUart));
}
} // namespace
