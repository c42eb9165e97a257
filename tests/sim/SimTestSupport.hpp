// What the tests of the simulator itself share beyond the fixture: the GPIO register page
// mapped as a program maps it, a file written as a program writes it, a CAN socket opened
// as a program opens it, and an AD7193 reached with plain frames.
#pragma once

#include "RawDevices.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orveltest
{
// The result of writing `text` to a file as a program does: the count, or -errno.
inline long WriteText(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
    {
        return -errno;
    }
    const ssize_t count = write(fd, text.data(), text.size());
    const long result = count < 0 ? -errno : count;
    close(fd);
    return result;
}

// The GPIO page through `node` (at physical address `physical` for /dev/mem; /dev/gpiomem
// maps the GPIO block whatever the offset), unmapped when dropped.
class MappedGpio
{
  public:
    explicit MappedGpio(const char* node = "/dev/gpiomem", uint64_t physical = 0)
    {
        int fd = open(node, O_RDWR | O_SYNC);
        EXPECT_GE(fd, 0) << node;
        mPage = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                     static_cast<off_t>(physical));
        close(fd); // the mapping outlives the descriptor, as on the Pi
        EXPECT_NE(MAP_FAILED, mPage) << node;
    }
    ~MappedGpio()
    {
        if (mPage != MAP_FAILED)
        {
            munmap(mPage, kPageSize);
        }
    }
    MappedGpio(const MappedGpio&) = delete;
    MappedGpio& operator=(const MappedGpio&) = delete;

    volatile uint32_t* words() const { return static_cast<volatile uint32_t*>(mPage); }

  private:
    static constexpr size_t kPageSize = 4096;
    void* mPage = MAP_FAILED;
};

// Reads the level word GPLEV0 of a mapped GPIO page, and makes no call, until pin `pin`
// (0..31) reads high, as a program does that waits for a line with nothing but loads:
// only the simulator's own pin applier can raise it meanwhile. False after `limitMs` of
// real time, far beyond the moment that the applier runs on a machine however loaded.
inline bool SpinUntilHigh(volatile uint32_t* gpio, int pin, int limitMs = 20000)
{
    constexpr size_t kGplev0 = 13;
    constexpr int kSpinsBetweenClockReads = 4096;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (long spin = 1; (gpio[kGplev0] & (1u << pin)) == 0; ++spin)
    {
        if (spin % kSpinsBetweenClockReads == 0 && std::chrono::steady_clock::now() > until)
        {
            return false;
        }
    }
    return true;
}

// A page of the test's memory with the given protection (PROT_NONE: no access at all,
// PROT_READ: read only): where a program's pointer can point that the kernel refuses to
// read from or to write to.
class ProtectedPage
{
  public:
    explicit ProtectedPage(int protection)
        : mPage(mmap(nullptr, kPageSize, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        EXPECT_NE(MAP_FAILED, mPage);
    }
    ~ProtectedPage() { munmap(mPage, kPageSize); }
    ProtectedPage(const ProtectedPage&) = delete;
    ProtectedPage& operator=(const ProtectedPage&) = delete;

    template <typename T = uint8_t> T* as() const { return static_cast<T*>(mPage); }

  private:
    static constexpr size_t kPageSize = 4096;
    void* mPage;
};

// The entries opendir() finds, "." and ".." left out; or {"errno <n>"}.
inline std::set<std::string> ListDirectory(const std::string& path)
{
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
    {
        return {"errno " + std::to_string(errno)};
    }
    std::set<std::string> names;
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.insert(name);
        }
    }
    EXPECT_EQ(0, closedir(directory));
    return names;
}

// A raw CAN socket bound to interface index `index` (0: all), its reads waiting 100 ms.
inline int OpenRawCanSocket(int index)
{
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    EXPECT_GE(fd, 0);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = index;
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    const timeval timeout{0, 100000};
    EXPECT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout));
    return fd;
}

// The errno of a system call's result: 0 when it did not fail.
inline int ErrnoOf(long result)
{
    return result < 0 ? errno : 0;
}

// The threads of this process: a test that starts none sees 1 while the simulator keeps
// no thread of its own.
inline int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
        {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

// Waits for the process to be down to `count` threads again; false after `limitMs`, far
// beyond the moment that the simulator's threads end.
inline bool AwaitThreadCount(int count, int limitMs = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (ThreadCount() != count)
    {
        if (std::chrono::steady_clock::now() > until)
        {
            return false;
        }
        usleep(1000);
    }
    return true;
}
} // namespace orveltest

namespace orveltest
{
// An AD7193 on a spidev node, reached with plain frames: the communications byte, then the
// register's bytes, most significant first.
class RawAd7193
{
  public:
    explicit RawAd7193(const char* node) : mNode(node) {}

    // One frame in SPI mode `mode`: the bytes clocked in.
    std::vector<uint8_t> Frame(const std::vector<uint8_t>& out, uint8_t mode = 3) const
    {
        return SpiExchange(mNode, out, mode);
    }

    // Writes `bytes` bytes of value after the communications byte `command`.
    void Write(uint8_t command, uint32_t value, size_t bytes = 3) const
    {
        std::vector<uint8_t> out{command};
        for (size_t i = bytes; i-- > 0;)
        {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        Frame(out);
    }

    // Register `reg` of `bytes` bytes.
    uint32_t Read(int reg, size_t bytes) const
    {
        std::vector<uint8_t> out(1 + bytes, 0);
        out[0] = static_cast<uint8_t>(0x40 | (reg << 3));
        const std::vector<uint8_t> in = Frame(out);
        uint32_t value = 0;
        for (size_t i = 1; i < in.size(); ++i)
        {
            value = (value << 8) | in[i];
        }
        return value;
    }

    uint8_t Status() const { return static_cast<uint8_t>(Read(0, 1)); }

    // Polls the status until RDY is low; false after `limitMs`, far beyond any wait a
    // test expects.
    bool AwaitReady(int limitMs = 2000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while ((Status() & 0x80) != 0)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                return false;
            }
            usleep(100);
        }
        return true;
    }

    // The next result with the status appended: (status, code).
    std::pair<uint8_t, uint32_t> NextResult() const
    {
        EXPECT_TRUE(AwaitReady());
        const uint32_t value = Read(3, 4);
        return {static_cast<uint8_t>(value), value >> 8};
    }

    // One single conversion (filter word 1, status appended) of channel `channel` with the
    // configuration `config`: its code.
    uint32_t Convert(uint32_t config, int channel) const
    {
        Write(0x10, config | (1u << (8 + channel)));
        Write(0x08, 0x380001);
        return NextResult().second;
    }

  private:
    const char* mNode;
};
} // namespace orveltest
