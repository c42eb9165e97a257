// /proc/cpuinfo, the monotonic clock, and what the simulator leaves alone: ordinary files,
// and everything while no simulation runs.
#include "SimTest.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The fortified forms of open() that _FORTIFY_SOURCE builds call.
extern "C" int __open_2(const char* path, int flags);
extern "C" int __open64_2(const char* path, int flags);
extern "C" int __openat_2(int dirfd, const char* path, int flags);
extern "C" int __openat64_2(int dirfd, const char* path, int flags);

using namespace orveltest;

namespace
{
// Reads from the descriptor's current offset until read() returns 0 or fails, so an error ends the
// text just as the end of the file does. The descriptor stays open for the caller to close.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
    {
        // Appends n bytes and not the whole buffer, because a short read leaves bytes of the
        // previous round behind it.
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
    // The newline before "Revision" ties the match to the start of a line, and the one after
    // a02082 shows that the value ends there.
    EXPECT_NE(std::string::npos, text.find("\nRevision\t: a02082\n")) << text;

    // The same file again through stdio, since fopen() is an entry point of its own and could miss
    // the simulator even when open() reaches it.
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
    // Inside the raw string the \n stays two characters, and the JSON parser turns it into a line
    // break. The file therefore has two lines, of which fgets() takes the first with its newline.
    Start(R"({"pi": {"cpuinfo": "Hardware : BCM2835\nRevision 000e\n"}})");
    FILE* stream = fopen("/proc/cpuinfo", "r");
    ASSERT_NE(nullptr, stream);
    char line[128] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof line, stream));
    EXPECT_STREQ("Hardware : BCM2835\n", line);
    fclose(stream);

    // With null the file is missing rather than empty: fopen() and open() both fail with ENOENT.
    // This second start replaces the scenario above.
    Start(R"({"pi": {"cpuinfo": null}})");
    EXPECT_EQ(nullptr, fopen("/proc/cpuinfo", "r"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, open("/proc/cpuinfo", O_RDONLY));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(PlatformTest, OrdinaryFilesPassThrough)
{
    // A simulation has to be running here, otherwise files passing through would prove nothing.
    Start(pi4Scenario(boardJson("PROBE8", 0x21)));
    char path[] = "/tmp/orvelsim-passthrough-XXXXXX";
    // mkstemp() writes the generated name into path, so path must be a writable array. The later
    // fopen() and unlink() use that name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(5, write(fd, "hello", 5));
    // The write left the offset at 5, so without this seek ReadAll() would return an empty string.
    ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
    EXPECT_EQ("hello", ReadAll(fd));
    close(fd);
    FILE* stream = fopen(path, "r");
    ASSERT_NE(nullptr, stream);
    fclose(stream);
    unlink(path);
    EXPECT_EQ(0u, OrvelSimLogCount()) << "nothing of it is the simulator's business";
}

TEST_F(PlatformTest, EveryFormOfOpenReachesTheSimulatorAndPassesOtherPathsOn)
{
    Start(pi4Scenario(boardJson("PROBE8", 0x21)));
    char path[] = "/tmp/orvelsim-open-XXXXXX";
    // Just the file's existence and its name in path are needed below, so the descriptor is closed
    // at once.
    close(mkstemp(path));
    using Open = int (*)(const char* path, int flags);
    // The lambdas give variadic open() and the dirfd forms one common signature, while __open_2
    // and __open64_2 have it already. AT_FDCWD has no effect on the absolute paths used here.
    const std::pair<const char*, Open> forms[] = {{"open",
                                                   [](const char* p, int f) {
                                                       return open(p, f);
                                                   }},
                                                  {"open64",
                                                   [](const char* p, int f) {
                                                       return open64(p, f);
                                                   }},
                                                  {"openat",
                                                   [](const char* p, int f) {
                                                       return openat(AT_FDCWD, p, f);
                                                   }},
                                                  {"openat64",
                                                   [](const char* p, int f) {
                                                       return openat64(AT_FDCWD, p, f);
                                                   }},
                                                  {"__open_2", __open_2},
                                                  {"__open64_2", __open64_2},
                                                  {"__openat_2",
                                                   [](const char* p, int f) {
                                                       return __openat_2(AT_FDCWD, p, f);
                                                   }},
                                                  {"__openat64_2", [](const char* p, int f) {
                                                       return __openat64_2(AT_FDCWD, p, f);
                                                   }}};
    for (const auto& [name, form] : forms)
    {
        SCOPED_TRACE(name);
        // Cleared for each form, so that the count below covers the calls of this round alone.
        OrvelSimLogClear();
        int fd = form("/dev/i2c-1", O_RDWR);
        EXPECT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(-1, form("/dev/i2c-4", O_RDWR)) << "a simulated name never reaches the system";
        EXPECT_EQ(ENOENT, errno);
        fd = form(path, O_RDONLY);
        EXPECT_GE(fd, 0);
        close(fd);
        // Three opens leave two entries: the node that exists and the simulated name that does
        // not. The ordinary file is not logged, and the failed open has its negated errno as the
        // result.
        std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
        ASSERT_EQ(2u, opens.size());
        EXPECT_EQ("/dev/i2c-1", opens[0].device);
        EXPECT_EQ(static_cast<uint64_t>(O_RDWR), opens[0].argument);
        EXPECT_EQ(-ENOENT, opens[1].result);
    }
    // The name must be free again, because the loop below creates the file with O_EXCL.
    unlink(path);

    // The forms that take a mode pass it on with O_CREAT.
    using Create = int (*)(const char* path, int flags, mode_t mode);
    const std::pair<const char*, Create> creating[] = {
        {"open",
         [](const char* p, int f, mode_t m) {
             return open(p, f, m);
         }},
        {"open64",
         [](const char* p, int f, mode_t m) {
             return open64(p, f, m);
         }},
        {"openat",
         [](const char* p, int f, mode_t m) {
             return openat(AT_FDCWD, p, f, m);
         }},
        {"openat64", [](const char* p, int f, mode_t m) {
             return openat64(AT_FDCWD, p, f, m);
         }}};
    // A mask of 022 clears no bit that 0640 has, so the file's mode can be compared exactly. A
    // stricter inherited mask such as 077 would turn it into 0600.
    const mode_t mask = umask(022);
    for (const auto& [name, form] : creating)
    {
        SCOPED_TRACE(name);
        // O_EXCL fails on an existing file, which is why each round ends with unlink().
        int fd = form(path, O_CREAT | O_EXCL | O_WRONLY, 0640);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        struct stat status
        {
        };
        EXPECT_EQ(0, fstat(fd, &status));
        EXPECT_EQ(0640u, status.st_mode & 0777);
        close(fd);
        unlink(path);
    }
    // The mask belongs to the whole process, so the saved one is put back for the tests that
    // follow.
    umask(mask);
}

TEST_F(PlatformTest, DeviceNodesAreNotStdioStreams)
{
    Start(pi4Scenario(boardJson("PROBE8", 0x21)));
    EXPECT_EQ(nullptr, fopen("/dev/i2c-1", "r+"));
    // open() accepts this same node in the test above; the refusal concerns stdio streams.
    EXPECT_EQ(EOPNOTSUPP, errno);
}

TEST_F(PlatformTest, InertWithoutASimulation)
{
    // No Start() comes first: interposing reports 1 while active reports 0, so the two states are
    // independent.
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
    // Whatever the host's clocks read, they never read exactly the held time.
    const auto held = [](const timespec& time) {
        return time.tv_sec == 1234 && time.tv_nsec == 999999000;
    };
    Start(pi4Scenario(""));
    ASSERT_EQ(0, OrvelSimClockFreeze(1234, 999999000));
    timespec now{};
    ASSERT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_TRUE(held(now));
    timespec wall{};
    ASSERT_EQ(0, clock_gettime(CLOCK_REALTIME, &wall));
    EXPECT_FALSE(held(wall)) << "only the monotonic clock is held";
    Fault("/proc/cpuinfo", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    Fault("clock", ORVELSIM_OP_CLOCK, ORVELSIM_FAULT_ERRNO, EINVAL);
    EXPECT_EQ(-1, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, open("/proc/cpuinfo", O_RDONLY)) << "a clock fault leaves the others armed";
    EXPECT_EQ(EACCES, errno);
    OrvelSimClockRelease();
    ASSERT_EQ(0, clock_gettime(CLOCK_MONOTONIC, &now));
    EXPECT_FALSE(held(now));
}

TEST_F(PlatformTest, TheLogHoldsTheMostRecentEntriesUpToItsLimit)
{
    EXPECT_EQ(ORVELSIM_LOG_LIMIT, OrvelSimLogLimit());
    Start(pi4Scenario(""));
    const auto openCpuinfo = [](int times) {
        for (int i = 0; i < times; ++i)
        {
            close(open("/proc/cpuinfo", O_RDONLY)); // one entry: the open
        }
    };
    // Uses EXPECT and not ASSERT, because a fatal assertion needs a function returning void and
    // this lambda returns the number.
    const auto sequenceAt = [](size_t index) {
        OrvelSimLogEntry entry{};
        EXPECT_EQ(0, OrvelSimLogGet(index, &entry));
        return entry.sequence;
    };
    ASSERT_EQ(0, OrvelSimLogSetLimit(3));
    // Five opens against a limit of 3 keep the third to the fifth, with the oldest at index 0 and
    // the newest at index 2.
    openCpuinfo(5);
    ASSERT_EQ(3u, OrvelSimLogCount()) << "the oldest went";
    const uint64_t newest = sequenceAt(2);
    // Sequence numbers run on without gaps, so the oldest of three kept entries is two below the
    // newest.
    EXPECT_EQ(newest - 2, sequenceAt(0));

    ASSERT_EQ(0, OrvelSimLogSetLimit(1));
    ASSERT_EQ(1u, OrvelSimLogCount()) << "a lower limit drops the oldest at once";
    // The surviving entry moves from index 2 to index 0 but keeps its sequence number.
    EXPECT_EQ(newest, sequenceAt(0));

    Start(pi4Scenario(""));
    openCpuinfo(2);
    EXPECT_EQ(1u, OrvelSimLogCount()) << "the limit stays across a restart";
    ASSERT_EQ(0, OrvelSimLogSetLimit(0));
    openCpuinfo(1);
    EXPECT_EQ(0u, OrvelSimLogCount()) << "0 logs nothing";
    // The limit outlives a start, as shown above, so leaving it at 0 would switch off logging for
    // later tests in this process.
    ASSERT_EQ(0, OrvelSimLogSetLimit(ORVELSIM_LOG_LIMIT));
}

TEST_F(PlatformTest, ABrokenScenarioIsRefusedWithItsReason)
{
    // OrvelSimStart() returns the error number itself, not -1 with errno. The message must name
    // the offending member, here "type".
    EXPECT_EQ(EINVAL, OrvelSimStart(R"({"boards": [{"type": "NO-SUCH-BOARD", "address": 32}]})"));
    EXPECT_NE(nullptr, std::strstr(OrvelSimLastError(), "type"));
    EXPECT_EQ(0, OrvelSimIsActive());
    // Three further refusals: 200 is beyond the 7-bit I2C range that ends at 127, the scenario
    // file does not exist, and the text is not valid JSON.
    EXPECT_EQ(EINVAL, OrvelSimStart(R"({"boards": [{"type": "PROBE4", "address": 200}]})"));
    EXPECT_EQ(EINVAL, OrvelSimStart("/no/such/scenario.json"));
    EXPECT_EQ(EINVAL, OrvelSimStart("{not json"));
}
} // namespace

namespace
{
// The device-tree property `name` as a program reads it, NULs and all.
std::string Property(const char* name)
{
    const std::string path = std::string("/proc/device-tree/") + name;
    FILE* stream = fopen(path.c_str(), "r");
    if (stream == nullptr)
    {
        return "errno " + std::to_string(errno);
    }
    std::string text;
    char buffer[64];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, stream)) > 0)
    {
        text.append(buffer, count);
    }
    fclose(stream);
    return text;
}

TEST_F(PlatformTest, TheDeviceTreeNamesTheRevisionsBoardAndSoc)
{
    using namespace std::string_literals;
    const struct
    {
        const char* revision;
        std::string compatible;
        std::string model;
    } boards[] = {
        {"c03111", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, "Raspberry Pi 4 Model B Rev 1.1\0"s},
        {"d04170", "raspberrypi,5-model-b\0brcm,bcm2712\0"s, "Raspberry Pi 5 Model B Rev 1.0\0"s},
        {"d04190", "raspberrypi,500\0brcm,bcm2712\0"s, "Raspberry Pi 500 Rev 1.0\0"s},
        {"a02082", "raspberrypi,3-model-b\0brcm,bcm2837\0"s, "Raspberry Pi 3 Model B Rev 1.2\0"s},
        {"9000c1", "raspberrypi,model-zero-w\0brcm,bcm2835\0"s, "Raspberry Pi Zero W Rev 1.1\0"s},
        {"000e", "raspberrypi,model-b\0brcm,bcm2835\0"s, "Raspberry Pi Model B Rev 2\0"s}};
    for (const auto& board : boards)
    {
        SCOPED_TRACE(board.revision);
        Start(std::string(R"({"pi": {"revision": ")") + board.revision + R"("}})");
        EXPECT_EQ(board.compatible, Property("compatible"));
        EXPECT_EQ(board.model, Property("model"));
        const int fd = open("/sys/firmware/devicetree/base/model", O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(board.model, ReadAll(fd));
        close(fd);
        struct stat status
        {
        };
        ASSERT_EQ(0, stat("/proc/device-tree/model", &status));
        EXPECT_EQ(static_cast<off_t>(board.model.size()), status.st_size);
    }
    EXPECT_EQ("errno " + std::to_string(ENOENT), Property("serial-number"));
}
} // namespace
