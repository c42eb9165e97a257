// /proc/cpuinfo, the monotonic clock, and what the simulator leaves alone: ordinary files,
// and everything while no simulation runs.
#include "SimTest.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
    {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

class PlatformTest : public SimTest
{
};

TEST_F(PlatformTest, CpuinfoCarriesTheScenariosRevision)
{
    Start(R"({"pi": {"revision": "a02082"}})");
    int fd = open("/proc/cpuinfo", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string text = ReadAll(fd);
    close(fd);
    EXPECT_NE(std::string::npos, text.find("\nRevision\t: a02082\n")) << text;

    FILE* stream = fopen("/proc/cpuinfo", "r");
    ASSERT_NE(nullptr, stream);
    char line[128];
    bool found = false;
    while (fgets(line, sizeof line, stream) != nullptr)
    {
        found = found || std::strncmp(line, "Revision", 8) == 0;
    }
    fclose(stream);
    EXPECT_TRUE(found);
}

TEST_F(PlatformTest, CpuinfoCanBeReplacedOrMissing)
{
    Start(R"({"pi": {"cpuinfo": "Hardware : BCM2835\nRevision 000e\n"}})");
    FILE* stream = fopen("/proc/cpuinfo", "r");
    ASSERT_NE(nullptr, stream);
    char line[128] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof line, stream));
    EXPECT_STREQ("Hardware : BCM2835\n", line);
    fclose(stream);

    Start(R"({"pi": {"cpuinfo": null}})");
    EXPECT_EQ(nullptr, fopen("/proc/cpuinfo", "r"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, open("/proc/cpuinfo", O_RDONLY));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(PlatformTest, OrdinaryFilesPassThrough)
{
    Start(pi4Scenario(boardJson("PROBE8", 0x21)));
    char path[] = "/tmp/orvelsim-passthrough-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(5, write(fd, "hello", 5));
    ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
    EXPECT_EQ("hello", ReadAll(fd));
    close(fd);
    FILE* stream = fopen(path, "r");
    ASSERT_NE(nullptr, stream);
    fclose(stream);
    unlink(path);
    EXPECT_EQ(0u, OrvelSimLogCount()) << "nothing of it is the simulator's business";
}

TEST_F(PlatformTest, DeviceNodesAreNotStdioStreams)
{
    Start(pi4Scenario(boardJson("PROBE8", 0x21)));
    EXPECT_EQ(nullptr, fopen("/dev/i2c-1", "r+"));
    EXPECT_EQ(EOPNOTSUPP, errno);
}

TEST_F(PlatformTest, InertWithoutASimulation)
{
    EXPECT_EQ(0, OrvelSimIsActive());
    EXPECT_EQ(1, OrvelSimIsInterposing());
    // The real system answers: this machine has no I2C adapter.
    EXPECT_EQ(-1, open("/dev/i2c-1", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    timespec now{};
    EXPECT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(PlatformTest, TheMonotonicClockCanBeFrozenOrFail)
{
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelSimClockFreeze(1234, 999999000));
    timespec now{};
    ASSERT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_EQ(1234, now.tv_sec);
    EXPECT_EQ(999999000, now.tv_nsec);
    timespec wall{};
    ASSERT_EQ(0, clock_gettime(CLOCK_REALTIME, &wall));
    EXPECT_GT(wall.tv_sec, 1700000000) << "only the monotonic clock is held";
    Fault("/proc/cpuinfo", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    Fault("clock", ORVELSIM_OP_CLOCK, ORVELSIM_FAULT_ERRNO, EINVAL);
    EXPECT_EQ(-1, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, open("/proc/cpuinfo", O_RDONLY)) << "a clock fault leaves the others armed";
    EXPECT_EQ(EACCES, errno);
    OrvelSimClockRelease();
    ASSERT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_NE(1234, now.tv_sec);
}

TEST_F(PlatformTest, ABrokenScenarioIsRefusedWithItsReason)
{
    EXPECT_EQ(EINVAL, OrvelSimStart(R"({"boards": [{"type": "NO-SUCH-BOARD", "address": 32}]})"));
    EXPECT_NE(nullptr, std::strstr(OrvelSimLastError(), "type"));
    EXPECT_EQ(0, OrvelSimIsActive());
    EXPECT_EQ(EINVAL, OrvelSimStart(R"({"boards": [{"type": "PROBE4", "address": 200}]})"));
    EXPECT_EQ(EINVAL, OrvelSimStart("/no/such/scenario.json"));
    EXPECT_EQ(EINVAL, OrvelSimStart("{not json"));
}
} // namespace
