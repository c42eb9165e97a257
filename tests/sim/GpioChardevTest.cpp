// The simulated GPIO character device (/dev/gpiochipN) through the plain calls a program
// makes: chip and line information, v2 and v1 line requests with the kernel's checks,
// values, edge events and their queue, and the nodes as libgpiod looks them up.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/gpio.h>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orveltest;

namespace
{
const std::string kPi4 = R"({"pi": {"revision": "c03111"}, "gpio_sysfs": {"base": 512},
    "gpio_controllers": [{"label": "raspberrypi-exp-gpio", "base": 570, "ngpio": 8}]})";
const std::string kPi5 = R"({"pi": {"revision": "d04170"}, "gpio_chardev": {"chip": 4}})";
constexpr uint64_t kBothEdges = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;

// A failed open is reported but does not stop the test; the caller then goes on with -1.
int OpenChip(const char* path = "/dev/gpiochip0")
{
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    return fd;
}

// A v2 request of `offsets` with `flags` for all of them; -errno on failure, else the
// line descriptor. `adjust` may change the request before it goes.
int Request(int chip, std::vector<uint32_t> offsets, uint64_t flags,
            const std::function<void(gpio_v2_line_request&)>& adjust = nullptr)
{
    // Zeroed because non-zero padding or an unused attribute is refused with EINVAL, which several
    // cases below provoke on purpose.
    gpio_v2_line_request request{};
    // Nothing bounds this copy: the array has room for 64 offsets, so the case of 65 lines raises
    // num_lines through `adjust` instead of passing a longer list.
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        request.offsets[i] = offsets[i];
    }
    request.num_lines = static_cast<uint32_t>(offsets.size());
    request.config.flags = flags;
    std::strcpy(request.consumer, "test");
    // Runs last, so it can override the line count and flags set above.
    if (adjust)
    {
        adjust(request);
    }
    // On success the kernel interface puts the new descriptor into request.fd, and the caller must
    // close it to release the lines.
    return ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) == 0 ? request.fd : -errno;
}

// On failure the caller gets a record that is zero except for the offset, with the failure already
// reported.
gpio_v2_line_info LineInfo(int chip, uint32_t offset)
{
    gpio_v2_line_info info{};
    info.offset = offset;
    EXPECT_EQ(0, ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info)) << std::strerror(errno);
    return info;
}

// The line values of `mask`, or -errno.
long long Values(int line, uint64_t mask)
{
    gpio_v2_line_values values{0, mask};
    return ioctl(line, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) == 0
               ? static_cast<long long>(values.bits)
               : -errno;
}

int SetValues(int line, uint64_t bits, uint64_t mask)
{
    gpio_v2_line_values values{bits, mask};
    return ioctl(line, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) == 0 ? 0 : -errno;
}

// Reads once, for up to `capacity` events. With nothing queued a blocking descriptor waits here,
// so call it only when an event is known to be waiting.
std::vector<gpio_v2_line_event> ReadEvents(int line, size_t capacity)
{
    std::vector<gpio_v2_line_event> events(capacity);
    const ssize_t count = read(line, events.data(), capacity * sizeof(gpio_v2_line_event));
    EXPECT_GE(count, 0) << std::strerror(errno);
    // The read returns bytes, so they are divided back into events; a failure gives an empty list.
    events.resize(count > 0 ? static_cast<size_t>(count) / sizeof(gpio_v2_line_event) : 0);
    return events;
}

// With the default timeout of 0 it only looks and never waits. Both a timeout and a poll error
// come back as 0.
short Readable(int fd, int timeoutMs = 0)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1 ? entry.revents : 0;
}

class GpioChardevTest : public SimTest
{
};

TEST_F(GpioChardevTest, ChipsAndLinesAreThoseOfTheScenariosPi)
{
    // The Pi 5 row must stay last, because the check after the loop relies on its scenario still
    // running.
    const struct
    {
        std::string scenario;
        const char* node;
        const char* label;
        uint32_t lines;
    } pis[] = {{R"({"pi": {"revision": "a02082"}})", "/dev/gpiochip0", "pinctrl-bcm2835", 54},
               {kPi4, "/dev/gpiochip0", "pinctrl-bcm2711", 58},
               {kPi4, "/dev/gpiochip1", "raspberrypi-exp-gpio", 8},
               {kPi5, "/dev/gpiochip4", "pinctrl-rp1", 54}};
    for (const auto& pi : pis)
    {
        SCOPED_TRACE(pi.node + std::string(" ") + pi.label);
        Start(pi.scenario);
        const int chip = OpenChip(pi.node);
        gpiochip_info info{};
        ASSERT_EQ(0, ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, &info));
        // Skips the five characters of "/dev/", leaving the bare chip name that the kernel
        // reports.
        EXPECT_STREQ(pi.node + 5, info.name);
        EXPECT_STREQ(pi.label, info.label);
        EXPECT_EQ(pi.lines, info.lines);
        const gpio_v2_line_info line = LineInfo(chip, 5);
        const bool named =
            std::string(pi.label) == "pinctrl-bcm2711" || std::string(pi.label) == "pinctrl-rp1";
        EXPECT_STREQ(named ? "GPIO5" : "", line.name);
        EXPECT_EQ(GPIO_V2_LINE_FLAG_INPUT, line.flags);
        gpio_v2_line_info beyond{};
        // Offsets start at 0, so the line count itself is the first offset out of range.
        beyond.offset = pi.lines;
        EXPECT_EQ(-1, ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &beyond));
        EXPECT_EQ(EINVAL, errno);
        // A request meant for a line descriptor, sent to the chip's.
        EXPECT_EQ(-1, ioctl(chip, GPIO_V2_LINE_GET_VALUES_IOCTL, &beyond)) << "not a chip request";
        EXPECT_EQ(EINVAL, errno);
        close(chip);
    }
    EXPECT_EQ(-1, open("/dev/gpiochip0", O_RDWR)) << "the Pi 5 scenario numbers its chip 4";
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(GpioChardevTest, TheNodesLookAsLibgpiodChecksThem)
{
    Start(kPi4);
    struct stat status
    {
    };
    ASSERT_EQ(0, stat("/dev/gpiochip1", &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(0660u, status.st_mode & 0777);
    // The minor number is the chip's number; the sysfs dev file below must give the same pair.
    EXPECT_EQ(makedev(254, 1), status.st_rdev);
    struct stat linked
    {
    };
    // lstat must agree with stat: the node is a device itself, not a link to one.
    ASSERT_EQ(0, lstat("/dev/gpiochip1", &linked));
    EXPECT_EQ(status.st_rdev, linked.st_rdev);
    struct statx extended
    {
    };
    ASSERT_EQ(0, statx(AT_FDCWD, "/dev/gpiochip0", 0, STATX_BASIC_STATS, &extended));
    EXPECT_EQ(254u, extended.stx_rdev_major);
    EXPECT_EQ(0u, extended.stx_rdev_minor);
    const int chip = OpenChip("/dev/gpiochip1");
    struct stat opened
    {
    };
    ASSERT_EQ(0, fstat(chip, &opened));
    EXPECT_EQ(status.st_rdev, opened.st_rdev);
    close(chip);
    // The scenario has two chips, so number 2 must not exist.
    EXPECT_EQ(-1, stat("/dev/gpiochip2", &status));
    EXPECT_EQ(ENOENT, errno);

    ASSERT_EQ(0, access("/sys/bus/gpio/devices/gpiochip1/dev", R_OK));
    const int dev = open("/sys/bus/gpio/devices/gpiochip1/dev", O_RDONLY);
    char text[16] = {};
    // One byte is left unread so that the zeroed buffer stays terminated for the string
    // comparison.
    ASSERT_GT(read(dev, text, sizeof text - 1), 0);
    close(dev);
    EXPECT_STREQ("254:1\n", text);

    // A listing of /dev shows the simulated chips beside the real entries.
    dirent** entries = nullptr;
    // alphasort fixes the order that the two comparisons below rely on. scandir allocates each
    // entry as well as the array, hence the frees.
    const int count = scandir(
        "/dev", &entries,
        [](const dirent* entry) { return std::strncmp(entry->d_name, "gpiochip", 8) == 0 ? 1 : 0; },
        alphasort);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("gpiochip0", entries[0]->d_name);
    EXPECT_STREQ("gpiochip1", entries[1]->d_name);
    for (int i = 0; i < count; ++i)
    {
        free(entries[i]);
    }
    free(entries);
    // The same directory through opendir and readdir, a separate path from scandir, this time
    // checking that the real entries remain.
    std::set<std::string> names;
    DIR* directory = opendir("/dev");
    ASSERT_NE(nullptr, directory);
    while (const dirent* entry = readdir(directory))
    {
        names.insert(entry->d_name);
    }
    closedir(directory);
    EXPECT_EQ(1u, names.count("gpiochip1"));
    EXPECT_EQ(1u, names.count("null")) << "the real nodes are listed too";
}

TEST_F(GpioChardevTest, ARequestedOutputDrivesThePinInTheSocsRegisters)
{
    for (const std::string& scenario : {kPi4, kPi5})
    {
        SCOPED_TRACE(scenario);
        Start(scenario);
        const char* node = scenario == kPi4 ? "/dev/gpiochip0" : "/dev/gpiochip4";
        const int chip = OpenChip(node);
        // The output value travels in the request, so the line is high from the start with no
        // separate set. Mask bit 0 stands for the first requested line.
        const int line = Request(chip, {22}, GPIO_V2_LINE_FLAG_OUTPUT, [](gpio_v2_line_request& r) {
            r.config.num_attrs = 1;
            r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
            r.config.attrs[0].attr.values = 1;
            r.config.attrs[0].mask = 1;
        });
        ASSERT_GE(line, 0);
        EXPECT_EQ(1, Level(22));
        // Function select 1 is output on the BCM chips, while on the RP1 function 5 hands the pin
        // to its GPIO block.
        EXPECT_EQ(scenario == kPi4 ? 1 : 5, Mode(22)) << "the pin is a GPIO in the registers";
        const gpio_v2_line_info info = LineInfo(chip, 22);
        EXPECT_EQ(GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT, info.flags);
        EXPECT_STREQ("test", info.consumer);
        ASSERT_EQ(0, SetValues(line, 0, 1));
        EXPECT_EQ(0, Level(22));
        EXPECT_EQ(0, Values(line, 1));

        // The request and the value change are in the log, as the program gave them.
        const std::vector<Logged> requests = Log(node, ORVELSIM_OP_IOCTL);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(GPIO_V2_GET_LINE_IOCTL, requests.front().request);
        ASSERT_EQ(sizeof(gpio_v2_line_request), requests.front().in.size());
        gpio_v2_line_request logged{};
        std::memcpy(&logged, requests.front().in.data(), sizeof logged);
        // `in` holds the structure as the program got it back, so the descriptor is already filled
        // in.
        EXPECT_EQ(line, logged.fd);
        const std::string lineDevice = std::string(node + 5) + ":line";
        const std::vector<Logged> sets = Log(lineDevice, ORVELSIM_OP_IOCTL);
        // Two calls so far on the line descriptor: one that set the value and one that read it.
        ASSERT_EQ(2u, sets.size());
        EXPECT_EQ(GPIO_V2_LINE_SET_VALUES_IOCTL, sets[0].request);
        // Two 64-bit words, low byte first: bits 0, then mask 1.
        EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), sets[0].out);

        // Released, the line is an input again.
        ASSERT_EQ(0, SetValues(line, 1, 1));
        close(line);
        int output = -1;
        ASSERT_EQ(0, OrvelSimGpioIsOutput(22, &output));
        EXPECT_EQ(0, output);
        EXPECT_EQ(GPIO_V2_LINE_FLAG_INPUT, LineInfo(chip, 22).flags);
        EXPECT_EQ(1u, Log(lineDevice, ORVELSIM_OP_CLOSE).size());
        close(chip);
    }
}

TEST_F(GpioChardevTest, RequestsAreCheckedAsTheKernelChecksThem)
{
    Start(kPi4);
    const int chip = OpenChip();
    const uint64_t in = GPIO_V2_LINE_FLAG_INPUT;
    const uint64_t out = GPIO_V2_LINE_FLAG_OUTPUT;
    // Each row gives a request and the errno expected of it. Where the fault lies in a field that
    // offsets and flags cannot reach, `adjust` makes it.
    const struct
    {
        const char* what;
        std::vector<uint32_t> offsets;
        uint64_t flags;
        std::function<void(gpio_v2_line_request&)> adjust;
        int error;
    } cases[] = {
        {"no lines", {}, in, nullptr, EINVAL},
        {"65 lines", {0}, in, [](gpio_v2_line_request& r) { r.num_lines = 65; }, EINVAL},
        {"an offset beyond the chip", {58}, in, nullptr, EINVAL},
        {"request padding", {4}, in, [](gpio_v2_line_request& r) { r.padding[2] = 1; }, EINVAL},
        {"config padding",
         {4},
         in,
         [](gpio_v2_line_request& r) { r.config.padding[0] = 1; },
         EINVAL},
        {"11 attributes",
         {4},
         in,
         [](gpio_v2_line_request& r) { r.config.num_attrs = 11; },
         EINVAL},
        {"an unused attribute",
         {4},
         in,
         [](gpio_v2_line_request& r) { r.config.attrs[3].mask = 1; },
         EINVAL},
        {"an unknown flag", {4}, in | (1ull << 20), nullptr, EINVAL},
        {"the used flag", {4}, in | GPIO_V2_LINE_FLAG_USED, nullptr, EINVAL},
        {"input and output", {4}, in | out, nullptr, EINVAL},
        {"edges of an output", {4}, out | GPIO_V2_LINE_FLAG_EDGE_RISING, nullptr, EINVAL},
        {"open drain of an input", {4}, in | GPIO_V2_LINE_FLAG_OPEN_DRAIN, nullptr, EINVAL},
        {"open drain and source",
         {4},
         out | GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE,
         nullptr,
         EINVAL},
        {"bias without a direction", {4}, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, nullptr, EINVAL},
        {"two biases",
         {4},
         in | GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN,
         nullptr,
         EINVAL},
        {"debounce of an output",
         {4},
         out,
         [](gpio_v2_line_request& r) {
             // The attribute is well formed, so it is the output direction that gets the request
             // refused.
             r.config.num_attrs = 1;
             r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
             r.config.attrs[0].attr.debounce_period_us = 10;
             r.config.attrs[0].mask = 1;
         },
         EINVAL},
        {"hardware time stamps", {4}, in | GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE, nullptr, EOPNOTSUPP},
        {"one line twice", {4, 4}, in, nullptr, EBUSY},
        {"a queue of one event",
         {4},
         in | GPIO_V2_LINE_FLAG_EDGE_RISING,
         [](gpio_v2_line_request& r) { r.event_buffer_size = 1; },
         EINVAL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Request returns -errno, so the expected code is negated. No descriptor is left to close
        // when the refusal comes as expected.
        EXPECT_EQ(-c.error, Request(chip, c.offsets, c.flags, c.adjust));
        EXPECT_EQ(GPIO_V2_LINE_FLAG_INPUT, LineInfo(chip, 4).flags) << "nothing stays requested";
    }
    // Edges need a line that can interrupt: the firmware expander's cannot.
    const int expander = OpenChip("/dev/gpiochip1");
    // The flags are valid in themselves, so the answer is ENXIO rather than EINVAL.
    EXPECT_EQ(-ENXIO, Request(expander, {2}, in | kBothEdges));
    // The same line without edges is granted, which shows that the refusal above was about
    // interrupts and not the line.
    const int held = Request(expander, {2}, out);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, SetValues(held, 1, 1));
    EXPECT_EQ(1, Values(held, 1)) << "the expander keeps its line's level";
    close(held);
    close(expander);

    const int line = Request(chip, {4, 5}, in);
    ASSERT_GE(line, 0);
    EXPECT_EQ(-EINVAL, Values(line, 0)) << "an empty mask";
    // With two lines requested only mask bits 0 and 1 mean something; 4 is bit 2.
    EXPECT_EQ(-EINVAL, Values(line, 4)) << "no requested line in the mask";
    EXPECT_EQ(-EPERM, SetValues(line, 1, 1)) << "an input";
    // The line is an input here too, but the empty mask is reported first: EINVAL, not EPERM.
    EXPECT_EQ(-EINVAL, SetValues(line, 1, 0));
    gpio_v2_line_event event{};
    // A buffer one byte short of an event is refused outright, before any wait for an edge.
    EXPECT_EQ(-1, read(line, &event, sizeof event - 1));
    EXPECT_EQ(EINVAL, errno);
    close(line);
    close(chip);
}

TEST_F(GpioChardevTest, ALineIsBusyWhileSysfsOrAnotherRequestHoldsIt)
{
    Start(kPi4);
    const int chip = OpenChip();
    ASSERT_EQ(4, WriteText("/sys/class/gpio/export", "529\n"));
    EXPECT_EQ(-EBUSY, Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT));
    const gpio_v2_line_info exported = LineInfo(chip, 17);
    EXPECT_EQ(GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_INPUT, exported.flags);
    // The kernel names sysfs itself as the consumer of an exported line.
    EXPECT_STREQ("sysfs", exported.consumer);
    ASSERT_EQ(4, WriteText("/sys/class/gpio/unexport", "529\n"));

    const int line = Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT);
    ASSERT_GE(line, 0);
    EXPECT_EQ(-EBUSY, WriteText("/sys/class/gpio/export", "529\n"));
    EXPECT_EQ(-EBUSY, Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT));
    // The older v1 interface must respect the same hold, although the line was taken through v2.
    gpiohandle_request handle{};
    handle.lineoffsets[0] = 17;
    handle.lines = 1;
    handle.flags = GPIOHANDLE_REQUEST_INPUT;
    EXPECT_EQ(-1, ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &handle));
    EXPECT_EQ(EBUSY, errno);
    int requested = 0;
    char consumer[32] = {};
    // The simulator's own interface reports the same holder that a program sees in the line
    // information.
    ASSERT_EQ(0, OrvelSimGpioGetConsumer(17, &requested, consumer, sizeof consumer));
    EXPECT_EQ(1, requested);
    EXPECT_STREQ("test", consumer);
    close(line);
    EXPECT_EQ(4, WriteText("/sys/class/gpio/export", "529\n")) << "free once released";
    close(chip);
}

TEST_F(GpioChardevTest, EdgesAreQueuedWithTheirSequenceNumbers)
{
    Start(kPi4);
    const int chip = OpenChip();
    const int line =
        Request(chip, {17, 18}, GPIO_V2_LINE_FLAG_INPUT | kBothEdges, [](gpio_v2_line_request& r) {
            r.config.num_attrs = 1; // line 18 rising only, active low
            r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
            // A flags attribute replaces the common flags for the lines in its mask, so the input
            // direction has to be repeated. Mask 2 is the second requested line, 18.
            r.config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                                           GPIO_V2_LINE_FLAG_ACTIVE_LOW;
            r.config.attrs[0].mask = 2;
        });
    ASSERT_GE(line, 0);
    EXPECT_EQ(0, Readable(line));
    ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 0));
    ASSERT_EQ(0, OrvelSimGpioSetInput(18, 1)); // a falling edge of the active-low line: none
    ASSERT_EQ(0, OrvelSimGpioSetInput(18, 0));
    ASSERT_EQ(0, OrvelSimGpioSetInput(18, 0)); // no change: no edge
    EXPECT_EQ(POLLIN, Readable(line));
    // Mask 3 asks for both lines: 17 gives bit 0 as 0 and 18 gives bit 1 as 1, together 2.
    EXPECT_EQ(2, Values(line, 3)) << "17 is low; 18, active low, reads 1 while low";

    const std::vector<gpio_v2_line_event> events = ReadEvents(line, 8);
    ASSERT_EQ(3u, events.size()) << "whole events, as many as wait";
    const struct
    {
        uint32_t offset, id, seqno, lineSeqno;
    } expected[] = {{17, GPIO_V2_LINE_EVENT_RISING_EDGE, 1, 1},
                    {17, GPIO_V2_LINE_EVENT_FALLING_EDGE, 2, 2},
                    {18, GPIO_V2_LINE_EVENT_RISING_EDGE, 3, 1}};
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].offset, events[i].offset);
        EXPECT_EQ(expected[i].id, events[i].id);
        EXPECT_EQ(expected[i].seqno, events[i].seqno);
        EXPECT_EQ(expected[i].lineSeqno, events[i].line_seqno);
    }
    EXPECT_LE(events[0].timestamp_ns, events[2].timestamp_ns);
    // Taken after the read, so no stamp on the same clock may be later.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_LE(events[2].timestamp_ns,
              static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec))
        << "CLOCK_MONOTONIC stamps";
    EXPECT_EQ(0, Readable(line));
    // The log holds the three events delivered, not the eight there was room for.
    EXPECT_EQ(3u * sizeof(gpio_v2_line_event),
              Transfers(std::string("gpiochip0:line")).back().in.size());

    // Non-blocking, nothing waiting: EAGAIN.
    ASSERT_EQ(0, fcntl(line, F_SETFL, O_NONBLOCK));
    gpio_v2_line_event event{};
    EXPECT_EQ(-1, read(line, &event, sizeof event));
    EXPECT_EQ(EAGAIN, errno);
    close(line);
    close(chip);
}

TEST_F(GpioChardevTest, PointersTheKernelRefusesAreRefusedAsItRefusesThem)
{
    Start(kPi4);
    const int chip = OpenChip();
    // One page that cannot be touched at all and one that can be read but not written, for the two
    // directions in which the kernel copies.
    const ProtectedPage unmapped(PROT_NONE);
    const ProtectedPage readOnly(PROT_READ);
    EXPECT_EQ(EFAULT, ErrnoOf(ioctl(chip, GPIO_V2_GET_LINE_IOCTL, unmapped.as())));
    // Chip information is written to the program, so a page that can only be read is not enough.
    EXPECT_EQ(EFAULT, ErrnoOf(ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, readOnly.as())));
    const int line = Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT | kBothEdges);
    ASSERT_GE(line, 0);
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    // The copy out fails after an event is already waiting, the case in which it could get lost.
    EXPECT_EQ(EFAULT, ErrnoOf(read(line, readOnly.as(), sizeof(gpio_v2_line_event))));
    // Room for two, one returned: the event was neither lost nor queued twice.
    EXPECT_EQ(1u, ReadEvents(line, 2).size()) << "the event the program could not take waits";
    close(line);
    close(chip);
}

TEST_F(GpioChardevTest, AFullQueueDropsTheOldestEvent)
{
    Start(kPi4);
    const int chip = OpenChip();
    const int line = Request(chip, {17},
                             GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                                 GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME,
                             [](gpio_v2_line_request& r) { r.event_buffer_size = 3; });
    ASSERT_GE(line, 0);
    // Only rising edges were asked for, so six pulses make events 1 to 6, and a queue of four
    // keeps 3 to 6.
    for (int pulse = 0; pulse < 6; ++pulse)
    {
        ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 0));
    }
    const std::vector<gpio_v2_line_event> events = ReadEvents(line, 8);
    ASSERT_EQ(4u, events.size()) << "3 rounded up to the kernel FIFO's 4";
    EXPECT_EQ(3u, events[0].seqno) << "the first two were dropped";
    EXPECT_EQ(6u, events[3].seqno);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The wide tolerance is enough to tell the clocks apart, as monotonic time does not count from
    // 1970.
    EXPECT_NEAR(static_cast<double>(now.tv_sec), events[3].timestamp_ns / 1e9, 60.0)
        << "CLOCK_REALTIME stamps when asked";
    close(line);

    // A v1 event line holds 16 and drops the newest.
    gpioevent_request request{};
    request.lineoffset = 17;
    request.handleflags = GPIOHANDLE_REQUEST_INPUT;
    request.eventflags = GPIOEVENT_REQUEST_BOTH_EDGES;
    ASSERT_EQ(0, ioctl(chip, GPIO_GET_LINEEVENT_IOCTL, &request));
    // Ten pulses make 20 edges for a queue of 16.
    for (int pulse = 0; pulse < 10; ++pulse)
    {
        ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 0));
    }
    gpioevent_data v1[32];
    ASSERT_EQ(static_cast<ssize_t>(16 * sizeof(gpioevent_data)), read(request.fd, v1, sizeof v1));
    // The first edge is still there, so it is the last four that were dropped. Edges alternate,
    // which makes the sixteenth a falling one.
    EXPECT_EQ(GPIOEVENT_EVENT_RISING_EDGE, v1[0].id);
    EXPECT_EQ(GPIOEVENT_EVENT_FALLING_EDGE, v1[15].id);
    gpiohandle_data values{};
    // An event descriptor also answers for its line's value, but as an input it cannot be set.
    ASSERT_EQ(0, ioctl(request.fd, GPIOHANDLE_GET_LINE_VALUES_IOCTL, &values));
    EXPECT_EQ(0, values.values[0]);
    EXPECT_EQ(-1, ioctl(request.fd, GPIOHANDLE_SET_LINE_VALUES_IOCTL, &values));
    EXPECT_EQ(EINVAL, errno);
    close(request.fd);
    close(chip);
}

TEST_F(GpioChardevTest, ABlockingReadWaitsForAnEdgeAndIsACancellationPoint)
{
    Start(kPi4);
    const int chip = OpenChip();
    const int line = Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_FALLING);
    ASSERT_GE(line, 0);
    // Set by the reader thread and checked after the join; EXPECT_TRUE then sees both the size of
    // the read and the kind of edge.
    std::atomic<bool> read_{false};
    std::thread reader([&] {
        gpio_v2_line_event event{};
        read_ = read(line, &event, sizeof event) == static_cast<ssize_t>(sizeof event) &&
                event.id == GPIO_V2_LINE_EVENT_FALLING_EDGE;
    });
    // Rising is not requested, so this wakes nobody; it only makes the fall below possible.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    // The event is queued if the reader has not reached its read yet, so the order in which the
    // threads run does not matter.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 0));
    reader.join();
    EXPECT_TRUE(read_);

    // A raw pthread, since std::thread offers no way to cancel.
    pthread_t blocked;
    ASSERT_EQ(0, pthread_create(
                     &blocked, nullptr,
                     [](void* fd) -> void* {
                         // Not on the stack that the cancellation unwinds: AddressSanitizer
                         // would find its red zones still poisoned as the thread ends.
                         static gpio_v2_line_event event;
                         (void)!read(*static_cast<int*>(fd), &event, sizeof event);
                         return nullptr;
                     },
                     const_cast<int*>(&line)));
    // If the thread has not reached its read yet, the request stays pending and takes effect
    // there. No edge comes, so without cancellation the join would hang.
    ASSERT_EQ(0, pthread_cancel(blocked));
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(blocked, &result));
    // This value, rather than the null pointer returned after the read, proves that the thread
    // ended inside it.
    EXPECT_EQ(PTHREAD_CANCELED, result);
    close(line);
    close(chip);
}

TEST_F(GpioChardevTest, V1HandlesSetAndReconfigureTheirLines)
{
    Start(kPi4);
    const int chip = OpenChip();
    gpiohandle_request request{};
    request.lineoffsets[0] = 5;
    request.lineoffsets[1] = 6;
    request.lines = 2;
    request.flags = GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_ACTIVE_LOW;
    request.default_values[0] = 1;
    std::strcpy(request.consumer_label, "handle");
    ASSERT_EQ(0, ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &request));
    EXPECT_EQ(0, Level(5)) << "active low: logical 1 is the low level";
    EXPECT_EQ(1, Level(6));
    gpioline_info info{};
    info.line_offset = 5;
    ASSERT_EQ(0, ioctl(chip, GPIO_GET_LINEINFO_IOCTL, &info));
    EXPECT_EQ(GPIOLINE_FLAG_KERNEL | GPIOLINE_FLAG_IS_OUT | GPIOLINE_FLAG_ACTIVE_LOW, info.flags);
    EXPECT_STREQ("handle", info.consumer);
    gpiohandle_data values{};
    values.values[1] = 1;
    ASSERT_EQ(0, ioctl(request.fd, GPIOHANDLE_SET_LINE_VALUES_IOCTL, &values));
    EXPECT_EQ(1, Level(5));
    EXPECT_EQ(0, Level(6));

    gpiohandle_config config{};
    // The new flags replace the old ones entirely, so leaving out a direction does not mean
    // keeping the present one.
    config.flags = GPIOHANDLE_REQUEST_ACTIVE_LOW;
    EXPECT_EQ(-1, ioctl(request.fd, GPIOHANDLE_SET_CONFIG_IOCTL, &config)) << "no direction";
    EXPECT_EQ(EINVAL, errno);
    // Active low is gone as well, so the values read from here on are the plain levels.
    config.flags = GPIOHANDLE_REQUEST_INPUT;
    ASSERT_EQ(0, ioctl(request.fd, GPIOHANDLE_SET_CONFIG_IOCTL, &config));
    EXPECT_EQ(0, Mode(5));
    ASSERT_EQ(0, OrvelSimGpioSetInput(6, 1));
    ASSERT_EQ(0, ioctl(request.fd, GPIOHANDLE_GET_LINE_VALUES_IOCTL, &values));
    EXPECT_EQ(0, values.values[0]);
    EXPECT_EQ(1, values.values[1]);
    // The descriptor was opened for output, but the lines' present direction decides.
    EXPECT_EQ(-1, ioctl(request.fd, GPIOHANDLE_SET_LINE_VALUES_IOCTL, &values));
    EXPECT_EQ(EPERM, errno);
    close(request.fd);

    gpioevent_request event{};
    event.lineoffset = 7;
    event.handleflags = GPIOHANDLE_REQUEST_OUTPUT;
    EXPECT_EQ(-1, ioctl(chip, GPIO_GET_LINEEVENT_IOCTL, &event)) << "events of an output";
    EXPECT_EQ(EINVAL, errno);
    close(chip);
}

TEST_F(GpioChardevTest, ADebouncedLineReportsALevelOnceItHasHeld)
{
    Start(kPi4);
    // With simulated time the sleeps below last exactly as long as written, which a period of 1000
    // us needs.
    ASSERT_EQ(0, OrvelSimClockSimulate(100, 0));
    const int chip = OpenChip();
    const int line =
        Request(chip, {17}, GPIO_V2_LINE_FLAG_INPUT | kBothEdges, [](gpio_v2_line_request& r) {
            r.config.num_attrs = 1;
            r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
            r.config.attrs[0].attr.debounce_period_us = 1000;
            r.config.attrs[0].mask = 1;
        });
    ASSERT_GE(line, 0);
    const gpio_v2_line_info info = LineInfo(chip, 17);
    ASSERT_EQ(1u, info.num_attrs);
    // The line information reports the period as an attribute, not as a flag.
    EXPECT_EQ(1000u, info.attrs[0].debounce_period_us);
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    usleep(500);
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 0)); // a bounce within the period
    // The period starts again at this last change, 500 us after the first rise.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    usleep(500);
    // 1000 us after the first rise but only 500 after the bounce: a debouncer that ignored the
    // bounce would report here.
    EXPECT_EQ(0, Readable(line));
    EXPECT_EQ(0, Values(line, 1)) << "the debounced level is still low";
    // Makes 1100 us without a change, past the period.
    usleep(600);
    EXPECT_EQ(POLLIN, Readable(line));
    const std::vector<gpio_v2_line_event> events = ReadEvents(line, 4);
    // The bounce leaves no trace: three changes of the pin give a single event.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(GPIO_V2_LINE_EVENT_RISING_EDGE, events[0].id);
    EXPECT_EQ(1, Values(line, 1));
    close(line);
    close(chip);
}
} // namespace
