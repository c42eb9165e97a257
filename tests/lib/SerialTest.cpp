// The serial UART module against the simulated ports: the line it sets up, the modem and
// RS-485 requests it makes, its transfers and time-outs, and its failures.
#include "CommsScenario.hpp"
#include "OrvelSerial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>

using namespace orveltest;

namespace
{
// Each test starts with a freshly started scenario and a record that is constructed but not open,
// so it opens the port itself with the settings it examines. Results are read from three places:
// the record, the simulated line and the log of system calls.
class SerialTest : public SimTest
{
  protected:
    void SetUp() override
    {
        Start(commsScenario());
        // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_EQ(0, OrvelSerialUartConstruct(&mUart));
    }
    void TearDown() override
    {
        // The record goes before the base class tears down, so an open port is closed first. The
        // result is ignored because a test may have destroyed the record already, which makes this
        // call return EIO.
        OrvelSerialUartDestroy(&mUart);
        SimTest::TearDown();
    }

    // Filters the logged ioctls of /dev/ttySC0 by request code and keeps their order. Other ports
    // are not searched, and entries from before the last OrvelSimLogClear are gone, so a test that
    // opens twice has to clear in between.
    static std::vector<Logged> Requests(unsigned long request)
    {
        std::vector<Logged> found;
        for (const Logged& entry : Log("/dev/ttySC0", ORVELSIM_OP_IOCTL))
        {
            if (entry.request == request)
            {
                found.push_back(entry);
            }
        }
        return found;
    }

    // Zero-filled because constructing a record that already counts as constructed closes its
    // port; leftover memory could be taken for such a record.
    OrvelSerialUartCtrl_t mUart{};
};

TEST_F(SerialTest, OpenSetsUpARaw8N1LineWithTheTimeoutAndDtr)
{
    // The timeout argument is in tenths of a second, the unit of VTIME: 20 means 2 s.
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 115200, 20, 0));
    EXPECT_EQ(0, mUart.channel);
    EXPECT_GE(mUart.handle, 0);

    const std::vector<Logged> opens = Log("/dev/ttySC0", ORVELSIM_OP_OPEN);
    ASSERT_EQ(1u, opens.size());
    EXPECT_EQ(static_cast<uint64_t>(O_RDWR | O_NOCTTY | O_NONBLOCK), opens[0].argument);
    // With O_NONBLOCK left set, a read would return at once and the VTIME timeout would have no
    // effect.
    EXPECT_EQ(0, fcntl(mUart.handle, F_GETFL) & O_NONBLOCK); // back to blocking reads

    const OrvelSimSerialLine line = serialLine(0);
    EXPECT_EQ(115200u, line.baud);
    // The mask also names bits that must be off: CSTOPB clear means one stop bit, PARENB clear no
    // parity, CRTSCTS clear no hardware flow control. It leaves out the rest of cflag, where Linux
    // also keeps the baud rate.
    EXPECT_EQ(static_cast<uint32_t>(CS8 | CREAD | CLOCAL),
              line.cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS | CREAD | CLOCAL));
    EXPECT_EQ(0u, line.lflag & (ICANON | ECHO | ECHOE | ISIG));
    EXPECT_EQ(0u, line.oflag & OPOST);
    // VMIN 0 with a nonzero VTIME lets a read return with the first bytes that arrive, or with 0
    // once the time has run out.
    EXPECT_EQ(0, line.vmin);
    EXPECT_EQ(20, line.vtime);
    EXPECT_TRUE(line.modemLines & TIOCM_DTR);

    // The modem lines are read, and written back with DTR set; no RS-485 request.
    ASSERT_EQ(1u, Requests(TIOCMGET).size());
    const std::vector<Logged> sets = Requests(TIOCMSET);
    ASSERT_EQ(1u, sets.size());
    EXPECT_TRUE(sets[0].argument & TIOCM_DTR);
    EXPECT_TRUE(Requests(TIOCSRS485).empty());
    EXPECT_EQ(0u, line.rs485Flags);
}

TEST_F(SerialTest, Rs485IsEnabledOnlyByAFlagOfExactlyOne)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 1));
    const std::vector<Logged> requests = Requests(TIOCSRS485);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(static_cast<uint64_t>(SER_RS485_ENABLED), requests[0].argument);
    const OrvelSimSerialLine line = serialLine(0);
    EXPECT_EQ(static_cast<uint32_t>(SER_RS485_ENABLED), line.rs485Flags);
    EXPECT_EQ(0u, line.rs485DelayBefore);
    EXPECT_EQ(0u, line.rs485DelayAfter);

    // Without this the request of the first open would still be in the log and the check below
    // would fail. A flag of 2 is no error: the open succeeds and just makes no RS-485 request.
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 2));
    EXPECT_TRUE(Requests(TIOCSRS485).empty());
}

// A bad channel or baud rate on a constructed record gives EINVAL; a null or unconstructed record
// gives EIO even though its other arguments are valid.
TEST_F(SerialTest, BadArgumentsAndRecordsAreRefusedWithoutTouchingTheSystem)
{
    OrvelSerialUartCtrl_t unconstructed{};
    struct Case
    {
        OrvelSerialUartCtrl_t* pCtrl;
        uint_t channel;
        uint_t baudRate;
        int_t expected;
    } cases[] = {
        {&mUart, 16, 9600, EINVAL},     {&mUart, 0, 14400, EINVAL}, {&mUart, 0, 0, EINVAL},
        {&unconstructed, 0, 9600, EIO}, {nullptr, 0, 9600, EIO},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, OrvelSerialUartOpen(c.pCtrl, c.channel, c.baudRate, 0, 0))
            << c.channel << " " << c.baudRate;
    }
    // Covers all five cases at once. As nothing clears the log earlier in the test, constructing
    // the record in SetUp must not have logged anything either.
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_EQ(-1, mUart.handle);
}

TEST_F(SerialTest, BytesCrossTheLineInBothDirections)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 57600, 10, 0));
    // The zero byte would cut short a transfer that treated the data as a C string, which is also
    // why the expected string is built with an explicit length of 6.
    uint8_t out[] = {'p', 'i', 'n', 'g', 0x00, 0xFF};
    EXPECT_EQ(6, OrvelSerialUartWrite(&mUart, out, sizeof out));
    EXPECT_EQ(std::string("ping\0\xFF", 6), takeSerial(0, 6));
    const std::vector<Logged> sent = Transfers("/dev/ttySC0");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(57600u, sent[0].speedHz); // the rate the line ran at

    injectSerial(0, "pong");
    // Waits for all four bytes, since with VMIN 0 a read takes what has arrived and could return
    // fewer than 4.
    ASSERT_TRUE(eventually([&] { return OrvelSerialUartRxAvailable(&mUart) == 4; }));
    uint8_t in[10] = {};
    EXPECT_EQ(4, OrvelSerialUartRead(&mUart, in, sizeof in));
    EXPECT_EQ("pong", std::string(reinterpret_cast<char*>(in), 4));
    EXPECT_EQ(0, OrvelSerialUartRxAvailable(&mUart));
}

TEST_F(SerialTest, AReadOnAnIdleLineWaitsForTheTimeout)
{
    using Clock = std::chrono::steady_clock;
    uint8_t in[4];
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    // No minimum count and no time: the terminal's read returns what is there at once.
    EXPECT_EQ(0, serialLine(0).vmin);
    EXPECT_EQ(0, serialLine(0).vtime);
    EXPECT_EQ(0, OrvelSerialUartRead(&mUart, in, sizeof in));

    // Opening the record again replaces the earlier timeout of 0 with 3 tenths.
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 3, 0)); // 0.3 s
    const auto started = Clock::now();
    EXPECT_EQ(0, OrvelSerialUartRead(&mUart, in, sizeof in));
    // The bound is 250 ms rather than 300 to leave some tolerance in the timing; there is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(250));
}

TEST_F(SerialTest, FlushDiscardsWhatWasReceived)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    injectSerial(0, "stale");
    // The bytes must have arrived before the flush; any that came later would survive it.
    ASSERT_TRUE(eventually([&] { return OrvelSerialUartRxAvailable(&mUart) == 5; }));
    EXPECT_EQ(0, OrvelSerialUartFlush(&mUart));
    EXPECT_EQ(0, OrvelSerialUartRxAvailable(&mUart));
}

// The record is constructed but not open. Calls that return a byte count report errors as negative
// values, while flush and close return a positive errno. Closing with nothing open succeeds.
TEST_F(SerialTest, AClosedRecordMovesNothing)
{
    uint8_t data[2] = {};
    EXPECT_EQ(-EINVAL, OrvelSerialUartRead(&mUart, data, 2));
    EXPECT_EQ(-EINVAL, OrvelSerialUartWrite(&mUart, data, 2));
    EXPECT_EQ(-EINVAL, OrvelSerialUartRxAvailable(&mUart));
    EXPECT_EQ(EBADF, OrvelSerialUartFlush(&mUart));
    EXPECT_EQ(EIO, OrvelSerialUartFlush(nullptr));
    EXPECT_EQ(0, OrvelSerialUartClose(&mUart));
    EXPECT_EQ(-EINVAL, OrvelSerialUartRead(nullptr, data, 2));
}

TEST_F(SerialTest, OpeningAnOpenRecordOrConstructingItClosesThePortFirst)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 2, 9600, 0, 0));
    EXPECT_EQ(2, mUart.channel);
    EXPECT_EQ(1u, Log("/dev/ttySC0", ORVELSIM_OP_CLOSE).size());

    // Constructing an already constructed record closes its port instead of dropping the
    // descriptor.
    ASSERT_EQ(0, OrvelSerialUartConstruct(&mUart));
    EXPECT_EQ(-1, mUart.handle);
    EXPECT_EQ(1u, Log("/dev/ttySC2", ORVELSIM_OP_CLOSE).size());
}

TEST_F(SerialTest, AFailingStepOfOpenClosesThePortAndGivesItsErrno)
{
    struct Case
    {
        const char* what;
        int op;
        unsigned long request;
        bool_t rs485ModeFlg;
    } cases[] = {{"open", ORVELSIM_OP_OPEN, 0, 0},
                 {"modem lines", ORVELSIM_OP_IOCTL, TIOCMSET, 0},
                 {"RS-485", ORVELSIM_OP_IOCTL, TIOCSRS485, 1}};
    for (const Case& c : cases)
    {
        OrvelSimLogClear();
        Fault("/dev/ttySC0", c.op, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, c.request);
        EXPECT_EQ(EIO, OrvelSerialUartOpen(&mUart, 0, 9600, 0, c.rs485ModeFlg)) << c.what;
        EXPECT_EQ(-1, mUart.handle) << c.what;
        // A failed open leaves no descriptor to close; the later steps fail with one open, which
        // must be closed exactly once. The log is cleared per case so that this count stands for
        // one attempt.
        EXPECT_EQ(c.op == ORVELSIM_OP_OPEN ? 0u : 1u, Log("/dev/ttySC0", ORVELSIM_OP_CLOSE).size())
            << c.what;
    }
    // Channel 5 passes the range check, unlike 16, so the error comes from the system's open.
    EXPECT_EQ(ENOENT, OrvelSerialUartOpen(&mUart, 5, 9600, 0, 0)); // no such port
}

TEST_F(SerialTest, FailedTransfersGiveTheNegatedErrno)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    uint8_t data[3] = {1, 2, 3};
    // Both faults are armed beforehand; they apply to different operations, so the write does not
    // use up the one meant for the read.
    Fault("/dev/ttySC0", ORVELSIM_OP_SEND, ORVELSIM_FAULT_ERRNO, EIO);
    Fault("/dev/ttySC0", ORVELSIM_OP_RECEIVE, ORVELSIM_FAULT_ERRNO, EINTR);
    EXPECT_EQ(-EIO, OrvelSerialUartWrite(&mUart, data, 3));
    EXPECT_EQ(-EINTR, OrvelSerialUartRead(&mUart, data, 3));
    // Catches a write that reports the error after its bytes have already gone out.
    EXPECT_EQ("", takeSerial(0, 1, 50)); // nothing went out
}

TEST_F(SerialTest, DestroyClosesTheRecordAndUnconstructsIt)
{
    ASSERT_EQ(0, OrvelSerialUartOpen(&mUart, 0, 9600, 0, 0));
    EXPECT_EQ(0, OrvelSerialUartDestroy(&mUart));
    EXPECT_EQ(0u, mUart.constructedFlg);
    EXPECT_EQ(-1, mUart.handle);
    // The cleared constructedFlg turns the record away from here on, so a second destroy or a
    // close gives EIO instead of acting on a stale descriptor.
    EXPECT_EQ(EIO, OrvelSerialUartDestroy(&mUart));
    EXPECT_EQ(EIO, OrvelSerialUartClose(&mUart));
}
} // namespace
