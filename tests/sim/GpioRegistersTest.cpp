// The simulated SoC register pages behind /dev/mem and /dev/gpiomem.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr uint32_t kGpioBlock = 0x200000;
// Offsets from the peripheral base of the SoC, so one list serves each of the chips below.
constexpr uint32_t kBlocks[] = {0x101000, 0x200000, 0x100000, 0x20C000, 0x00B000};
// GPIO word indices.
constexpr int kGpfsel2 = 2;
constexpr int kGpset0 = 7;
constexpr int kGpclr0 = 10;
constexpr int kGplev0 = 13;

constexpr uint64_t kPi4GpioBlock = 0xFE200000;

// There is no SetUp: each test starts its own scenario, because the Pi revision decides which
// physical addresses exist. Most then map the GPIO page and use it as a program would, checking
// the outcome through Level, Mode and the edge counters.
class GpioRegistersTest : public SimTest
{
};

TEST_F(GpioRegistersTest, BlocksSitAtTheBaseOfTheScenariosSoc)
{
    const std::pair<const char*, uint32_t> socs[] = {
        {"900093", 0x20000000}, // Pi Zero: BCM2835
        {"a02082", 0x3F000000}, // Pi 3B: BCM2837
        {"c03111", 0xFE000000}, // Pi 4B: BCM2711
        {"0002", 0x20000000}};  // an old-style code: the first Pi
    for (const auto& [revision, base] : socs)
    {
        SCOPED_TRACE(revision);
        Start(std::string(R"({"pi": {"revision": ")") + revision + R"("}})");
        int fd = open("/dev/mem", O_RDWR | O_SYNC);
        ASSERT_GE(fd, 0);
        for (uint32_t offset : kBlocks)
        {
            void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, base + offset);
            ASSERT_NE(MAP_FAILED, page) << std::hex << base + offset;
            munmap(page, 4096);
        }
        // One page off, or a block of another SoC's base: not registers of this Pi.
        const uint32_t wrong = base == 0x3F000000 ? 0xFE200000 : 0x3F200000;
        for (uint32_t physical : {base + kGpioBlock + 0x1000, wrong})
        {
            EXPECT_EQ(MAP_FAILED, mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, physical));
            EXPECT_EQ(EINVAL, errno);
        }
        close(fd);
        std::vector<Logged> maps = Log("/dev/mem", ORVELSIM_OP_MMAP);
        // Five blocks mapped and two addresses refused make seven entries, the refused ones last.
        // The argument logged is the physical address, and a refused mapping leaves nothing to
        // unmap, hence five unmaps.
        ASSERT_EQ(7u, maps.size());
        EXPECT_EQ(uint64_t{base} + kBlocks[0], maps[0].argument);
        EXPECT_EQ(-EINVAL, maps[6].result);
        EXPECT_EQ(5u, Log("/dev/mem", ORVELSIM_OP_MUNMAP).size());
    }
}

TEST_F(GpioRegistersTest, Bcm2712HasNoSuchBlocks)
{
    Start(R"({"pi": {"revision": "d04170"}})");
    int fd = open("/dev/mem", O_RDWR | O_SYNC);
    // These are the GPIO addresses of the Pi 4 and the Pi 3, which must not be carried over to
    // this SoC.
    EXPECT_EQ(MAP_FAILED, mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0xFE200000));
    EXPECT_EQ(MAP_FAILED, mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0x3F200000));
    close(fd);
}

TEST_F(GpioRegistersTest, GpiomemMapsTheGpioBlockWhateverTheOffset)
{
    Start(pi4Scenario(""));
    // The offset is that of another block, 0xFE000000 + 0x101000, yet the page obtained must be
    // the GPIO one.
    MappedGpio mapping("/dev/gpiomem", 0xFE101000);
    volatile uint32_t* gpio = mapping.words();
    gpio[kGpfsel2] = 0x12345678;
    uint32_t word = 0;
    // The register is named by its byte offset: word 2 lies at byte 8.
    ASSERT_EQ(0, OrvelSimRegisterRead("gpio", 8, &word));
    EXPECT_EQ(0x12345678u, word);
}

TEST_F(GpioRegistersTest, SetAndClearDriveOutputPinsAndLevelsReadThem)
{
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    // Each function select word serves ten pins with three bits each, and 001 means output. Pin 4
    // is at bit 4 * 3 = 12 of word 0, pin 27 at bit 7 * 3 = 21 of word 2.
    gpio[0] = 1u << 12;                                 // pin 4 output
    gpio[kGpfsel2] = 1u << 21;                          // pin 27 output
    gpio[kGpset0] = (1u << 4) | (1u << 27) | (1u << 5); // pin 5 is an input
    EXPECT_EQ(1, Level(4));
    EXPECT_EQ(0, Level(5)) << "an input reads its driven level, not the latch";
    EXPECT_EQ((1u << 4) | (1u << 27), gpio[kGplev0]);
    EXPECT_EQ(0u, gpio[kGpset0]) << "set and clear are write-only triggers";

    gpio[kGpclr0] = 1u << 27;
    EXPECT_EQ(0, Level(27));

    // Now pin 5 is driven from outside. Pin 27 was cleared above, so pins 4 and 5 are the ones
    // left high.
    ASSERT_EQ(0, OrvelSimGpioSetInput(5, 1));
    EXPECT_EQ((1u << 4) | (1u << 5), gpio[kGplev0]);

    // The latch holds while a pin is an input and shows again when it is an output.
    gpio[0] = 1u << 15; // pin 5 output, pin 4 input
    // Pin 5 is high from its latch, set by the first GPSET0 store while it was still an input. Pin
    // 4 falls because nothing drives it as an input.
    EXPECT_EQ(1, Level(5));
    EXPECT_EQ(0, Level(4));
    EXPECT_EQ(1, Mode(5));
}

TEST_F(GpioRegistersTest, APulseWrittenBetweenTwoCallsIsNotLost)
{
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    gpio[0] = 1u << 18; // pin 6 output
    gpio[kGpset0] = 1u << 6;
    uint64_t rising = 0;
    uint64_t falling = 0;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(6, &rising, &falling));
    EXPECT_EQ(1u, rising);
    // The pin ends high as it began, so a comparison of levels would miss the pulse; only the
    // running edge counts show it.
    gpio[kGpclr0] = 1u << 6;
    gpio[kGpset0] = 1u << 6;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(6, &rising, &falling));
    EXPECT_EQ(2u, rising);
    EXPECT_EQ(1u, falling);
    EXPECT_EQ(1, Level(6));
}

TEST_F(GpioRegistersTest, EveryStoreActsAsOnTheSoc)
{
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    gpio[0] = (1u << 12) | (1u << 15) | (1u << 18); // pins 4, 5, 6 output
    // Separate stores to one register with no call between them each take effect.
    gpio[kGpset0] = 1u << 4;
    gpio[kGpset0] = 1u << 5;
    gpio[kGpset0] = 1u << 6;
    gpio[kGpclr0] = 1u << 5;
    EXPECT_EQ((1u << 4) | (1u << 6), gpio[kGplev0]);
    // Read-modify-write forms of the function select, as compilers emit them.
    gpio[1] |= 1u << 3;    // pin 11 output
    gpio[1] &= ~(7u << 3); // and back to input
    gpio[1] |= 1u << 6;    // pin 12 output
    EXPECT_EQ(1u << 6, gpio[1]);
    EXPECT_EQ(0, Mode(11));
    EXPECT_EQ(1, Mode(12));
    // Narrow and wide stores reach the words they cover.
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(gpio);
    bytes[kGpset0 * 4 + 1] = 1u << 4; // pin 12 via the second byte of GPSET0
    EXPECT_EQ(1, Level(12));
    volatile uint64_t* pair = reinterpret_cast<volatile uint64_t*>(gpio + kGpclr0);
    *pair = uint64_t{1} << 12; // GPCLR0 and GPCLR1 in one store
    EXPECT_EQ(0, Level(12));
}

#if defined(__x86_64__)
// Stores of every form a program's code may use on the registers: each puts `value` at
// `to` (and for the wider ones zeros after it).
void StringMove(volatile uint32_t* to, uint32_t value)
{
    uint32_t from[1] = {value};
    void* destination = const_cast<uint32_t*>(to);
    const void* source = from;
    unsigned long count = 1;
    asm volatile("rep movsl" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
}

void StringStore(volatile uint32_t* to, uint32_t value)
{
    void* destination = const_cast<uint32_t*>(to);
    unsigned long count = 1;
    asm volatile("rep stosl" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
}

void Exchange(volatile uint32_t* to, uint32_t value)
{
    asm volatile("xchgl %1, %0" : "+m"(*to), "+r"(value) : : "memory");
}

void LockedAdd(volatile uint32_t* to, uint32_t value)
{
    // GPSETn reads as 0, so the sum is the value.
    asm volatile("lock addl %1, %0" : "+m"(*to) : "r"(value) : "memory");
}

void SseStore(volatile uint32_t* to, uint32_t value)
{
    alignas(16) uint32_t lanes[4] = {value};
    asm volatile("movdqu %1, %%xmm0\n\tmovdqu %%xmm0, %0"
                 : "=m"(*reinterpret_cast<volatile uint32_t(*)[4]>(to))
                 : "m"(lanes)
                 : "xmm0", "memory");
}

__attribute__((target("avx"))) void AvxStore(volatile uint32_t* to, uint32_t value)
{
    alignas(32) uint32_t lanes[8] = {value};
    asm volatile("vmovdqu %1, %%ymm0\n\tvmovdqu %%ymm0, %0\n\tvzeroupper"
                 : "=m"(*reinterpret_cast<volatile uint32_t(*)[8]>(to))
                 : "m"(lanes)
                 : "xmm0", "memory");
}

void LibraryCopy(volatile uint32_t* to, uint32_t value)
{
    volatile size_t size = sizeof value; // not known to the compiler: the library's copy
    std::memcpy(const_cast<uint32_t*>(to), &value, size);
}
#endif

TEST_F(GpioRegistersTest, StoresOfAnyFormActOnceEachAsOnTheSoc)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "stores are trapped on x86-64 only";
#else
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    gpio[0] = 1u << 12; // pin 4 output
    const struct
    {
        const char* name;
        void (*store)(volatile uint32_t*, uint32_t);
        bool supported;
    } forms[] = {
        {"rep movs", StringMove, true},   {"rep stos", StringStore, true},
        {"xchg", Exchange, true},         {"lock add", LockedAdd, true},
        {"SSE", SseStore, true},          {"AVX", AvxStore, __builtin_cpu_supports("avx") != 0},
        {"memcpy", LibraryCopy, true},
    };
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.name);
        if (!form.supported)
        {
            continue;
        }
        uint64_t risingBefore = 0;
        uint64_t falling = 0;
        ASSERT_EQ(0, OrvelSimGpioGetEdges(4, &risingBefore, &falling));
        form.store(gpio + kGpset0, 1u << 4);
        EXPECT_EQ(1, Level(4));
        form.store(gpio + kGpclr0, 1u << 4);
        EXPECT_EQ(0, Level(4));
        uint64_t rising = 0;
        ASSERT_EQ(0, OrvelSimGpioGetEdges(4, &rising, &falling));
        EXPECT_EQ(risingBefore + 1, rising); // one store, one edge
        EXPECT_EQ(1u << 12, gpio[0]);        // nothing else written
    }
#endif
}

namespace
{
// Global because a signal handler receives nothing but the signal number.
sigjmp_buf gFaultJump;
void onOwnFault(int)
{
    // Returning instead would run the faulting store again and fault without end.
    siglongjmp(gFaultJump, 1);
}
} // namespace

TEST_F(GpioRegistersTest, TheProgramsOwnFaultHandlerStillSeesItsFaults)
{
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    struct sigaction own
    {
    };
    own.sa_handler = onOwnFault;
    sigemptyset(&own.sa_mask);
    struct sigaction previous
    {
    };
    ASSERT_EQ(0, sigaction(SIGSEGV, &own, &previous));
    void* readOnly = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, readOnly);
    volatile bool caught = false; // set after siglongjmp returns to sigsetjmp
    if (sigsetjmp(gFaultJump, 1) == 0)
    {
        *static_cast<volatile int*>(readOnly) = 1;
    }
    else
    {
        caught = true;
    }
    EXPECT_TRUE(caught);
    gpio[kGpset0] = 0; // and register stores still work
    munmap(readOnly, 4096);
    ASSERT_EQ(0, sigaction(SIGSEGV, &previous, nullptr));
}

TEST_F(GpioRegistersTest, TheBackgroundApplierUpdatesLevelsWithoutAnyCall)
{
    Start(pi4Scenario(""));
    MappedGpio mapping("/dev/mem", kPi4GpioBlock);
    volatile uint32_t* gpio = mapping.words();
    gpio[0] = 1u << 9; // pin 3 output
    gpio[kGpset0] = 1u << 3;
    EXPECT_TRUE(SpinUntilHigh(gpio, 3));
}

TEST_F(GpioRegistersTest, OpeningTheNodesCanBeRefused)
{
    Start(R"({"pi": {"revision": "c03111", "dev_mem": "EACCES", "dev_gpiomem": "ENOENT"}})");
    EXPECT_EQ(-1, open("/dev/mem", O_RDWR));
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ(-1, open("/dev/gpiomem", O_RDWR));
    EXPECT_EQ(ENOENT, errno);

    Start(pi4Scenario(""));
    // A fault armed without a count strikes once: below, the second mmap of /dev/mem succeeds
    // after the first was refused.
    Fault("/dev/gpiomem", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(-1, open("/dev/gpiomem", O_RDWR));
    EXPECT_EQ(EACCES, errno);
    int fd = open("/dev/mem", O_RDWR);
    Fault("/dev/mem", ORVELSIM_OP_MMAP, ORVELSIM_FAULT_ERRNO, EPERM);
    EXPECT_EQ(MAP_FAILED, mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0xFE200000));
    EXPECT_EQ(EPERM, errno);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0xFE200000);
    EXPECT_NE(MAP_FAILED, page);
    munmap(page, 4096);
    close(fd);
}
} // namespace
