// What the simulated Pi itself costs a program: a simulated SPI message and SMBus transfer
// against a plain ioctl on a real descriptor of this machine, a call that the simulator
// passes through against the same call with no simulation, the CPU that the simulator's
// threads take while the program does nothing, and the memory its transaction log holds.
#include "BenchScenario.hpp"
#include "LowTime.hpp"

#include "OrvelSim.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using orvelbench::DefaultStack;

constexpr int kAin8Aout2Address = 0x20;
constexpr uint8_t kInfoAction = 16;
constexpr size_t kInfoBytes = 32;
constexpr size_t kAdcFrameBytes = 16;

// A pipe: the real descriptor the plain ioctl goes to.
class Pipe
{
  public:
    Pipe()
    {
        if (pipe(mEnds) != 0)
        {
            mEnds[0] = mEnds[1] = -1;
        }
    }
    ~Pipe()
    {
        close(mEnds[0]);
        close(mEnds[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return mEnds[0]; }
    int writeEnd() const { return mEnds[1]; }

  private:
    int mEnds[2];
};

// The GPIO register page mapped as a program (or a board object without a GPIO control of
// its caller's) maps it: from then on the simulator moves the pins by itself.
class MappedPins
{
  public:
    MappedPins() : mFd(open("/dev/gpiomem", O_RDWR | O_SYNC))
    {
        mPage = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
    }
    ~MappedPins()
    {
        if (mPage != MAP_FAILED)
        {
            munmap(mPage, 4096);
        }
        close(mFd);
    }
    MappedPins(const MappedPins&) = delete;
    MappedPins& operator=(const MappedPins&) = delete;
    bool ok() const { return mPage != MAP_FAILED; }

  private:
    int mFd;
    void* mPage;
};

// Times `call` in the benchmark's loop, and reports the low end of its single runs too
// (low_ns), which the table uses.
template <typename Call> void measure(benchmark::State& state, Call call)
{
    for (auto _ : state)
    {
        call();
    }
    state.counters["low_ns"] = orvelbench::lowNs(call);
}

// The calls that the simulator passes through, each made straight (to the kernel, or to
// the C library's own clock, where no interposer sees it) and through the entry point that
// every program on the simulated Pi calls.
class IoctlCall
{
  public:
    // FIONREAD on a pipe: a plain ioctl round trip into this machine's kernel, also the
    // yardstick of the simulated transfers.
    bool ok() const { return mPipe.readEnd() >= 0; }
    void direct()
    {
        benchmark::DoNotOptimize(syscall(SYS_ioctl, mPipe.readEnd(), FIONREAD, &mPending));
    }
    void passedThrough() { benchmark::DoNotOptimize(ioctl(mPipe.readEnd(), FIONREAD, &mPending)); }

  private:
    Pipe mPipe;
    int mPending = 0;
};

// A byte written into a pipe and read back.
class PipeCall
{
  public:
    bool ok() const { return mPipe.readEnd() >= 0; }
    void direct()
    {
        benchmark::DoNotOptimize(syscall(SYS_write, mPipe.writeEnd(), &mByte, 1));
        benchmark::DoNotOptimize(syscall(SYS_read, mPipe.readEnd(), &mByte, 1));
    }
    void passedThrough()
    {
        benchmark::DoNotOptimize(write(mPipe.writeEnd(), &mByte, 1));
        benchmark::DoNotOptimize(read(mPipe.readEnd(), &mByte, 1));
    }

  private:
    Pipe mPipe;
    char mByte = 0;
};

// The monotonic clock, the system's vDSO behind the C library.
class ClockCall
{
  public:
    ClockCall()
    {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        mLibcClock = libc ? reinterpret_cast<ClockGettime>(dlsym(libc, "clock_gettime")) : nullptr;
    }
    bool ok() const { return mLibcClock != nullptr; }
    void direct() { benchmark::DoNotOptimize(mLibcClock(CLOCK_MONOTONIC, &mNow)); }
    void passedThrough() { benchmark::DoNotOptimize(clock_gettime(CLOCK_MONOTONIC, &mNow)); }

  private:
    using ClockGettime = int (*)(clockid_t, timespec*);
    ClockGettime mLibcClock = nullptr;
    timespec mNow{};
};

// The call made straight while no simulation runs: its cost without the simulator.
template <typename Call> void BM_Plain(benchmark::State& state)
{
    OrvelSimStop();
    Call call;
    if (!call.ok())
    {
        state.SkipWithError("cannot make the call");
        return;
    }
    measure(state, [&] { call.direct(); });
}
BENCHMARK_TEMPLATE(BM_Plain, IoctlCall);
BENCHMARK_TEMPLATE(BM_Plain, PipeCall);
BENCHMARK_TEMPLATE(BM_Plain, ClockCall);

// The call through the entry point while a simulation runs and the program has mapped the
// GPIO registers (the state in which the simulator used to keep a thread of its own busy),
// its samples taken in turns with the straight call's in the same state: the entry
// point's own share, which the machine's drift between benchmarks does not blur.
template <typename Call> void BM_PassedThrough(benchmark::State& state)
{
    DefaultStack stack;
    MappedPins pins;
    Call call;
    if (!pins.ok() || !call.ok())
    {
        state.SkipWithError("cannot map the GPIO registers or make the call");
        return;
    }
    for (auto _ : state)
    {
        call.passedThrough();
    }
    const auto [directNs, passedNs] =
        orvelbench::lowNsInTurns([&] { call.direct(); }, [&] { call.passedThrough(); });
    state.counters["low_ns"] = passedNs;
    state.counters["direct_low_ns"] = directNs;
}
BENCHMARK_TEMPLATE(BM_PassedThrough, IoctlCall);
BENCHMARK_TEMPLATE(BM_PassedThrough, PipeCall);
BENCHMARK_TEMPLATE(BM_PassedThrough, ClockCall);

// One 16-byte SPI message to the AIN8-AOUT2 board's ADC.
void BM_SimulatedSpiMessage(benchmark::State& state)
{
    DefaultStack stack;
    MappedPins pins;
    const int fd = open("/dev/spidev0.0", O_RDWR);
    uint8_t out[kAdcFrameBytes] = {};
    uint8_t in[kAdcFrameBytes] = {};
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(out);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(in);
    transfer.len = kAdcFrameBytes;
    transfer.speed_hz = 10000000;
    measure(state, [&] { benchmark::DoNotOptimize(ioctl(fd, SPI_IOC_MESSAGE(1), &transfer)); });
    close(fd);
}
BENCHMARK(BM_SimulatedSpiMessage);

// One SMBus I2C-block read of the AIN8-AOUT2 board's 32-byte information record.
void BM_SimulatedSmbusTransfer(benchmark::State& state)
{
    DefaultStack stack;
    const int fd = open("/dev/i2c-1", O_RDWR);
    ioctl(fd, I2C_SLAVE, kAin8Aout2Address);
    i2c_smbus_data data{};
    i2c_smbus_ioctl_data request{I2C_SMBUS_READ, kInfoAction, I2C_SMBUS_I2C_BLOCK_DATA, &data};
    measure(state, [&] {
        data.block[0] = kInfoBytes;
        benchmark::DoNotOptimize(ioctl(fd, I2C_SMBUS, &request));
    });
    close(fd);
}
BENCHMARK(BM_SimulatedSmbusTransfer);

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The share of one core that the process takes while its only thread sleeps, the GPIO
// registers mapped and no board busy: what the simulator's own threads burn.
void BM_IdleCpu(benchmark::State& state)
{
    DefaultStack stack;
    MappedPins pins;
    const timespec idle{0, 200000000};
    double busy = 0;
    double elapsed = 0;
    for (auto _ : state)
    {
        const double cpu = processCpuSeconds();
        const double start = monotonicSeconds();
        nanosleep(&idle, nullptr);
        busy += processCpuSeconds() - cpu;
        elapsed += monotonicSeconds() - start;
    }
    state.counters["core_percent"] = benchmark::Counter(100.0 * busy / elapsed);
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseRealTime();

// The memory that a full transaction log holds: a long-running program's SPI messages
// logged until the log stops growing at its bound.
void BM_FullLogMemory(benchmark::State& state)
{
    DefaultStack stack;
    const int fd = open("/dev/spidev0.0", O_RDWR);
    uint8_t frame[kAdcFrameBytes] = {};
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(frame);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(frame);
    transfer.len = kAdcFrameBytes;
    const size_t before = mallinfo2().uordblks;
    constexpr size_t kBatch = 10000;
    constexpr size_t kMostMessages = 10000000;
    size_t entries = 0;
    for (auto _ : state)
    {
        OrvelSimLogClear();
        for (size_t sent = 0; sent < kMostMessages; sent += kBatch)
        {
            for (size_t i = 0; i < kBatch; ++i)
            {
                ioctl(fd, SPI_IOC_MESSAGE(1), &transfer);
            }
            const size_t held = OrvelSimLogCount();
            if (held == entries)
            {
                break;
            }
            entries = held;
        }
    }
    state.counters["entries"] = benchmark::Counter(static_cast<double>(entries));
    state.counters["log_MB"] =
        benchmark::Counter(static_cast<double>(mallinfo2().uordblks - before) / 1e6);
    close(fd);
}
BENCHMARK(BM_FullLogMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
