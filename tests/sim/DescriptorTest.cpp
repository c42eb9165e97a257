// Descriptors of the simulated Pi behave as the kernel's: their copies stay simulated and
// the file goes with the last of them, a forked child keeps its copy of the Pi, the waits
// of poll, select and epoll see them as the kernel would, stat() shows the nodes as the
// character devices they are and sysfs as files, directories and links, and every socket
// and glibc's interface calls know the CAN interfaces.
#include "CommsScenario.hpp"
#include "SimTestSupport.hpp"

#include <gmock/gmock.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/can/raw.h>
#include <linux/i2c-dev.h>
#include <net/if.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
class DescriptorTest : public SimTest
{
  protected:
    // An AIN8-AOUT2 at 0x20 of adapter 1 with its converters on /dev/spidev0.0 and 0.1,
    // the SoC's GPIO lines numbered from 0 in sysfs.
    void SetUp() override
    {
        Start(pi4Scenario(ain8Aout2Json(0x20), R"("gpio_sysfs": {"base": 0})"));
    }

    // One SMBus byte read of register 16 (the information record's first byte) on `fd`.
    static int ReadInfoByte(int fd)
    {
        return i2c_smbus_read_byte_data(fd, 16);
    }

    static int i2c_smbus_read_byte_data(int fd, uint8_t command)
    {
        i2c_smbus_data data{};
        i2c_smbus_ioctl_data request{I2C_SMBUS_READ, command, I2C_SMBUS_BYTE_DATA, &data};
        return ioctl(fd, I2C_SMBUS, &request) == 0 ? data.byte : -errno;
    }

    static size_t Closes(const std::string& node) { return Log(node, ORVELSIM_OP_CLOSE).size(); }
};

TEST_F(DescriptorTest, ACopyIsTheSameFileWhichGoesWithItsLastDescriptor)
{
    const struct
    {
        const char* name;
        std::function<int(int)> copy;
    } copies[] = {
        {"dup", [](int fd) { return dup(fd); }},
        {"dup2", [](int fd) { return dup2(fd, 100); }},
        {"dup3", [](int fd) { return dup3(fd, 101, O_CLOEXEC); }},
        {"F_DUPFD", [](int fd) { return fcntl(fd, F_DUPFD, 50); }},
        {"F_DUPFD_CLOEXEC", [](int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 60); }},
    };
    for (const auto& c : copies)
    {
        SCOPED_TRACE(c.name);
        OrvelSimLogClear();
        const int fd = open("/dev/i2c-1", O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ioctl(fd, I2C_SLAVE, 0x20)); // the slave address is the file's
        const int copy = c.copy(fd);
        ASSERT_GE(copy, 0);
        ASSERT_EQ(0, close(fd));
        EXPECT_EQ(0u, Closes("/dev/i2c-1"));
        EXPECT_GE(ReadInfoByte(copy), 0);
        ASSERT_EQ(1u, Transfers("/dev/i2c-1").size());
        EXPECT_EQ(0x20, Transfers("/dev/i2c-1")[0].address);
        ASSERT_EQ(0, close(copy));
        EXPECT_EQ(1u, Closes("/dev/i2c-1"));
    }
}

TEST_F(DescriptorTest, DescriptorsReplacedOrClosedInBulkGiveTheirFilesBack)
{
    // dup2 onto a simulated descriptor closes it; close_range closes the rest.
    const int first = open("/dev/i2c-1", O_RDWR);
    const int second = open("/dev/spidev0.0", O_RDWR);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const int nothing = open("/dev/null", O_RDWR);
    ASSERT_EQ(first, dup2(nothing, first));
    EXPECT_EQ(1u, Closes("/dev/i2c-1"));
    EXPECT_EQ(ENOTTY, ErrnoOf(ioctl(first, I2C_SLAVE, 0x20))); // /dev/null's answer now
    ASSERT_EQ(0, close_range(static_cast<unsigned>(second), static_cast<unsigned>(second), 0));
    EXPECT_EQ(1u, Closes("/dev/spidev0.0"));
    // The number, taken by a real file, is that file's.
    ASSERT_EQ(second, open("/dev/null", O_RDONLY));
    EXPECT_EQ(ENOTTY, ErrnoOf(ioctl(second, I2C_SLAVE, 0x20)));
    close(second);
    close(first);
    close(nothing);
}

TEST_F(DescriptorTest, AForkedChildKeepsItsCopyOfThePiAndItsPinsMove)
{
    // A square wave on pin 6 moves only by the pin applier's hand, which the child's copy of
    // the Pi restarts.
    Start(pi4Scenario(boardJson("AIN8-AOUT2", 0x20), R"("gpio_signals": [{"pin": 6, "period_us": 2000}])"));
    MappedGpio mapping;
    const int fd = open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ioctl(fd, I2C_SLAVE, 0x20));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-safe steps and a status: the child's own simulator answers.
        const bool answered = ReadInfoByte(fd) >= 0 && OrvelSimLogCount() > 0;
        volatile uint32_t* gpio = mapping.words();
        const bool moving = SpinUntilHigh(gpio, 6) && [&] {
            while ((gpio[13] & (1u << 6)) != 0)
            {
            }
            return SpinUntilHigh(gpio, 6);
        }();
        _exit(answered && moving ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent's copy saw none of the child's transfers and still answers.
    EXPECT_TRUE(Transfers("/dev/i2c-1").empty());
    EXPECT_GE(ReadInfoByte(fd), 0);
    close(fd);
}

// The value file of exported line 17 with edges "both", its opening notification taken.
class NotifyingValue
{
  public:
    NotifyingValue()
    {
        EXPECT_EQ(3, WriteText("/sys/class/gpio/export", "17\n"));
        EXPECT_EQ(5, WriteText("/sys/class/gpio/gpio17/edge", "both\n"));
        mFd = open("/sys/class/gpio/gpio17/value", O_RDONLY | O_NONBLOCK);
        EXPECT_GE(mFd, 0);
        Take();
    }
    ~NotifyingValue() { close(mFd); }
    int fd() const { return mFd; }
    // Reads the value from the start, as a program takes a notification.
    void Take()
    {
        char text[4];
        lseek(mFd, 0, SEEK_SET);
        EXPECT_EQ(2, read(mFd, text, sizeof text));
    }

  private:
    int mFd = -1;
};

TEST_F(DescriptorTest, WaitsSeeASysfsNotificationAsPriorityAndError)
{
    NotifyingValue value;
    const int i2c = open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(i2c, 0);
    // Nothing pending: a sysfs file is readable and writable, a device node too.
    pollfd entries[2] = {{value.fd(), POLLPRI | POLLIN, 0}, {i2c, POLLIN | POLLOUT, 0}};
    ASSERT_EQ(2, poll(entries, 2, 0));
    EXPECT_EQ(POLLIN, entries[0].revents);
    EXPECT_EQ(POLLIN | POLLOUT, entries[1].revents);
    fd_set except;
    FD_ZERO(&except);
    FD_SET(value.fd(), &except);
    timeval none{0, 0};
    EXPECT_EQ(0, select(value.fd() + 1, nullptr, nullptr, &except, &none));
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event asked{EPOLLIN | EPOLLPRI | EPOLLET, {}};
    asked.data.u64 = 0xC0FFEE;
    ASSERT_EQ(0, epoll_ctl(epoll, EPOLL_CTL_ADD, value.fd(), &asked));
    epoll_event device{EPOLLIN, {}};
    EXPECT_EQ(EPERM, ErrnoOf(epoll_ctl(epoll, EPOLL_CTL_ADD, i2c, &device)));
    epoll_event got{};
    EXPECT_EQ(0, epoll_wait(epoll, &got, 1, 0));

    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1)); // an edge: a notification
    entries[0].revents = 0;
    ASSERT_EQ(1, poll(entries, 1, 0));
    EXPECT_EQ(POLLIN | POLLPRI | POLLERR, entries[0].revents);
    FD_SET(value.fd(), &except);
    EXPECT_EQ(1, select(value.fd() + 1, nullptr, nullptr, &except, &none));
    EXPECT_TRUE(FD_ISSET(value.fd(), &except));
    ASSERT_EQ(1, epoll_wait(epoll, &got, 1, 0));
    EXPECT_EQ(0xC0FFEEu, got.data.u64);
    EXPECT_EQ(static_cast<uint32_t>(EPOLLIN | EPOLLPRI | EPOLLERR), got.events);
    value.Take();
    EXPECT_EQ(0, epoll_wait(epoll, &got, 1, 0));
    close(epoll);
    close(i2c);
}

TEST_F(DescriptorTest, WritesPastTheInterposersReachSysfs)
{
    // stdio writes through glibc's own calls, as a shell's echo does.
    const int fd = open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_GE(fd, 0);
    FILE* stream = fdopen(dup(fd), "w");
    ASSERT_NE(nullptr, stream);
    ASSERT_GT(std::fputs("17\n", stream), 0);
    ASSERT_EQ(0, std::fflush(stream));
    struct stat status;
    EXPECT_EQ(0, stat("/sys/class/gpio/gpio17/value", &status));
    std::fclose(stream);
    close(fd);
}

TEST_F(DescriptorTest, NodesAreTheKernelsCharacterDevices)
{
    Start(pi4Scenario(boardJson("AIN8-AOUT2", 0x20),
                      R"("i2c": [{"adapter": 3}], "serial": [{"port": 0}, {"port": 1}],
                         "spi": {"nodes": [{"bus": 0, "cs": 0}, {"bus": 0, "cs": 1}, {"bus": 1, "cs": 0}]})"));
    const struct
    {
        const char* node;
        unsigned major;
        unsigned minor;
        mode_t permissions;
    } nodes[] = {
        {"/dev/i2c-1", 89, 1, 0660},      {"/dev/i2c-3", 89, 3, 0660},
        {"/dev/spidev0.0", 153, 0, 0660}, {"/dev/spidev1.0", 153, 2, 0660},
        {"/dev/ttySC1", 204, 9, 0660},    {"/dev/mem", 1, 1, 0640},
        {"/dev/gpiochip0", 254, 0, 0660},
    };
    for (const auto& n : nodes)
    {
        SCOPED_TRACE(n.node);
        struct stat byPath
        {
        };
        ASSERT_EQ(0, stat(n.node, &byPath));
        EXPECT_TRUE(S_ISCHR(byPath.st_mode));
        EXPECT_EQ(n.permissions, byPath.st_mode & 07777);
        EXPECT_EQ(makedev(n.major, n.minor), byPath.st_rdev);
        struct statx extended
        {
        };
        ASSERT_EQ(0, statx(AT_FDCWD, n.node, 0, STATX_BASIC_STATS, &extended));
        EXPECT_EQ(n.major, extended.stx_rdev_major);
        EXPECT_EQ(n.minor, extended.stx_rdev_minor);
        EXPECT_EQ(0, access(n.node, R_OK | W_OK));
        const int fd = open(n.node, O_RDWR);
        ASSERT_GE(fd, 0);
        struct stat byDescriptor
        {
        };
        ASSERT_EQ(0, fstat(fd, &byDescriptor));
        EXPECT_TRUE(S_ISCHR(byDescriptor.st_mode));
        EXPECT_EQ(byPath.st_rdev, byDescriptor.st_rdev);
        close(fd);
    }
    struct stat missing;
    EXPECT_EQ(ENOENT, ErrnoOf(stat("/dev/i2c-2", &missing)));
    EXPECT_EQ(ENOENT, ErrnoOf(stat("/dev/ttySC7", &missing)));
}

TEST_F(DescriptorTest, SysfsHasFilesDirectoriesAndLinksAsAPisKernel)
{
    Start(pi4Scenario("", R"("i2c": [{"adapter": 1}], "serial": [{"port": 0}],
                             "can": [{"interfaces": [0]}], "gpio_sysfs": {"base": 0})"));
    struct stat status;
    ASSERT_EQ(0, stat("/sys/class/gpio/export", &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(0200u, status.st_mode & 07777);
    ASSERT_EQ(0, stat("/sys/class/gpio", &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // A class entry is a link into its device, which reads through it.
    const char* const tty = "/sys/class/tty/ttySC0";
    ASSERT_EQ(0, lstat(tty, &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(0, stat(tty, &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(tty, target, sizeof target - 1), 0);
    EXPECT_EQ("../../devices/platform/soc/fe204000.spi/spi_master/spi0/spi0.0/tty/ttySC0",
              std::string(target));
    ASSERT_EQ(0, stat("/sys/class/tty/ttySC0/device", &status)); // a link in a linked directory
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, realpath("/sys/class/tty/ttySC0/device/subsystem", resolved));
    EXPECT_EQ("/sys/bus/spi", std::string(resolved));
    EXPECT_EQ(EINVAL, ErrnoOf(readlink("/sys/class/gpio/export", target, sizeof target)));
    const struct
    {
        const char* path;
        const char* text;
    } attributes[] = {{"/sys/class/tty/ttySC0/dev", "204:8\n"},
                      {"/sys/class/i2c-dev/i2c-1/dev", "89:1\n"},
                      {"/sys/class/i2c-dev/i2c-1/name", "bcm2835 (i2c@7e804000)\n"},
                      {"/sys/class/net/can0/type", "280\n"},
                      {"/sys/class/net/can0/ifindex", "1\n"}};
    for (const auto& a : attributes)
    {
        SCOPED_TRACE(a.path);
        FILE* stream = std::fopen(a.path, "r");
        ASSERT_NE(nullptr, stream);
        char line[64] = {};
        ASSERT_NE(nullptr, std::fgets(line, sizeof line, stream));
        EXPECT_EQ(a.text, std::string(line));
        std::fclose(stream);
    }
    EXPECT_THAT(ListDirectory("/sys/class/i2c-dev"), testing::ElementsAre("i2c-1"));
    EXPECT_THAT(ListDirectory("/sys/class/tty"), testing::Contains("ttySC0"));
    EXPECT_THAT(ListDirectory("/dev"), testing::IsSupersetOf({"ttySC0", "i2c-1", "mem"}));
}

TEST_F(DescriptorTest, EverySocketAndGlibcKnowTheCanInterfaces)
{
    Start(commsScenario());
    EXPECT_EQ(2u, if_nametoindex("can1"));
    char name[IF_NAMESIZE] = {};
    ASSERT_NE(nullptr, if_indextoname(3, name));
    EXPECT_STREQ("can2", name);
    // On a socket of another family, as glibc's own lookups ask.
    const int inet = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(inet, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "can0");
    ASSERT_EQ(0, ioctl(inet, SIOCGIFINDEX, &request));
    EXPECT_EQ(1, request.ifr_ifindex);
    request.ifr_ifindex = 2;
    ASSERT_EQ(0, ioctl(inet, SIOCGIFNAME, &request));
    EXPECT_STREQ("can1", request.ifr_name);
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    EXPECT_EQ(0, ioctl(inet, SIOCGIFINDEX, &request)); // the host's own pass on
    close(inet);
    struct if_nameindex* all = if_nameindex();
    ASSERT_NE(nullptr, all);
    std::vector<std::string> names;
    for (struct if_nameindex* entry = all; entry->if_index != 0; ++entry)
    {
        names.push_back(entry->if_name);
    }
    if_freenameindex(all);
    EXPECT_THAT(names, testing::IsSupersetOf({"can0", "can1", "can2"}));
}

TEST_F(DescriptorTest, ACanSocketNamesTheInterfaceAndOriginOfEachFrame)
{
    Start(commsScenario());
    const auto raw = [](int index) {
        const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
        sockaddr_can address{};
        address.can_family = AF_CAN;
        address.can_ifindex = index;
        EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        return fd;
    };
    const int any = raw(0);
    const int sender = raw(1);
    const int own = 1;
    ASSERT_EQ(0, setsockopt(sender, SOL_CAN_RAW, CAN_RAW_RECV_OWN_MSGS, &own, sizeof own));
    const can_frame frame = makeFrame(0x123, {1, 2});
    ASSERT_EQ(16, write(sender, &frame, sizeof frame));
    const auto receive = [](int fd) {
        struct Received
        {
            ssize_t count;
            int index;
            int flags;
            canid_t id;
        } got{};
        can_frame in{};
        iovec piece{&in, sizeof(canfd_frame)}; // as a reader of FD frames asks
        sockaddr_can from{};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        got.count = recvmsg(fd, &message, MSG_DONTWAIT);
        got.index = from.can_ifindex;
        got.flags = message.msg_flags & (MSG_DONTROUTE | MSG_CONFIRM | MSG_TRUNC);
        got.id = in.can_id;
        return got;
    };
    // The "any" socket hears the frame on can0 (looped back on this host) and, off the
    // bus, on can1; the sender hears its own, confirmed.
    const auto first = receive(any);
    EXPECT_EQ(16, first.count);
    EXPECT_EQ(1, first.index);
    EXPECT_EQ(MSG_DONTROUTE, first.flags);
    const auto second = receive(any);
    EXPECT_EQ(16, second.count);
    EXPECT_EQ(2, second.index);
    EXPECT_EQ(0, second.flags);
    const auto echo = receive(sender);
    EXPECT_EQ(MSG_DONTROUTE | MSG_CONFIRM, echo.flags);
    EXPECT_EQ(0x123u, echo.id);
    EXPECT_EQ(EAGAIN, ErrnoOf(receive(any).count));
    close(any);
    close(sender);
}
} // namespace
