// The simulated Pi 5's GPIO registers: RP1's GPIO window behind /dev/gpiomem0 and /dev/mem,
// its atomic aliases, and the one pin model the boards reach through it.
#include "SimTest.hpp"
#include "SimTestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace orveltest;

namespace
{
constexpr size_t kWindow = 0x30000;
constexpr uint64_t kPhysical = 0x1f000d0000;
// Byte offsets in the window.
constexpr uint32_t kIoBank0 = 0x00000;
constexpr uint32_t kSysRio0 = 0x10000;
constexpr uint32_t kPadsBank0 = 0x20000;
constexpr uint32_t kXor = 0x1000;
constexpr uint32_t kSet = 0x2000;
constexpr uint32_t kClear = 0x3000;
constexpr uint32_t kOut = 0x0;
constexpr uint32_t kOe = 0x4;
constexpr uint32_t kSyncIn = 0x8;
constexpr uint32_t kFuncselGpio = 5;
constexpr uint32_t kFuncselNone = 0x1f;

uint32_t Ctrl(int pin)
{
    return kIoBank0 + 8u * static_cast<uint32_t>(pin) + 4u;
}

uint32_t Pad(int pin)
{
    return kPadsBank0 + 4u + 4u * static_cast<uint32_t>(pin);
}

std::string Pi5Scenario(const std::string& boards = "", const std::string& pi = "")
{
    return R"({"pi": {"revision": "d04170")" + (pi.empty() ? "" : ", " + pi) + R"(}, "boards": [)" +
           boards + "]}";
}

// RP1's window as a program maps it, unmapped when dropped.
class MappedWindow
{
  public:
    explicit MappedWindow(const char* node = "/dev/gpiomem0", uint64_t offset = 0)
    {
        const int fd = open(node, O_RDWR | O_SYNC);
        EXPECT_GE(fd, 0) << node;
        mWindow = mmap(nullptr, kWindow, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                       static_cast<off_t>(offset));
        close(fd);
        EXPECT_NE(MAP_FAILED, mWindow) << node;
    }
    ~MappedWindow()
    {
        if (mWindow != MAP_FAILED)
        {
            munmap(mWindow, kWindow);
        }
    }
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;

    volatile uint32_t& operator[](uint32_t byteOffset) const
    {
        return static_cast<volatile uint32_t*>(mWindow)[byteOffset / 4];
    }

  private:
    void* mWindow = MAP_FAILED;
};

uint32_t Register(uint32_t byteOffset)
{
    uint32_t value = 0;
    EXPECT_EQ(0, OrvelSimRegisterRead("gpio", byteOffset, &value)) << OrvelSimLastError();
    return value;
}

int IsOutput(int pin)
{
    int output = -1;
    EXPECT_EQ(0, OrvelSimGpioIsOutput(pin, &output));
    return output;
}

// The kernel's set-up of an output on RP1: the pad enabled, FUNCSEL GPIO, OE set.
void MakeOutput(const MappedWindow& window, int pin)
{
    window[Pad(pin) + kClear] = 1u << 7; // OUT_DISABLE off
    window[Pad(pin) + kSet] = 1u << 6;   // IN_ENABLE on
    window[Ctrl(pin)] = kFuncselGpio;
    window[kSysRio0 + kOe + kSet] = 1u << pin;
}

class Rp1GpioWindowTest : public SimTest
{
};

TEST_F(Rp1GpioWindowTest, TheGpioNodesMapTheWholeWindowOnly)
{
    Start(Pi5Scenario());
    const int fd = open("/dev/gpiomem0", O_RDWR | O_SYNC);
    ASSERT_GE(fd, 0);
    const size_t refused[] = {4096, kWindow - 4096, kWindow + 4096};
    for (size_t length : refused)
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(MAP_FAILED, mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
        EXPECT_EQ(EINVAL, errno);
    }
    void* window = mmap(nullptr, kWindow, PROT_READ, MAP_SHARED, fd, 0x12345000);
    EXPECT_NE(MAP_FAILED, window) << "the offset is ignored";
    munmap(window, kWindow);
    close(fd);
    const std::vector<Logged> maps = Log("/dev/gpiomem0", ORVELSIM_OP_MMAP);
    ASSERT_EQ(4u, maps.size());
    EXPECT_EQ(-EINVAL, maps[0].result);
    EXPECT_EQ(0x12345000u, maps[3].argument);
    EXPECT_EQ(0, maps[3].result);

    // A Pi 5 has no BCM blocks: no /dev/gpiomem, and /dev/mem holds no registers there.
    EXPECT_EQ(-1, open("/dev/gpiomem", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    const int mem = open("/dev/mem", O_RDWR | O_SYNC);
    ASSERT_GE(mem, 0);
    for (uint64_t physical : {uint64_t{0xFE200000}, uint64_t{0x3F200000}, kPhysical + 0x10000})
    {
        EXPECT_EQ(MAP_FAILED,
                  mmap(nullptr, 4096, PROT_READ, MAP_SHARED, mem, static_cast<off_t>(physical)));
        EXPECT_EQ(EINVAL, errno);
    }
    close(mem);

    Start(pi4Scenario(""));
    EXPECT_EQ(-1, open("/dev/gpiomem0", O_RDWR)) << "a Pi 4 has no RP1";
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(Rp1GpioWindowTest, RootWithoutGpiomem0MapsTheSameWindowThroughDevMem)
{
    Start(Pi5Scenario("", R"("dev_gpiomem": "ENOENT")"));
    EXPECT_EQ(-1, open("/dev/gpiomem0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    MappedWindow window("/dev/mem", kPhysical);
    MakeOutput(window, 6);
    window[kSysRio0 + kOut + kSet] = 1u << 6;
    EXPECT_EQ(1, Level(6));
    EXPECT_EQ(1u << 6, window[kSysRio0 + kSyncIn] & (1u << 6));
    EXPECT_EQ(kPhysical, Log("/dev/mem", ORVELSIM_OP_MMAP).at(0).argument);
}

TEST_F(Rp1GpioWindowTest, AliasesActOnTheBaseRegister)
{
    Start(Pi5Scenario());
    MappedWindow window;
    EXPECT_EQ(kFuncselNone, window[Ctrl(4)] & 0x1f) << "a pin starts with no function";
    struct
    {
        uint32_t base;
        uint32_t start;
    } registers[] = {
        {kSysRio0 + kOut, 0x0000F0F0u}, {Pad(4), 0x00000056u}, {Ctrl(27), 0x0000001Fu}};
    for (const auto& reg : registers)
    {
        SCOPED_TRACE(reg.base);
        window[reg.base] = reg.start;
        window[reg.base + kXor] = 0x00000011u;
        EXPECT_EQ(reg.start ^ 0x11u, window[reg.base]);
        window[reg.base + kSet] = 0x00000300u;
        EXPECT_EQ((reg.start ^ 0x11u) | 0x300u, window[reg.base]);
        window[reg.base + kClear] = 0x00000301u;
        EXPECT_EQ(((reg.start ^ 0x11u) | 0x300u) & ~0x301u, window[reg.base]);
        EXPECT_EQ(0u, window[reg.base + kSet]) << "the alias is a trigger";
        EXPECT_EQ(window[reg.base], Register(reg.base));
    }
    // SYNC_IN and STATUS are read-only.
    window[kSysRio0 + kSyncIn] = 0xFFFFFFFFu;
    window[kIoBank0 + 8 * 4] = 0xFFFFFFFFu;
    EXPECT_EQ(0u, window[kSysRio0 + kSyncIn]);
    EXPECT_EQ(0u, window[kIoBank0 + 8 * 4]);
}

TEST_F(Rp1GpioWindowTest, APinDrivesItsOutBitOnlyAsAnEnabledGpio)
{
    Start(Pi5Scenario());
    MappedWindow window;
    window[kSysRio0 + kOut + kSet] = 1u << 5;
    window[kSysRio0 + kOe + kSet] = 1u << 5;
    EXPECT_EQ(0, IsOutput(5)) << "OE alone does not drive a pin that is no GPIO";
    EXPECT_EQ(0, Level(5));
    window[Ctrl(5)] = kFuncselGpio;
    EXPECT_EQ(1, IsOutput(5));
    EXPECT_EQ(1, Level(5));
    EXPECT_EQ(1u << 5, window[kSysRio0 + kSyncIn]);
    window[kSysRio0 + kOut + kClear] = 1u << 5;
    EXPECT_EQ(0, Level(5));

    // An input reads the level driven from outside, whatever its OUT bit.
    ASSERT_EQ(0, OrvelSimGpioSetInput(12, 1));
    window[Ctrl(12)] = kFuncselGpio;
    EXPECT_EQ(1u << 12, window[kSysRio0 + kSyncIn] & (1u << 12));
    window[kSysRio0 + kOe + kClear] = 1u << 5; // pin 5 back to input: it reads the outside
    EXPECT_EQ(0, IsOutput(5));
    EXPECT_EQ(5, Mode(5));

    // Pins 28 to 53 sit in banks 1 and 2.
    window[kIoBank0 + 0x4000 + 8 * 2 + 4] = kFuncselGpio; // GPIO 30
    window[kSysRio0 + 0x4000 + kOe + kSet] = 1u << 2;
    window[kSysRio0 + 0x4000 + kOut + kSet] = 1u << 2;
    EXPECT_EQ(1, Level(30));
    EXPECT_EQ(1u << 2, window[kSysRio0 + 0x4000 + kSyncIn]);
    uint64_t rising = 0;
    uint64_t falling = 0;
    ASSERT_EQ(0, OrvelSimGpioGetEdges(5, &rising, &falling));
    EXPECT_EQ(1u, rising);
    EXPECT_EQ(1u, falling);
}

TEST_F(Rp1GpioWindowTest, BoardsReachThePinsThroughTheWindowAsThroughThePi4Page)
{
    constexpr int kConvstPin = 23;
    constexpr int kReadyPin = 24;
    Start(Pi5Scenario(ain8Aout2Json(0x20)));
    MappedWindow window;
    MakeOutput(window, kConvstPin);
    for (int conversion = 1; conversion <= 2; ++conversion)
    {
        window[kSysRio0 + kOut + kClear] = 1u << kConvstPin;
        window[kSysRio0 + kOut + kSet] = 1u << kConvstPin;
        EXPECT_EQ(conversion, BoardValue(1, 0x20, "conversions"));
    }
    usleep(2000); // the conversion ends and the ready line rises
    EXPECT_EQ(1, Level(kReadyPin));
    EXPECT_EQ(1u << kReadyPin, window[kSysRio0 + kSyncIn] & (1u << kReadyPin));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, 0x20, 1));
    EXPECT_EQ(0u, window[kSysRio0 + kSyncIn] & (1u << kReadyPin));
}
} // namespace
