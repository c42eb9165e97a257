/*
 * Makes the system calls behind a py-spidev open, a Python sleep and the library's GPIO set-up
 * directly. The descriptor from pySpidevOpen is the caller's to close, while PiRegisters keeps its
 * mappings until it is destroyed.
 */
#include "RawCalls.hpp"

#include <cstdio>
#include <ctime>
#include <sys/mman.h>

namespace orvelbench::raw
{
int pySpidevOpen(const char* node, uint8_t mode, uint32_t speedHz)
{
    const int fd = open(node, O_RDWR);
    ioctl(fd, SPI_IOC_WR_MODE, &mode);
    ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speedHz);
    return fd;
}
void pySleep(long durationNs)
{
    constexpr long kNanosecondsPerSecond = 1000000000L;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += durationNs % kNanosecondsPerSecond;
    // The carry must be taken before the remainder below drops it: 999500000 ns plus 833334 gives
    // 1000333334, so one second is added and 333334 ns stay.
    deadline.tv_sec +=
        durationNs / kNanosecondsPerSecond + deadline.tv_nsec / kNanosecondsPerSecond;
    deadline.tv_nsec %= kNanosecondsPerSecond;
    // With an absolute deadline, time lost since the clock was read does not lengthen the sleep.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

namespace
{
constexpr uint32_t kPeripheralBase = 0xFE000000; // the BCM2711's
// Clock, GPIO, pads, PWM and ARM timer, in the order the library maps them.
constexpr uint32_t kBlockOffsets[] = {0x101000, 0x200000, 0x100000, 0x20C000, 0x00B000};
constexpr size_t kBlockSize = 4096;
constexpr int kTimerBlock = 4;
// Byte offsets divided by 4 index the block as 32-bit words: 0x408 becomes 0x102.
constexpr size_t kTimerControl = 0x408 / 4;
constexpr size_t kTimerPredivide = 0x41C / 4;
} // namespace

PiRegisters::PiRegisters()
{
    if (FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, cpuinfo) != nullptr &&
               std::strncmp(line, "Revision", 8) != 0)
        {
        }
        std::fclose(cpuinfo);
    }
    const int fd = open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    for (int block = 0; block < kBlocks; ++block)
    {
        mBlocks[block] = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                              kPeripheralBase + kBlockOffsets[block]);
    }
    auto* timer = static_cast<volatile uint32_t*>(mBlocks[kTimerBlock]);
    timer[kTimerControl] = 0x00000280;
    timer[kTimerPredivide] = 0x000000F9;
    // The mappings outlive the descriptor, so it can go now.
    close(fd);
}

PiRegisters::~PiRegisters()
{
    for (void* block : mBlocks)
    {
        munmap(block, kBlockSize);
    }
}
} // namespace orvelbench::raw
