// The simulated sysfs GPIO interface (/sys/class/gpio), through the plain calls a program
// makes on a Pi: export and unexport, the line files, pollable value files and directory
// listings.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

using namespace orveltest;

namespace
{
// Works the simulated GPIO tree with ordinary file calls and checks it against the simulator's own
// view of the pins. A test starts a scenario, exports a line by writing its number and then uses
// the files that appear; OrvelSim calls drive the inputs, while Level and Mode show what reached
// the registers. The helpers turn failures into values, -errno or "errno <n>", so one comparison
// covers success and error alike. For edges the order matters: a value file has to be read after
// each notification, or the next poll reports the old one again.
const std::string kRoot = "/sys/class/gpio/";

// A Pi 4B with the SoC's lines from `base`; `extra` adds members to "gpio_sysfs".
std::string Scenario(int base, const std::string& extra = "")
{
    // Scenario(0) gives {"pi": {"revision": "c03111"}, "gpio_sysfs": {"base": 0}}. `extra` goes in
    // behind the base without a leading comma, since the comma is added here.
    return R"({"pi": {"revision": "c03111"}, "gpio_sysfs": {"base": )" + std::to_string(base) +
           (extra.empty() ? "" : ", " + extra) + "}}";
}

// The file's text, or "errno <n>" when it cannot be read.
std::string ReadText(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
    {
        return "errno " + std::to_string(errno);
    }
    char buffer[128];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    // read adds no terminator, so the count sets the length of the string.
    return count < 0 ? "errno " + std::to_string(error) : std::string(buffer, count);
}

// poll() on one descriptor: the revents, or -errno.
int PollEvents(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    // After a timeout revents is 0, so 0 means that nothing was pending and can be compared
    // directly with kNotified.
    return ready < 0 ? -errno : entry.revents;
}

// Reads the value file from its start, as a program re-arms it after a wake-up.
std::string Rearm(int fd)
{
    char buffer[8] = {};
    // Without the seek a second read would start at the end of the text and return nothing.
    EXPECT_EQ(0, lseek(fd, 0, SEEK_SET));
    const ssize_t count = read(fd, buffer, sizeof buffer);
    return count < 0 ? "errno " + std::to_string(errno) : std::string(buffer, count);
}

// What a changed sysfs value file reports. poll returns POLLERR unasked, so asking for POLLPRI
// alone still yields both.
constexpr short kNotified = POLLPRI | POLLERR;

// Has no SetUp of its own: the tests start their own scenarios, because the base number and the
// chips differ between them.
class SysfsGpioTest : public SimTest
{
  protected:
    // Exports `number` with `edge` and opens its value file, taking the notification a
    // fresh file has.
    int OpenValue(int number, const std::string& edge)
    {
        const std::string line = kRoot + "gpio" + std::to_string(number);
        EXPECT_LT(0, WriteText(kRoot + "export", std::to_string(number) + "\n"));
        // The edge file exists only once the line is exported, so the export has to come first.
        EXPECT_LT(0, WriteText(line + "/edge", edge + "\n"));
        const int fd = open((line + "/value").c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(kNotified, PollEvents(fd, POLLPRI, 0)) << "a fresh value file is notified";
        // Takes the first notification; without it the first poll of a test would report an event
        // that no edge caused.
        Rearm(fd);
        EXPECT_EQ(0, PollEvents(fd, POLLPRI, 0));
        // The caller owns the descriptor and closes it. The file position is now at the end of the
        // text.
        return fd;
    }
};

TEST_F(SysfsGpioTest, ExportMakesALinesFilesAndUnexportTakesThemAway)
{
    Start(Scenario(0));
    EXPECT_EQ("errno 2", ReadText(kRoot + "gpio17/value"));
    // A successful write returns the length of the text, newline included: "17\n" is 3.
    EXPECT_EQ(3, WriteText(kRoot + "export", "17\n"));
    EXPECT_EQ("in\n", ReadText(kRoot + "gpio17/direction"));
    EXPECT_EQ("none\n", ReadText(kRoot + "gpio17/edge"));
    // Takes the SoC's pin number, not the sysfs number; the two agree here because the base is 0.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    EXPECT_EQ("1\n", ReadText(kRoot + "gpio17/value"));
    // The line is exported already. The missing newline plays no part, as the next test shows with
    // "0x10".
    EXPECT_EQ(-EBUSY, WriteText(kRoot + "export", "17"));
    EXPECT_EQ((std::set<std::string>{"direction", "edge", "value"}), ListDirectory(kRoot + "gpio17"));

    EXPECT_EQ(3, WriteText(kRoot + "unexport", "17\n"));
    EXPECT_EQ("errno 2", ReadText(kRoot + "gpio17/direction"));
    EXPECT_EQ(-EINVAL, WriteText(kRoot + "unexport", "17\n"));
}

TEST_F(SysfsGpioTest, ExportTakesTheKernelsNumbersOnly)
{
    Start(Scenario(0)); // a BCM2711: lines 0 to 57
    // The prefix picks the number base, so "021" is octal: 2 * 8 + 1 = 17. A blank in front or a
    // letter behind spoils the whole text, an empty write has nothing to parse and returns 0, and
    // the 20-digit number overflows and gets an error of its own.
    const struct
    {
        const char* text;
        long result;
    } cases[] = {{"57\n", 3},       {"0x10", 4},     {"021\n", 4},
                 {"58\n", -EINVAL}, {"-1", -EINVAL}, {"18x", -EINVAL},
                 {" 18", -EINVAL},  {"", 0},         {"99999999999999999999", -ERANGE}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, WriteText(kRoot + "export", c.text)) << '"' << c.text << '"';
    }
    // The listing has no gpio18, so neither "18x" nor " 18" was taken for its valid part.
    EXPECT_EQ(
        (std::set<std::string>{"export", "unexport", "gpiochip0", "gpio16", "gpio17", "gpio57"}),
        ListDirectory(kRoot))
        << "0x10 is line 16, 021 line 17";
}

TEST_F(SysfsGpioTest, ADynamicBaseNumbersTheSocLinesFromIt)
{
    // The SoC's 58 lines take 512 to 569, so the second chip starts at 570 without overlapping
    // them.
    Start(
        Scenario(512, R"("chips": [{"label": "raspberrypi-exp-gpio", "base": 570, "ngpio": 8}])"));
    EXPECT_EQ("pinctrl-bcm2711\n", ReadText(kRoot + "gpiochip512/label"));
    EXPECT_EQ("512\n", ReadText(kRoot + "gpiochip512/base"));
    EXPECT_EQ("58\n", ReadText(kRoot + "gpiochip512/ngpio"));
    EXPECT_EQ("raspberrypi-exp-gpio\n", ReadText(kRoot + "gpiochip570/label"));
    EXPECT_EQ(-EINVAL, WriteText(kRoot + "export", "17\n")) << "no controller has line 17";
    // 529 is 512 + 17. The input is then driven by pin number 17 and read back through the file
    // numbered 529.
    EXPECT_EQ(4, WriteText(kRoot + "export", "529\n"));
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    EXPECT_EQ("1\n", ReadText(kRoot + "gpio529/value"));
    int exported = 0;
    int edge = -1;
    ASSERT_EQ(0, OrvelSimGpioGetExport(17, &exported, &edge));
    EXPECT_EQ(1, exported);
    EXPECT_EQ(
        (std::set<std::string>{"export", "unexport", "gpiochip512", "gpiochip570", "gpio529"}),
        ListDirectory(kRoot));

    // A line of another controller holds its own state and cannot interrupt.
    EXPECT_EQ(4, WriteText(kRoot + "export", "571\n"));
    // 571 is the second line of the chip at 570; a line that cannot interrupt has no edge file at
    // all.
    EXPECT_EQ("errno 2", ReadText(kRoot + "gpio571/edge"));
    // "high" makes the line an output and sets its level in one write.
    EXPECT_EQ(5, WriteText(kRoot + "gpio571/direction", "high\n"));
    EXPECT_EQ("1\n", ReadText(kRoot + "gpio571/value"));
}

TEST_F(SysfsGpioTest, DirectionAndValueDriveTheSocsRegisters)
{
    Start(Scenario(0));
    ASSERT_EQ(3, WriteText(kRoot + "export", "22\n"));
    EXPECT_EQ(5, WriteText(kRoot + "gpio22/direction", "high\n"));
    // Mode gives the pin's function: 1 is output and 0 input on this SoC.
    EXPECT_EQ(1, Mode(22));
    EXPECT_EQ(1, Level(22));
    EXPECT_EQ("out\n", ReadText(kRoot + "gpio22/direction"));
    EXPECT_EQ(2, WriteText(kRoot + "gpio22/value", "0\n"));
    EXPECT_EQ(0, Level(22));
    EXPECT_EQ(-EIO, WriteText(kRoot + "gpio22/edge", "rising\n")) << "an output cannot interrupt";
    EXPECT_EQ("none\n", ReadText(kRoot + "gpio22/edge"));
    EXPECT_EQ(-EINVAL, WriteText(kRoot + "gpio22/direction", "sideways\n"));
    EXPECT_EQ(3, WriteText(kRoot + "gpio22/direction", "in\n"));
    EXPECT_EQ(0, Mode(22));
    // The value of an input cannot be written; the same write to the output above was accepted.
    EXPECT_EQ(-EPERM, WriteText(kRoot + "gpio22/value", "1\n"));
    // The line is an input again, so this refusal is about the unknown word and not about the
    // direction.
    EXPECT_EQ(-EINVAL, WriteText(kRoot + "gpio22/edge", "up\n"));
}

TEST_F(SysfsGpioTest, AValueFileIsNotifiedOnEachEdgeOfItsKind)
{
    // All rows drive the same levels from low, so the changes are rising, falling, rising,
    // falling, and the rows differ only in which of them notify.
    const struct
    {
        const char* edge;
        int levels[4]; // driven one after another from low
        bool woken[4]; // whether each change notifies
    } cases[] = {{"rising", {1, 0, 1, 0}, {true, false, true, false}},
                 {"falling", {1, 0, 1, 0}, {false, true, false, true}},
                 {"both", {1, 0, 1, 0}, {true, true, true, true}},
                 {"none", {1, 0, 1, 0}, {false, false, false, false}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edge);
        // A fresh scenario per row brings the pin back to low and unexported; otherwise the export
        // in OpenValue would meet a busy line.
        Start(Scenario(0));
        const int fd = OpenValue(17, c.edge);
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ(0, OrvelSimGpioSetInput(17, c.levels[i]));
            // With a zero timeout the notification has to be pending as soon as the input call
            // returns.
            EXPECT_EQ(c.woken[i] ? kNotified : 0, PollEvents(fd, POLLPRI, 0)) << "change " << i;
            // Reads after changes that did not notify as well, so each change is judged without
            // leftovers from the one before.
            EXPECT_EQ(c.levels[i] ? "1\n" : "0\n", Rearm(fd));
        }
        close(fd);
    }
}

TEST_F(SysfsGpioTest, AnyReadTakesTheNotificationAndTheFileIsAlwaysReadable)
{
    Start(Scenario(0));
    const int fd = OpenValue(17, "rising");
    // The endless timeout would hang the test if POLLIN were not reported at once.
    EXPECT_EQ(POLLIN, PollEvents(fd, POLLIN, -1)) << "sysfs files are always readable";
    ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 0));
    EXPECT_EQ(POLLIN | POLLPRI | POLLERR, PollEvents(fd, POLLIN | POLLPRI, 0));
    char buffer[8];
    // OpenValue left the position behind "0\n" and nothing has moved it since, so there are no
    // bytes left to read.
    EXPECT_EQ(0, read(fd, buffer, sizeof buffer)) << "at the end of the text";
    EXPECT_EQ(0, PollEvents(fd, POLLPRI, 0)) << "the read took the notification all the same";
    // Counted from the end of a 4096 byte page: 4096 - 4094 = 2.
    EXPECT_EQ(2, lseek(fd, -4094, SEEK_END)) << "the attribute is one page long";
    EXPECT_EQ(-EINVAL, lseek(fd, -1, SEEK_SET) < 0 ? -errno : 0);
    close(fd);
}

TEST_F(SysfsGpioTest, PollBlocksUntilAnEdgeTimesOutAndIsCancelledInTheKernel)
{
    Start(Scenario(0));
    const int fd = OpenValue(24, "both");

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(0, PollEvents(fd, POLLPRI, 100));
    // Asks for 90 ms of the 100, which leaves some room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));

    // -1 stands for a poll that has not returned yet.
    std::atomic<int> woken{-1};
    std::thread waiter([&] { woken = PollEvents(fd, POLLPRI, -1); });
    // Gives the waiter time to block. If it starts later, the test still passes, since the
    // notification stays pending until a read takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(-1, woken.load()) << "poll returned without an edge";
    ASSERT_EQ(0, OrvelSimGpioSetInput(24, 1));
    waiter.join();
    EXPECT_EQ(kNotified, woken.load());
    // Needed for the next part: with the notification still pending, the second poll would return
    // instead of blocking.
    Rearm(fd);

    // Uses pthreads directly, because std::thread offers no way to cancel. The thread borrows
    // `fd`, which stays valid because the join comes before the close.
    pthread_t blocked;
    ASSERT_EQ(0, pthread_create(
                     &blocked, nullptr,
                     [](void* argument) -> void* {
                         pollfd entry{*static_cast<int*>(argument), POLLPRI, 0};
                         poll(&entry, 1, -1);
                         return argument;
                     },
                     const_cast<int*>(&fd)));
    // poll is a cancellation point, so a request that arrives before the thread has reached it
    // still takes effect there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(0, pthread_cancel(blocked));
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(blocked, &result));
    // Had poll returned by itself, the thread would have ended with its argument as the result.
    EXPECT_EQ(PTHREAD_CANCELED, result);
    close(fd);
}

TEST_F(SysfsGpioTest, PointersTheKernelRefusesAreRefusedAsItRefusesThem)
{
    Start(Scenario(0));
    const int fd = OpenValue(17, "rising");
    const ProtectedPage unmapped(PROT_NONE);
    const ProtectedPage readOnly(PROT_READ);
    const int written = open((kRoot + "gpio17/direction").c_str(), O_WRONLY);
    EXPECT_EQ(EFAULT, ErrnoOf(write(written, unmapped.as(), 3)));
    // Mode 0 is input, so the failed write did not change the direction.
    EXPECT_EQ(0, Mode(17)) << "nothing stored";
    // OpenValue read to the end of the text; from there the read would have no bytes to copy and
    // would not touch the bad buffer.
    ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
    EXPECT_EQ(EFAULT, ErrnoOf(read(fd, readOnly.as(), 8)));
    EXPECT_EQ(EFAULT, ErrnoOf(poll(unmapped.as<pollfd>(), 1, 0)));
    EXPECT_EQ(EFAULT, ErrnoOf(open(unmapped.as<const char>(), O_RDONLY)));
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    EXPECT_EQ(kNotified, PollEvents(fd, POLLPRI, 0)) << "the program goes on";
    close(written);
    close(fd);
}

TEST_F(SysfsGpioTest, AnUnexportedLinesOpenValueFileAnswersENODEV)
{
    Start(Scenario(0));
    const int fd = OpenValue(17, "rising");
    ASSERT_EQ(3, WriteText(kRoot + "unexport", "17\n"));
    // Unexporting wakes whoever polls the open value file, with no edge involved.
    EXPECT_EQ(kNotified, PollEvents(fd, POLLPRI, 0));
    // The seek inside Rearm still succeeds; it is the read that finds the line gone.
    EXPECT_EQ("errno " + std::to_string(ENODEV), Rearm(fd));
    // A failed read does not take the notification, so a poll loop keeps returning for a line that
    // is gone.
    EXPECT_EQ(kNotified, PollEvents(fd, POLLPRI, 0));
    close(fd);
}

TEST_F(SysfsGpioTest, WritesAndReadsAreLoggedWithTheirBytesAndCanBeFaulted)
{
    Start(Scenario(0));
    ASSERT_EQ(3, WriteText(kRoot + "export", "17\n"));
    ASSERT_EQ("0\n", ReadText(kRoot + "gpio17/value"));
    // The log is kept per path, so the export write and the value read are looked up separately;
    // `read` tells the direction, and the bytes are in `out` or `in` to match.
    std::vector<Logged> writes = Transfers(kRoot + "export");
    ASSERT_EQ(1u, writes.size());
    EXPECT_FALSE(writes[0].read);
    EXPECT_EQ(Bytes({'1', '7', '\n'}), writes[0].out);
    std::vector<Logged> reads = Transfers(kRoot + "gpio17/value");
    ASSERT_EQ(1u, reads.size());
    EXPECT_TRUE(reads[0].read);
    EXPECT_EQ(Bytes({'0', '\n'}), reads[0].in);

    const std::string direction = kRoot + "gpio17/direction";
    Fault(direction.c_str(), ORVELSIM_OP_SEND, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(-EACCES, WriteText(direction, "high\n"));
    // Changes only the returned count: "high\n" is 5 bytes long, the call answers 2, and the pin
    // still goes high.
    Fault(direction.c_str(), ORVELSIM_OP_SEND, ORVELSIM_FAULT_COUNT, 2);
    EXPECT_EQ(2, WriteText(direction, "high\n"));
    EXPECT_EQ(1, Level(17)) << "a short count still acts on the whole text";
    // The opposite case: the call reports all 3 bytes, but the pin stays the output that the
    // previous write made it.
    Fault(direction.c_str(), ORVELSIM_OP_SEND, ORVELSIM_FAULT_DROP, 0);
    EXPECT_EQ(3, WriteText(direction, "in\n"));
    EXPECT_EQ(1, Mode(17)) << "a dropped write is not acted on";
    const std::string value = kRoot + "gpio17/value";
    Fault(value.c_str(), ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ("errno " + std::to_string(EACCES), ReadText(value));
}

TEST_F(SysfsGpioTest, AccessIsRefusedAsTheKernelRefusesIt)
{
    Start(Scenario(0));
    ASSERT_EQ(3, WriteText(kRoot + "export", "17\n"));
    // Names have to match exactly: gpio017 is not gpio17, and gpiochip1 does not exist because a
    // chip is named after its base, here 0. A trailing slash on a file asks for a directory and
    // gets ENOTDIR.
    const struct
    {
        std::string path;
        int flags;
        int error;
    } cases[] = {{kRoot + "export", O_RDONLY, EACCES},
                 {kRoot + "gpiochip0/label", O_WRONLY, EACCES},
                 {kRoot + "gpio17", O_WRONLY, EISDIR},
                 {kRoot + "gpio17/value", O_RDONLY | O_DIRECTORY, ENOTDIR},
                 {kRoot + "gpio17/value/", O_RDONLY, ENOTDIR},
                 {kRoot + "gpio18/value", O_RDONLY, ENOENT},
                 {kRoot + "gpio017/value", O_RDONLY, ENOENT},
                 {kRoot + "gpiochip1/label", O_RDONLY, ENOENT}};
    for (const auto& c : cases)
    {
        // Clears the error of the row before, which could otherwise pass for this one's.
        errno = 0;
        EXPECT_EQ(-1, open(c.path.c_str(), c.flags)) << c.path;
        EXPECT_EQ(c.error, errno) << c.path;
    }
    // Opening for writing is allowed, so the read fails on the descriptor's mode with EBADF and
    // not on access with EACCES.
    const int fd = open((kRoot + "export").c_str(), O_WRONLY);
    char byte;
    EXPECT_EQ(-1, read(fd, &byte, 1));
    EXPECT_EQ(EBADF, errno);
    close(fd);
}

TEST_F(SysfsGpioTest, DirectoryStreamsListTheSimulatedDirectories)
{
    Start(Scenario(0));
    ASSERT_EQ(3, WriteText(kRoot + "export", "17\n"));
    EXPECT_EQ((std::set<std::string>{"export", "unexport", "gpiochip0", "gpio17"}), ListDirectory(kRoot));
    EXPECT_EQ((std::set<std::string>{"base", "label", "ngpio"}), ListDirectory(kRoot + "gpiochip0/"));
    // Error 2 is ENOENT for a line not exported; error 20 on the next line is ENOTDIR, since
    // export is a file.
    EXPECT_EQ((std::set<std::string>{"errno 2"}), ListDirectory(kRoot + "gpio18"));
    EXPECT_EQ((std::set<std::string>{"errno 20"}), ListDirectory(kRoot + "export"));

    // A descriptor opened on the directory becomes a stream that closes it.
    const int fd = open((kRoot + "gpio17").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // From here the stream owns the descriptor, so closedir is the one call that closes it and
    // there is no close(fd).
    DIR* directory = fdopendir(fd);
    ASSERT_NE(nullptr, directory);
    EXPECT_EQ(fd, dirfd(directory));
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory))
    {
        names.push_back(entry->d_name);
        EXPECT_NE(0u, entry->d_ino);
    }
    // A vector, because the order counts here: the seek below relies on "direction" being the
    // third entry.
    EXPECT_EQ((std::vector<std::string>{".", "..", "direction", "value", "edge"}), names);
    // Positions count entries from 0, so 2 passes over "." and "..".
    seekdir(directory, 2);
    EXPECT_EQ(2, telldir(directory));
    EXPECT_STREQ("direction", readdir(directory)->d_name);
    rewinddir(directory);
    EXPECT_STREQ(".", readdir(directory)->d_name);
    EXPECT_EQ(0, closedir(directory));
    EXPECT_TRUE(Log(kRoot + "gpio17", ORVELSIM_OP_CLOSE).size() == 1) << "closedir closes fd";

    // Other directories are the system's.
    DIR* temporary = opendir("/tmp");
    ASSERT_NE(nullptr, temporary);
    EXPECT_NE(nullptr, readdir(temporary));
    EXPECT_EQ(0, closedir(temporary));
}

TEST_F(SysfsGpioTest, AKernelWithoutTheInterfaceHasNoneOfItsFiles)
{
    // An explicit null takes the interface away. Leaving the member out does not: the Pi 5
    // scenario in the last test has none and still gets its files.
    Start(R"({"pi": {"revision": "c03111"}, "gpio_sysfs": null})");
    EXPECT_EQ(-ENOENT, WriteText(kRoot + "export", "17\n"));
    EXPECT_EQ((std::set<std::string>{"errno 2"}), ListDirectory(kRoot));
}

TEST_F(SysfsGpioTest, APulseMakesBothEdgesOfThePin)
{
    Start(Scenario(0));
    const int fd = OpenValue(17, "falling");
    uint64_t rising = 0;
    uint64_t falling = 0;
    // Drives the pin high and then back to low, so one call makes a rising and a falling edge and
    // the level ends at 0.
    ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 2000));
    ASSERT_EQ(0, OrvelSimGpioGetEdges(17, &rising, &falling));
    EXPECT_EQ(1u, rising);
    EXPECT_EQ(1u, falling);
    EXPECT_EQ(0, Level(17));
    // Only falling edges notify this file, so the notification comes from the end of the pulse.
    EXPECT_EQ(kNotified, PollEvents(fd, POLLPRI, 0));
    // The simulator's own calls return a positive errno. Pin 54 is refused here, although sysfs
    // numbers the SoC's lines up to 57.
    EXPECT_EQ(EINVAL, OrvelSimGpioPulse(54, 1, 0));
    close(fd);
}

TEST_F(SysfsGpioTest, ThreadStartsFailOnlyForFaultsThatNameThem)
{
    Start(Scenario(0));
    // pthread_create returns its error directly and leaves errno out of it. A thread that did
    // start is joined, so none outlives the call.
    const auto start = [] {
        pthread_t thread;
        const int error = pthread_create(
            &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        if (error == 0)
        {
            pthread_join(thread, nullptr);
        }
        return error;
    };
    Fault(nullptr, ORVELSIM_OP_ANY, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(0, start()) << "a fault of any device and operation is no thread fault";
    // The broad fault was not spent by the thread start and would otherwise stay armed.
    OrvelSimFaultClear();
    Fault("thread", ORVELSIM_OP_THREAD, ORVELSIM_FAULT_ERRNO, EAGAIN);
    EXPECT_EQ(EAGAIN, start());
    // The fault was spent on the failed start, so trying again succeeds.
    EXPECT_EQ(0, start());
}
TEST_F(SysfsGpioTest, APi5NumbersRp1sLinesFrom571UnlessTheScenarioSaysOtherwise)
{
    // The first scenario has no "gpio_sysfs" and gets the default base 571; the second sets 399
    // and overrides it.
    const std::pair<std::string, int> pis[] = {
        {R"({"pi": {"revision": "d04170"}})", 571},
        {R"({"pi": {"revision": "d04170"}, "gpio_sysfs": {"base": 399}})", 399}};
    for (const auto& [scenario, base] : pis)
    {
        SCOPED_TRACE(base);
        Start(scenario);
        const std::string chip = kRoot + "gpiochip" + std::to_string(base) + "/";
        EXPECT_EQ("pinctrl-rp1\n", ReadText(chip + "label"));
        EXPECT_EQ("54\n", ReadText(chip + "ngpio"));
        const std::string line = std::to_string(base + 22);
        ASSERT_EQ(static_cast<long>(line.size()), WriteText(kRoot + "export", line));
        ASSERT_EQ(4, WriteText(kRoot + "gpio" + line + "/direction", "high"));
        EXPECT_EQ(1, Level(22));
        // The function number is no sign of the direction here, unlike the 1 for an output on the
        // Pi 4, so the direction is checked through its file.
        EXPECT_EQ(5, Mode(22)) << "the pin is a GPIO of RP1";
        EXPECT_EQ("out\n", ReadText(kRoot + "gpio" + line + "/direction"));
    }
}
} // namespace
