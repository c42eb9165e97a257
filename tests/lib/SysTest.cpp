// Deadline helpers on the monotonic clock, with the clock held by the simulator.
#include "SimTest.hpp"

#include "OrvelSys.h"

#include <cerrno>

using namespace orveltest;

namespace
{
// Checks both halves of a deadline's life at chosen instants: turning a timeout in milliseconds
// into an absolute time, and telling whether that time has passed. DeadlineAt freezes the clock
// before it asks for the deadline, so the results can be compared to the nanosecond. The expiry
// tests build their deadlines by hand, so a wrong calculation cannot hide a wrong comparison. The
// last test makes the clock read itself fail.
class SysTest : public SimTest
{
  protected:
    void SetUp() override { Start(pi4Scenario("")); }

    static timespec DeadlineAt(int64_t seconds, long nanoseconds, int32_t timeoutMs)
    {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the caller still gets a deadline and its own checks
        // run.
        EXPECT_EQ(0, OrvelSimClockFreeze(seconds, nanoseconds));
        timespec deadline{};
        EXPECT_EQ(0, OrvelSysRtcCalculateTimeout(timeoutMs, &deadline));
        return deadline;
    }
};

TEST_F(SysTest, CalculateTimeoutCarriesNanosecondsIntoSeconds)
{
    struct Case
    {
        int64_t seconds;
        long nanoseconds;
        int32_t timeoutMs;
        int64_t expectSeconds;
        long expectNanoseconds;
    };
    // 999999999 ns + 999 ms is 1998999999 ns, so one second is carried and 998999999 ns remain.
    // 12345 ms splits into 12 s and 345 ms.
    const Case cases[] = {
        {100, 0, 0, 100, 0},
        {100, 500000000, 250, 100, 750000000},
        {100, 999999999, 999, 101, 998999999}, // a clock near the second boundary
        {100, 1000000, 999, 101, 0},           // exactly a whole second: carried
        {100, 999999, 999, 100, 999999999},    // one nanosecond short: not carried
        {100, 0, 12345, 112, 345000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.seconds << "s " << c.nanoseconds << "ns + " << c.timeoutMs << "ms");
        timespec deadline = DeadlineAt(c.seconds, c.nanoseconds, c.timeoutMs);
        EXPECT_EQ(c.expectSeconds, deadline.tv_sec);
        EXPECT_EQ(c.expectNanoseconds, deadline.tv_nsec);
    }
}

TEST_F(SysTest, CheckTimeoutExpiresOnlyWhenTheClockIsStrictlyLater)
{
    const timespec deadline{50, 400000000};
    const struct
    {
        int64_t seconds;
        long nanoseconds;
        int expected;
    } cases[] = {
        {50, 400000000, 0}, // equal: not yet expired
        {50, 400000001, ETIME},
        {51, 0, ETIME},
        {50, 399999999, 0},
        {49, 900000000, 0}, // nanoseconds greater but seconds smaller
        {0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.seconds << "s " << c.nanoseconds << "ns");
        ASSERT_EQ(0, OrvelSimClockFreeze(c.seconds, c.nanoseconds));
        EXPECT_EQ(c.expected, OrvelSysRtcCheckTimeout(&deadline));
    }
}

TEST_F(SysTest, ADeadlineInThePastHasExpired)
{
    // The clock runs again from here, so only wide margins are tested: a deadline at zero, and one
    // 60 s ahead that a slow machine will not reach before the check.
    OrvelSimClockRelease();
    const timespec past{0, 0};
    EXPECT_EQ(ETIME, OrvelSysRtcCheckTimeout(&past));
    timespec deadline{};
    ASSERT_EQ(0, OrvelSysRtcCalculateTimeout(60000, &deadline));
    EXPECT_EQ(0, OrvelSysRtcCheckTimeout(&deadline));
}

TEST_F(SysTest, AClockThatCannotBeReadGivesItsErrno)
{
    Fault("clock", ORVELSIM_OP_CLOCK, ORVELSIM_FAULT_ERRNO, EINVAL, 2);
    // Starts at 7 so that the zeros expected below can only come from the failing call, not from
    // the initial value.
    timespec deadline{7, 7};
    EXPECT_EQ(EINVAL, OrvelSysRtcCalculateTimeout(100, &deadline));
    EXPECT_EQ(0, deadline.tv_sec) << "zeroed on failure";
    EXPECT_EQ(0, deadline.tv_nsec);
    const timespec later{1, 0};
    EXPECT_EQ(EINVAL, OrvelSysRtcCheckTimeout(&later));
}
} // namespace
