// GPIO edge interrupts: handlers called on their own threads through the simulated sysfs
// GPIO interface or, on a kernel without it, the GPIO character device, with the level
// read from the simulated GPIO registers (GPLEV0, RP1's SYNC_IN on a Pi 5).
#include "DigitalPowerBoards.hpp"
#include "PiKinds.hpp"
#include "SimTest.hpp"

#include "OrvelAin8Aout2.h"
#include "OrvelGpio.h"
#include "OrvelIsr.h"
#include "OrvelLogic16_24V.h"
#include "OrvelSpi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <linux/gpio.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

using namespace orveltest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace
{
// Installs handlers for GPIO edges, drives the simulated lines and checks both what the kernel
// interface is asked to do and which calls arrive. The handlers run on the dispatcher's threads
// and leave their calls in gCalls, so a test waits there for an expected number of calls and
// allows a short pause for a wrong extra one to show. IsrTest holds the GPIO record and the
// dispatcher, and the fixtures derived from it change only the simulated Pi and its kernel
// interface. The dispatcher is destroyed before the GPIO record and the call list are reset,
// because its threads use both.
constexpr int kTimedOut = 2;
// The closing slash matters: file names are appended to it directly, and its length is cut off
// logged paths.
const std::string kSysfs = "/sys/class/gpio/";
const char* const kConsumer = "OrvelIsr"; // the dispatcher's name on the lines it requests

// One handler call as the test saw it arrive.
struct HandlerCall
{
    int handler; // 1 or 2: which of the two handlers
    int pin;
    // The level read after the edge, 0 or 1, or kTimedOut when the wait ran out.
    int state;
    void* arg;
    // Taken as the call is recorded, so a gap between two calls includes any delay in scheduling
    // the threads.
    Clock::time_point at;
};

// The calls of every handler, in order of arrival.
class HandlerCalls
{
  public:
    void Add(int handler, OrvelIsrGpio_t* pEntry, int_t state)
    {
        // SetHandler may change pArg while the thread runs: it is read as the thread reads it.
        void* arg = __atomic_load_n(&pEntry->pArg, __ATOMIC_ACQUIRE);
        // Threads of several pins can arrive at once while the test reads the list, so the list is
        // touched only under this lock.
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.push_back({handler, pEntry->gpioPin, state, arg, Clock::now()});
        mArrived.notify_all();
    }

    // The calls so far, once `done` holds for them (or after 5 s).
    template <typename Done> std::vector<HandlerCall> WaitUntil(Done&& done)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition is tested before the first wait, so calls that arrived earlier count.
        // After the 5 seconds the calls so far are returned, and a missing call shows as a failed
        // check instead of a hang.
        mArrived.wait_for(lock, std::chrono::seconds(5), [&] { return done(mCalls); });
        // A copy made under the lock, so the test can go through it while further calls arrive.
        return mCalls;
    }

    // The calls so far, once there are at least `count`.
    std::vector<HandlerCall> WaitFor(size_t count)
    {
        return WaitUntil(
            [count](const std::vector<HandlerCall>& calls) { return calls.size() >= count; });
    }

    // The calls of `pin` so far, once there are at least `count`.
    std::vector<HandlerCall> WaitForPin(int pin, size_t count)
    {
        std::vector<HandlerCall> own;
        // Waits on the number of this pin's calls, not on the total, because another pin's
        // time-outs would otherwise satisfy the wait. The range-for keeps the returned copy alive
        // until the loop ends.
        for (const HandlerCall& call : WaitUntil([&](const std::vector<HandlerCall>& calls) {
                 return static_cast<size_t>(std::count_if(
                            calls.begin(), calls.end(),
                            [pin](const HandlerCall& call) { return call.pin == pin; })) >= count;
             }))
        {
            if (call.pin == pin)
            {
                own.push_back(call);
            }
        }
        return own;
    }

    // A count of 0 holds at once, so this does not wait.
    std::vector<HandlerCall> Now() { return WaitFor(0); }

    // Only empties the list: a thread that is still running can add to it afterwards, so the
    // dispatcher is destroyed first wherever a clean start is needed.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.clear();
    }

  private:
    std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<HandlerCall> mCalls;
};

// Global because the handlers are plain functions. Their one argument, pArg, stays free for the
// tests to check.
HandlerCalls gCalls;

void Handler(OrvelIsrGpio_t* pEntry, int_t state)
{
    gCalls.Add(1, pEntry, state);
}

// Differs from Handler only in the number it records, which shows which of them was in force for a
// call.
void OtherHandler(OrvelIsrGpio_t* pEntry, int_t state)
{
    gCalls.Add(2, pEntry, state);
}

// The library takes the handler as a data pointer, to which a function pointer does not convert by
// itself; POSIX systems support the cast.
template <typename Function> const void* Address(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

std::vector<int> States(const std::vector<HandlerCall>& calls)
{
    std::vector<int> states;
    for (const HandlerCall& call : calls)
    {
        states.push_back(call.state);
    }
    return states;
}

// A Pi 4B (or the Pi of `revision`) with the AIN8-AOUT2 board of the default stack, its SoC
// lines numbered from `base`; `chips` lists further GPIO controllers.
std::string Scenario(int base, const std::string& chips = "[]", const char* revision = "c03111")
{
    return R"({"pi": {"revision": ")" + std::string(revision) + R"("}, "boards": [)" +
           ain8Aout2Json(0x20) + R"(], "gpio_sysfs": {"base": )" + std::to_string(base) +
           R"(, "chips": )" + chips + "}}";
}

// Holds the two records the tests work on. An installed entry keeps a pointer to mGpio, so mGpio
// has to outlive every installed handler.
class IsrTest : public SimTest
{
  protected:
    // Base 0 makes sysfs numbers equal to pin numbers, which lets tests on this fixture write
    // "gpio17" directly.
    void SetUp() override { Restart(Scenario(0)); }

    void TearDown() override
    {
        // Must give 0 even after a test has destroyed the record itself, since destroying an
        // unconstructed record is no error.
        EXPECT_EQ(0, OrvelIsrGpioDestroy(&mIsr));
        OrvelGpioDestroy(&mGpio);
        gCalls.Clear();
        SimTest::TearDown();
    }

    // A new simulated Pi with mapped GPIO and a constructed dispatcher; an empty log.
    void Restart(const std::string& scenario, int model = 17)
    {
        // On the first call both records are still zeroed and there is nothing to stop. On later
        // calls this ends the old threads before the simulated Pi under them is replaced.
        OrvelIsrGpioDestroy(&mIsr);
        OrvelGpioDestroy(&mGpio);
        // Cleared after the destroy, when no thread is left that could add a late call.
        gCalls.Clear();
        Start(scenario);
        mGpio = OrvelGpioCtrl_t{};
        // Constructing leaves an already constructed record as it is, so zeroing makes sure that
        // the entries are prepared afresh.
        mIsr = OrvelIsrGpioCtrl_t{};
        // The model has to match the scenario's revision, 17 for c03111 and 23 for d04170, as the
        // GPIO registers differ between these Pis.
        ASSERT_EQ(0, OrvelGpioConstruct(&mGpio, nullptr, model));
        ASSERT_EQ(0, OrvelIsrGpioConstruct(&mIsr));
        OrvelSimLogClear();
    }

    // A null handler here stands for the default Handler, so this helper cannot remove anything.
    // Remove passes the null on to the library.
    int Install(int pin, OrvelIsrEdge_t edge, int timeout = 0, const void* handler = nullptr,
                void* arg = nullptr)
    {
        return OrvelIsrGpioSetHandler(&mIsr, &mGpio, pin, edge, timeout,
                                      handler ? handler : Address(Handler), arg);
    }

    // No edge together with a null handler is the library's form of a removal. It returns 0 even
    // for a pin that has no handler.
    int Remove(int pin)
    {
        return OrvelIsrGpioSetHandler(&mIsr, &mGpio, pin, ORVEL_ISR_NONE, 0, nullptr, nullptr);
    }

    OrvelIsrGpio_t& Entry(int pin) { return mIsr.gpioIsr[pin]; }

    // Drives the pin and waits for the call it causes.
    std::vector<HandlerCall> Drive(int pin, int level, size_t callsThen)
    {
        // callsThen is the total since the list was last cleared, not the number this step adds.
        // With 0, or a total already reached, the function returns at once.
        EXPECT_EQ(0, OrvelSimGpioSetInput(pin, level));
        return gCalls.WaitFor(callsThen);
    }

    // The sysfs writes made, as "<path>: <text>".
    static std::vector<std::string> SysfsWrites()
    {
        std::vector<std::string> writes;
        for (const Logged& entry : Log("", ORVELSIM_OP_TRANSFER))
        {
            // The log was taken for every device, so reads and paths outside sysfs are dropped
            // here.
            if (entry.read || entry.device.compare(0, kSysfs.size(), kSysfs) != 0)
            {
                continue;
            }
            writes.push_back(entry.device.substr(kSysfs.size()) + ": " +
                             std::string(entry.out.begin(), entry.out.end()));
        }
        return writes;
    }

    // Every logged call on a sysfs path.
    static size_t SysfsTraffic()
    {
        size_t count = 0;
        for (const Logged& entry : Log())
        {
            count += entry.device.compare(0, kSysfs.size(), kSysfs) == 0 ? 1 : 0;
        }
        return count;
    }

    static size_t Opens(const std::string& path) { return Log(path, ORVELSIM_OP_OPEN).size(); }

    // Gives the sysfs edge code, 0 for none, 1 rising, 2 falling and 3 both, or -1 when the line
    // is not exported.
    static int ExportedEdge(int pin)
    {
        int exported = 0;
        int edge = -1;
        EXPECT_EQ(0, OrvelSimGpioGetExport(pin, &exported, &edge));
        return exported == 1 ? edge : -1;
    }

    // The edges the dispatcher's line request of the pin reports, as the sysfs edge codes
    // (1 rising, 2 falling, 3 both); -1 while the dispatcher holds no request of it.
    static int RequestedEdge(int pin, const char* chip = "/dev/gpiochip0")
    {
        const int fd = open(chip, O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0) << chip;
        gpio_v2_line_info info{};
        info.offset = static_cast<uint32_t>(pin);
        EXPECT_EQ(0, ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &info));
        close(fd);
        // A line in use may belong to another program, so the consumer name decides whether the
        // request is the dispatcher's.
        if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0 ||
            std::strcmp(info.consumer, kConsumer) != 0)
        {
            return -1;
        }
        EXPECT_NE(0u, info.flags & GPIO_V2_LINE_FLAG_INPUT);
        // Rising counts 1 and falling 2, so both together give 3, the same code that ExportedEdge
        // returns. Tests can then compare either interface with one expected value.
        return ((info.flags & GPIO_V2_LINE_FLAG_EDGE_RISING) != 0 ? 1 : 0) |
               ((info.flags & GPIO_V2_LINE_FLAG_EDGE_FALLING) != 0 ? 2 : 0);
    }

    // The line requests made on a chip, as the program gave them.
    static std::vector<gpio_v2_line_request>
    LineRequests(const std::string& chip = "/dev/gpiochip0")
    {
        std::vector<gpio_v2_line_request> requests;
        for (const Logged& entry : Log(chip, ORVELSIM_OP_IOCTL))
        {
            // The logged structure includes what the kernel filled in: its fd is the new line
            // descriptor, which tests compare with the entry's handle. An entry without a whole
            // structure is skipped.
            if (entry.request == GPIO_V2_GET_LINE_IOCTL &&
                entry.in.size() == sizeof(gpio_v2_line_request))
            {
                gpio_v2_line_request request{};
                // Copied because the logged bytes need not be aligned for the structure.
                std::memcpy(&request, entry.in.data(), sizeof request);
                requests.push_back(request);
            }
        }
        return requests;
    }

    // Every logged call on a sysfs GPIO path or a GPIO character device (chip or line).
    static size_t WatchTraffic()
    {
        size_t count = 0;
        for (const Logged& entry : Log())
        {
            // The text "gpiochip" is part of both the chip's device path and the name its line
            // descriptors are logged under, so one search finds both.
            count += (entry.device.compare(0, kSysfs.size(), kSysfs) == 0 ||
                      entry.device.find("gpiochip") != std::string::npos)
                         ? 1
                         : 0;
        }
        return count;
    }

    OrvelGpioCtrl_t mGpio{};
    OrvelIsrGpioCtrl_t mIsr{};
};

TEST_F(IsrTest, BadArgumentsAreRefusedWithoutTouchingAFile)
{
    OrvelGpioCtrl_t unmapped{};
    // ORVEL_ISR_NONE is accepted only with a null handler, where it means removal. The pin range
    // applies to both uses, so pin 28 is refused for a removal as well.
    const struct
    {
        const char* what;
        int pin;
        int edge;
        OrvelGpioCtrl_t* pGpio;
        const void* handler;
        int result;
    } cases[] = {
        {"pin 28", 28, ORVEL_ISR_RISE, &mGpio, Address(Handler), EINVAL},
        {"pin -1", -1, ORVEL_ISR_RISE, &mGpio, Address(Handler), EINVAL},
        {"edge 3", 17, ORVEL_ISR_EDGE_MAX, &mGpio, Address(Handler), EINVAL},
        {"no edge to install", 17, ORVEL_ISR_NONE, &mGpio, Address(Handler), EINVAL},
        {"removal on pin 28", 28, ORVEL_ISR_NONE, &mGpio, nullptr, EINVAL},
        {"removal of edge 3", 17, ORVEL_ISR_EDGE_MAX, &mGpio, nullptr, EINVAL},
        {"unmapped GPIO", 17, ORVEL_ISR_RISE, &unmapped, Address(Handler), ENOENT},
        {"no GPIO", 17, ORVEL_ISR_RISE, nullptr, Address(Handler), ENOENT},
        {"removal on a pin never installed", 17, ORVEL_ISR_NONE, &mGpio, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result,
                  OrvelIsrGpioSetHandler(&mIsr, c.pGpio, c.pin, static_cast<OrvelIsrEdge_t>(c.edge),
                                         0, c.handler, nullptr))
            << c.what;
    }
    OrvelIsrGpioCtrl_t unconstructed{};
    EXPECT_EQ(EIO, OrvelIsrGpioSetHandler(&unconstructed, &mGpio, 17, ORVEL_ISR_RISE, 0,
                                          Address(Handler), nullptr));
    EXPECT_EQ(EIO, OrvelIsrGpioSetHandler(nullptr, &mGpio, 17, ORVEL_ISR_RISE, 0, Address(Handler),
                                          nullptr));
    // This includes the removal that returned 0: a pin that was never installed has nothing to
    // unexport.
    EXPECT_EQ(0u, SysfsTraffic());
    EXPECT_EQ(0u, mIsr.gpioIsr[17].configuredFlg);

    // A zeroed dispatcher counts as already destroyed and gives 0, whereas OrvelI2cDestroy answers
    // EIO for a zeroed record.
    EXPECT_EQ(0, OrvelIsrGpioDestroy(&unconstructed));
    EXPECT_EQ(EIO, OrvelIsrGpioDestroy(nullptr));
    EXPECT_EQ(EIO, OrvelIsrGpioConstruct(nullptr));
}

TEST_F(IsrTest, ConstructPreparesEveryEntryOnce)
{
    for (const OrvelIsrGpio_t& entry : mIsr.gpioIsr)
    {
        EXPECT_EQ(0u, entry.configuredFlg);
        EXPECT_EQ(-1, entry.handle);
        EXPECT_EQ(-1, entry.gpioPin);
        EXPECT_EQ(-1, entry.timeout);
        EXPECT_EQ(ORVEL_ISR_NONE, entry.edge);
        EXPECT_EQ(nullptr, entry.pThread);
    }
    // 77 is no valid pin, so it survives only if the second construct does not prepare the entries
    // again.
    mIsr.gpioIsr[3].gpioPin = 77;
    EXPECT_EQ(0, OrvelIsrGpioConstruct(&mIsr));
    EXPECT_EQ(77, mIsr.gpioIsr[3].gpioPin) << "a constructed record is left as it is";
}

// How the kernel numbers the SoC's pin 17, and the scenario that numbers it so.
struct Numbering
{
    const char* what;
    int base;
    const char* chips;
    const char* line; // the kernel's number of pin 17
    const char* revision = "c03111";
    int model = 17;
};

class IsrNumberingTest : public IsrTest, public ::testing::WithParamInterface<Numbering>
{
};

TEST_P(IsrNumberingTest, InstallingExportsTheLineAsAnInputWithItsEdgeAndRemovingUnexportsIt)
{
    Restart(Scenario(GetParam().base, GetParam().chips, GetParam().revision), GetParam().model);
    const std::string line = GetParam().line;
    int arg = 0;
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE, 0, Address(Handler), &arg));
    // The export has to be written first, because the line's direction and edge files exist only
    // once it is exported.
    EXPECT_EQ(
        (std::vector<std::string>{"export: " + line + "\n", "gpio" + line + "/direction: in\n",
                                  "gpio" + line + "/edge: rising\n"}),
        SysfsWrites());
    EXPECT_EQ(1, ExportedEdge(17));
    const OrvelIsrGpio_t& entry = Entry(17);
    EXPECT_EQ(1u, entry.configuredFlg);
    EXPECT_EQ(17, entry.gpioPin);
    EXPECT_EQ(ORVEL_ISR_RISE, entry.edge);
    // A time-out of 0 asks for no limit and is kept as -1.
    EXPECT_EQ(-1, entry.timeout);
    EXPECT_NE(nullptr, entry.pThread);
    EXPECT_EQ(&mGpio, entry.pGpio);

    std::vector<HandlerCall> calls = Drive(17, 1, 1);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1, calls[0].handler);
    EXPECT_EQ(17, calls[0].pin);
    EXPECT_EQ(1, calls[0].state);
    EXPECT_EQ(&arg, calls[0].arg);
    const std::string value = kSysfs + "gpio" + line + "/value";
    std::vector<Logged> opens = Log(value, ORVELSIM_OP_OPEN);
    ASSERT_EQ(1u, opens.size());
    EXPECT_EQ(O_RDONLY, static_cast<int>(opens[0].argument) & O_ACCMODE);
    // A successful open logs its descriptor as the result, so this ties the entry's handle to the
    // one open of the value file.
    EXPECT_EQ(opens[0].result, entry.handle);

    OrvelSimLogClear();
    ASSERT_EQ(0, Remove(17));
    EXPECT_EQ(1u, Log(value, ORVELSIM_OP_CLOSE).size());
    // Unexporting is the only write of a removal: edge and direction are not set back first.
    EXPECT_EQ((std::vector<std::string>{"unexport: " + line + "\n"}), SysfsWrites());
    EXPECT_EQ(-1, ExportedEdge(17));
    EXPECT_EQ(0u, entry.configuredFlg);
    EXPECT_EQ(nullptr, entry.pThread);
    EXPECT_EQ(nullptr, entry.pFunction);
    EXPECT_EQ(-1, entry.handle);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, IsrNumberingTest,
    ::testing::Values(
        Numbering{"SoC lines from 0", 0, "[]", "17"},
        Numbering{"SoC lines from 512, another controller listed first", 512,
                  R"([{"label": "brcmvirt-gpio", "base": 0, "ngpio": 32},
                                    {"label": "raspberrypi-exp-gpio", "base": 570, "ngpio": 8}])",
                  "529"},
        Numbering{"a Pi 5 on 6.6: RP1's lines from 571, the SoC's own blocks below", 571,
                  R"([{"label": "gpio-brcmstb@107d508500", "base": 512, "ngpio": 32},
                                    {"label": "gpio-brcmstb@107d517c00", "base": 548, "ngpio": 17}])",
                  "588", "d04170", 23},
        Numbering{"a Pi 5 on 6.1: RP1's lines from 399", 399,
                  R"([{"label": "gpio-brcmstb@107d508500", "base": 453, "ngpio": 32}])", "416",
                  "d04170", 23}),
    [](const ::testing::TestParamInfo<Numbering>& info) {
        // The suite's test names may hold only letters, digits and underscores, so they are built
        // from the base instead of the descriptive text.
        if (std::string(info.param.revision) != "c03111")
        {
            return "Pi5Base" + std::to_string(info.param.base);
        }
        return info.param.base == 0 ? std::string("Base0") : std::string("DynamicBase");
    });

// The dispatcher on each simulated Pi of the matrix: through sysfs on the Pi 4 and the
// Pi 5, through the character device on the Pi 4 without sysfs.
class IsrPiTest : public IsrTest, public ::testing::WithParamInterface<PiKind>
{
  protected:
    void SetUp() override
    {
        // Takes the place of IsrTest's set-up: Restart alone prepares both records, here on the Pi
        // of the parameter.
        Restart(piScenario(GetParam(), ain8Aout2Json(0x20)), GetParam().model);
    }

    // The edge the pin is watched for (1 rising, 2 falling, 3 both), -1 when it is not.
    static int WatchedEdge(int pin)
    {
        return GetParam().sysfs() ? ExportedEdge(pin) : RequestedEdge(pin);
    }

    // How often the pin's watch was opened: its value file, or a request of its line.
    static size_t WatchesOpened(int pin)
    {
        if (GetParam().sysfs())
        {
            return Opens(kSysfs + "gpio" + Number(pin) + "/value");
        }
        size_t count = 0;
        for (const gpio_v2_line_request& request : LineRequests())
        {
            // Every start of a watch requests the line anew, so the number of requests matches the
            // number of value file opens on a sysfs kernel.
            count += request.offsets[0] == static_cast<uint32_t>(pin) ? 1 : 0;
        }
        return count;
    }

    // The kernel's sysfs number of the pin.
    static std::string Number(int pin) { return std::to_string(GetParam().sysfsBase + pin); }
};

TEST_P(IsrPiTest, EachEdgeKindCallsWithTheLevelAfterTheEdge)
{
    const struct
    {
        OrvelIsrEdge_t edge;
        int pin;
        std::vector<int> levels; // driven one after another, from low
        std::vector<int> states; // the calls expected
    } cases[] = {{ORVEL_ISR_RISE, 17, {1, 0, 1}, {1, 1}},
                 {ORVEL_ISR_FALL, 22, {1, 0, 1, 0}, {0, 0}},
                 {ORVEL_ISR_BOTH, 27, {1, 0, 1}, {1, 0, 1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pin);
        // The handlers of earlier cases stay installed, but their pins are not driven again, so
        // each case counts its calls from 0.
        gCalls.Clear();
        ASSERT_EQ(0, Install(c.pin, c.edge));
        size_t expected = 0;
        int level = 0;
        for (int next : c.levels)
        {
            // For a single edge kind the new level must match it. With ORVEL_ISR_FALL, level 1
            // compares true with false and expects no call, while level 0 compares false with
            // false and expects one.
            const bool calls =
                c.edge == ORVEL_ISR_BOTH || (next == 1) == (c.edge == ORVEL_ISR_RISE);
            expected += calls ? 1 : 0;
            level = next;
            // If this step should cause no call, the total is already reached and the wait ends at
            // once. That is why the pause below is needed to catch a wrong one.
            Drive(c.pin, level, expected);
            if (!calls)
            {
                std::this_thread::sleep_for(milliseconds(20)); // room for a wrong call
            }
        }
        EXPECT_EQ(c.states, States(gCalls.Now()));
    }
}

TEST_P(IsrPiTest, PulsesOnTheLineCallTheHandlerOncePerEdge)
{
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    for (size_t pulse = 1; pulse <= 3; ++pulse)
    {
        // A pulse has two edges, but only the rising one is asked for, so calls and pulses are
        // equal in number. Waiting in each round lets the thread take one edge before the next
        // arrives.
        ASSERT_EQ(0, OrvelSimGpioPulse(17, 1, 1000));
        EXPECT_EQ(pulse, gCalls.WaitFor(pulse).size());
    }
}

TEST_P(IsrPiTest, AnAin8Aout2ConversionCallsTheHandlerOfItsReadyLine)
{
    OrvelAin8Aout2Ctrl_t board{};
    ASSERT_EQ(0, OrvelAin8Aout2Construct(&board, 1, 0x20));
    // Installed before the conversion starts, as an edge that comes before the pin is watched
    // would be missed.
    ASSERT_EQ(0, Install(24, ORVEL_ISR_RISE));
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&board, OVAD_ADC_START, nullptr, ORVEL_GPIO_PIN_0));
    std::vector<HandlerCall> calls = gCalls.WaitFor(1);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(24, calls[0].pin);
    EXPECT_EQ(1, calls[0].state);
    EXPECT_EQ(1, BoardValue(1, 0x20, "conversions"));
}

TEST_P(IsrPiTest, TimedSamplingCallsTheHandlerOfTheReadyLineEverySample)
{
    OrvelAin8Aout2Ctrl_t board{};
    ASSERT_EQ(0, OrvelAin8Aout2Construct(&board, 1, 0x20));
    ASSERT_EQ(0, Install(24, ORVEL_ISR_RISE));
    ASSERT_EQ(0, OrvelAin8Aout2SetTimedAdc(&board, 2000, ORVEL_GPIO_PIN_NONE));
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&board, OVAD_ADC_START, nullptr, ORVEL_GPIO_PIN_0));
    const std::vector<HandlerCall> calls = gCalls.WaitFor(3);
    // Sampling is stopped before the checks, so that a failed assertion does not leave the board
    // converting.
    ASSERT_EQ(0, OrvelAin8Aout2SetSamplingMode(&board, OVAD_ADC_STOP, nullptr, ORVEL_GPIO_PIN_0));
    ASSERT_GE(calls.size(), 3u);
    // Each call's state is the level after the wake-up: a late thread may meet the line
    // low already for the next sample, so only who was called is checked.
    for (const HandlerCall& call : calls)
    {
        EXPECT_EQ(24, call.pin);
    }
    EXPECT_GE(BoardValue(1, 0x20, "conversions"), 3);
}

// The LOGIC16-24V's interrupt on change pulls its IRQ line on GPIO 25 low until its inputs
// are read.
TEST_P(IsrPiTest, ALogic16_24vInputChangeCallsTheHandlerOfItsIrqLine)
{
    Restart(piScenario(GetParam(), logic16Json(0x24)), GetParam().model);
    OrvelSpiCtrl_t spi{};
    ASSERT_EQ(0, OrvelSpiConstruct(&spi, ORVEL_SPI_BUS_0, 0, nullptr));
    ASSERT_EQ(0, OrvelSpiOpen(&spi, 2, 10000000, 0));
    OrvelLogic16_24vCtrl_t board{};
    ASSERT_EQ(0, OrvelLogic16_24vConstruct(&board, 1, 0x24));
    ASSERT_EQ(0, OrvelLogic16_24vInitialise(&board, &spi));
    ASSERT_EQ(0, OrvelLogic16_24vSetIntOnChange(&board, 0x0000, 0x0000));
    // Mask 0x0001 enables input 0, the one driven below.
    ASSERT_EQ(0, OrvelLogic16_24vSetInterruptEnable(&board, 0x0001));
    // The line rests high and is pulled low by the board, so the interrupt is the falling edge.
    ASSERT_EQ(0, Install(25, ORVEL_ISR_FALL));

    uint16_t inputs = 0;
    // A change in either direction must interrupt. The inputs are read in every round because a
    // line that is still low could not fall again for the second change.
    for (int level : {1, 0})
    {
        SCOPED_TRACE(level);
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, 0x24, "input.0.level", level));
        const std::vector<HandlerCall> calls = gCalls.WaitFor(level == 1 ? 1 : 2);
        ASSERT_EQ(level == 1 ? 1u : 2u, calls.size());
        EXPECT_EQ(25, calls.back().pin);
        EXPECT_EQ(0, calls.back().state) << "the line is held low";
        ASSERT_EQ(0, OrvelLogic16_24vGetInputs(&board, &inputs)); // lets the line go
        EXPECT_EQ(1, Level(25));
    }
    // Bit 0 is 0, the level driven last; the other inputs were not driven.
    EXPECT_EQ(0x3C5A, inputs);
    EXPECT_EQ(0, OrvelSpiDestroy(&spi));
}

TEST_P(IsrPiTest, TimeOutsCallWithState2UntilAnEdgeComes)
{
    ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 100));
    EXPECT_EQ(100, Entry(17).timeout);
    std::vector<HandlerCall> calls = gCalls.WaitFor(2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((std::vector<int>{kTimedOut, kTimedOut}), States(calls));
    // Less than the full 100 ms is asked for, because a late first call shortens the measured gap.
    EXPECT_GE(calls[1].at - calls[0].at, milliseconds(80));
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    // Waits for a kind of call instead of a number, as any number of time-outs may come before the
    // edge.
    calls = gCalls.WaitUntil([](const std::vector<HandlerCall>& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const HandlerCall& call) { return call.state != kTimedOut; });
    });
    EXPECT_EQ(1, calls.back().state) << "the edge, among the time-outs";

    // No limit for 0 and negative time-outs.
    for (int timeout : {0, -5})
    {
        ASSERT_EQ(0, Install(22, ORVEL_ISR_RISE, timeout));
        EXPECT_EQ(-1, Entry(22).timeout);
    }
    // Pin 17 keeps timing out every 100 ms during this pause, so the calls are told apart by pin.
    // None may come from pin 22.
    std::this_thread::sleep_for(milliseconds(250));
    for (const HandlerCall& call : gCalls.Now())
    {
        EXPECT_NE(22, call.pin);
    }
}

TEST_P(IsrPiTest, ANewHandlerOrArgumentKeepsTheThreadAndThePinsSettings)
{
    int first = 1;
    int second = 2;
    ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 0, Address(Handler), &first));
    Drive(17, 1, 1);
    // Both the entry's pointer and a copy of the thread's id are kept: an unchanged pointer alone
    // would not show that the same thread still runs.
    pthread_t* cell = Entry(17).pThread;
    const pthread_t thread = *cell;
    OrvelSimLogClear();

    ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 0, Address(OtherHandler), &second));
    EXPECT_EQ(cell, Entry(17).pThread);
    EXPECT_TRUE(pthread_equal(thread, *Entry(17).pThread));
    EXPECT_EQ(0u, WatchTraffic()) << "nothing written or requested, the watch kept";

    // The running thread has to pick up the new handler and argument at its next call, without
    // being restarted.
    std::vector<HandlerCall> calls = Drive(17, 0, 2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(2, calls[1].handler);
    EXPECT_EQ(&second, calls[1].arg);
    EXPECT_EQ(0, calls[1].state);
}

TEST_P(IsrPiTest, HandlersChangeWhileEdgesArriveWithoutARace)
{
    int args[2] = {};
    ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 0, Address(Handler), &args[0]));
    std::atomic<bool> done{false};
    // Edges come about every 200 microseconds and handler changes about every 100, so changes keep
    // falling between and into the thread's calls.
    std::thread toggler([&] {
        for (int level = 1; !done.load(); level ^= 1)
        {
            OrvelSimGpioSetInput(17, level);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        const void* handler = i % 2 == 0 ? Address(OtherHandler) : Address(Handler);
        ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 0, handler, &args[i % 2]));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    done = true;
    toggler.join();
    for (const HandlerCall& call : gCalls.Now())
    {
        // Each call must carry one of the two arguments intact. Which handler it went with is not
        // checked.
        EXPECT_TRUE(call.arg == &args[0] || call.arg == &args[1]);
    }
}

TEST_F(IsrTest, ANewEdgeOrTimeOutRestartsTheThread)
{
    const std::string value = kSysfs + "gpio17/value";
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    Drive(17, 1, 1);
    OrvelSimLogClear();

    ASSERT_EQ(0, Install(17, ORVEL_ISR_FALL));
    // Only the edge file is written, as the pin is already exported as an input.
    EXPECT_EQ((std::vector<std::string>{"gpio17/edge: falling\n"}), SysfsWrites());
    EXPECT_EQ(1u, Log(value, ORVELSIM_OP_CLOSE).size()) << "the old thread's value file";
    EXPECT_EQ(1u, Opens(value)) << "the new thread's";
    EXPECT_EQ(2, ExportedEdge(17));
    Drive(17, 0, 2);
    EXPECT_EQ((std::vector<int>{1, 0}), States(gCalls.Now()));

    OrvelSimLogClear();
    ASSERT_EQ(0, Install(17, ORVEL_ISR_FALL, 100));
    // The edge is unchanged, so nothing is written. The time-out alone still restarts the thread,
    // seen by the value file being closed and opened again.
    EXPECT_EQ(std::vector<std::string>{}, SysfsWrites());
    EXPECT_EQ(1u, Log(value, ORVELSIM_OP_CLOSE).size());
    // Two calls came from the edges before, so the third is the first time-out.
    EXPECT_EQ(kTimedOut, gCalls.WaitFor(3).back().state);
}

TEST_P(IsrPiTest, DestroyStopsEveryThreadAndGivesUpEveryPin)
{
    for (int pin : {17, 22, 27})
    {
        // The short time-outs keep all three threads waking up, so the destroy meets threads that
        // are active, not only waiting ones.
        ASSERT_EQ(0, Install(pin, ORVEL_ISR_BOTH, 50));
    }
    gCalls.WaitFor(3);
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelIsrGpioDestroy(&mIsr));
    EXPECT_EQ(0u, mIsr.configuredFlg);
    if (GetParam().sysfs())
    {
        EXPECT_EQ((std::vector<std::string>{"unexport: " + Number(17) + "\n",
                                            "unexport: " + Number(22) + "\n",
                                            "unexport: " + Number(27) + "\n"}),
                  SysfsWrites());
    }
    for (int pin : {17, 22, 27})
    {
        EXPECT_EQ(-1, WatchedEdge(pin));
        EXPECT_EQ(nullptr, Entry(pin).pThread);
        EXPECT_EQ(-1, Entry(pin).handle);
    }
    const size_t calls = gCalls.Now().size();
    std::this_thread::sleep_for(milliseconds(120)); // two time-outs' worth
    EXPECT_EQ(calls, gCalls.Now().size()) << "no thread left to call";
    EXPECT_EQ(0, OrvelIsrGpioDestroy(&mIsr));

    ASSERT_EQ(0, OrvelIsrGpioConstruct(&mIsr));
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    // The list was not cleared, so the new edge has to bring the total to one more than before,
    // and the difference is the single new call.
    EXPECT_EQ(1u, Drive(17, 1, 1 + calls).size() - calls) << "the record works again";
}

// What a handler does to its own pin from inside its call.
struct SelfChange
{
    OrvelIsrGpioCtrl_t* pIsr;
    OrvelGpioCtrl_t* pGpio;
    int action; // 0 remove, 1 change the edge, 2 destroy the record
    // Written on the dispatcher's thread and read by the test; -1 until a handler has stored a
    // result.
    std::atomic<int> result{-1};
};

void ChangingHandler(OrvelIsrGpio_t* pEntry, int_t state)
{
    auto* change = static_cast<SelfChange*>(__atomic_load_n(&pEntry->pArg, __ATOMIC_ACQUIRE));
    int result = -1;
    switch (change->action)
    {
    case 0:
        result = OrvelIsrGpioSetHandler(change->pIsr, change->pGpio, pEntry->gpioPin,
                                        ORVEL_ISR_NONE, 0, nullptr, nullptr);
        break;
    case 1:
        // Set before the new handler is installed, because its thread may call this function at
        // once. Later calls then take the default branch and change nothing.
        change->action = 3; // once
        result = OrvelIsrGpioSetHandler(change->pIsr, change->pGpio, pEntry->gpioPin,
                                        ORVEL_ISR_BOTH, 0, Address(ChangingHandler), change);
        break;
    case 2:
        // This destroys the record from one of its own threads. A thread cannot join itself, so
        // the destroy must return here and let this thread end after the handler.
        result = OrvelIsrGpioDestroy(change->pIsr);
        break;
    default:
        result = 0;
        break;
    }
    // Stored before the call is recorded, so a test that has waited for the call is sure to find
    // the result.
    change->result = result;
    // The entry is still used after a removal or a destroy: its gpioPin has to keep the pin
    // number, since WaitForPin finds this call by it.
    gCalls.Add(1, pEntry, state);
}

TEST_P(IsrPiTest, AHandlerMayRemoveOrReplaceItsOwnHandlerOrDestroyTheRecord)
{
    SelfChange change{&mIsr, &mGpio, 0};
    ASSERT_EQ(0, Install(22, ORVEL_ISR_BOTH, 40)); // a pin that keeps its thread busy
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE, 0, Address(ChangingHandler), &change));

    // Removing itself: the pin is unexported and its thread ends with the call.
    const auto ownCalls = [](size_t count) {
        return gCalls.WaitForPin(17, count).size();
    };
    // Does not wait here, because the time-outs of pin 22 count towards the total. ownCalls waits
    // for this pin's calls alone.
    Drive(17, 1, 0);
    ASSERT_EQ(1u, ownCalls(1));
    EXPECT_EQ(0, change.result.load());
    EXPECT_EQ(-1, WatchedEdge(17));
    EXPECT_EQ(nullptr, Entry(17).pThread);
    EXPECT_EQ(0u, Entry(17).configuredFlg);
    Drive(17, 0, 0);
    // This rising edge would call a handler that was still installed; the count below must stay at
    // 1.
    Drive(17, 1, 0);
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(1u, ownCalls(0));

    // Replacing itself with another edge: a new thread takes over.
    change.action = 1;
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE, 0, Address(ChangingHandler), &change));
    // The pin is high at this point, so it goes low first, which a handler for rising edges does
    // not see.
    Drive(17, 0, 0);
    Drive(17, 1, 0);
    ASSERT_EQ(2u, ownCalls(2));
    EXPECT_EQ(0, change.result.load());
    EXPECT_EQ(3, WatchedEdge(17));
    // One watch from each of the two installs above and one from the handler's own change of edge.
    EXPECT_EQ(3u, WatchesOpened(17));
    Drive(17, 0, 0);
    ASSERT_EQ(3u, ownCalls(3)) << "the falling edge reaches the new thread";

    // Destroying the whole record: every other pin's thread is stopped too.
    change.action = 2;
    Drive(17, 1, 0);
    ASSERT_EQ(4u, ownCalls(4));
    EXPECT_EQ(0, change.result.load());
    EXPECT_EQ(0u, mIsr.configuredFlg);
    EXPECT_EQ(-1, WatchedEdge(17));
    EXPECT_EQ(-1, WatchedEdge(22));
    EXPECT_EQ(nullptr, Entry(22).pThread);
}

TEST_F(IsrTest, SysfsFailuresAreReturnedAndLeaveNoLineExportedByMistake)
{
    const std::string line = kSysfs + "gpio17/";
    // A failure up to the direction undoes the library's own export and leaves no entry. A failure
    // at the edge keeps pin and entry, so a later call can finish the work. A short write, such as
    // 2 of the 3 bytes of "in\n", is reported as ENOENT.
    const struct
    {
        const char* what;
        std::string device;
        int op;
        int kind;
        long value;
        bool exportedBefore; // another program exported the line already
        int result;
        int edgeAfter; // -1: not exported afterwards
        bool entryExported;
    } cases[] = {
        {"export refused", kSysfs + "export", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES, false,
         EACCES, -1, false},
        {"direction refused", line + "direction", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES,
         false, EACCES, -1, false},
        {"direction short", line + "direction", ORVELSIM_OP_SEND, ORVELSIM_FAULT_COUNT, 2, false,
         ENOENT, -1, false},
        {"direction refused on another's line", line + "direction", ORVELSIM_OP_OPEN,
         ORVELSIM_FAULT_ERRNO, EACCES, true, EACCES, 0, false},
        {"edge refused", line + "edge", ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES, false,
         EACCES, 0, true},
        {"edge short", line + "edge", ORVELSIM_OP_SEND, ORVELSIM_FAULT_COUNT, 3, false, ENOENT, 1,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart(Scenario(0));
        if (c.exportedBefore)
        {
            // Writing to the simulated export file acts as another program that had the line
            // first.
            const int fd = open((kSysfs + "export").c_str(), O_WRONLY);
            ASSERT_EQ(3, write(fd, "17\n", 3));
            close(fd);
        }
        Fault(c.device.c_str(), c.op, c.kind, c.value);
        EXPECT_EQ(c.result, Install(17, ORVEL_ISR_RISE));
        EXPECT_EQ(c.edgeAfter, ExportedEdge(17));
        EXPECT_EQ(c.entryExported ? 1u : 0u, Entry(17).configuredFlg);
        EXPECT_EQ(nullptr, Entry(17).pThread);
        EXPECT_EQ(0, Remove(17));
        // A line that someone else exported must stay exported: no entry was kept for it, so the
        // removal has nothing to undo.
        EXPECT_EQ(c.exportedBefore ? 0 : -1, ExportedEdge(17)) << "after removal";
    }

    Restart(Scenario(0));
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    // The fault is used up by the first removal, which lets the second one succeed.
    Fault((kSysfs + "unexport").c_str(), ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(EACCES, Remove(17));
    EXPECT_EQ(1u, Entry(17).configuredFlg) << "still exported: a later removal tries again";
    EXPECT_EQ(0, Remove(17));
    EXPECT_EQ(-1, ExportedEdge(17));

    // The value file cannot be opened: no thread; the pin stays set up for the next call.
    Fault((line + "value").c_str(), ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(EACCES, Install(17, ORVEL_ISR_RISE));
    EXPECT_EQ(nullptr, Entry(17).pThread);
    EXPECT_EQ(-1, Entry(17).handle);
    EXPECT_EQ(1, ExportedEdge(17));
    // Needs no removal first: the exported pin is taken up again and only the thread that failed
    // to start is added.
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    EXPECT_EQ(1u, Drive(17, 1, 1).size());
}

TEST_P(IsrPiTest, AThreadThatCannotStartIsReportedAndALaterCallStartsIt)
{
    // ThreadSanitizer's runtime starts a thread of its own, through pthread_create, at the
    // program's first thread start: that one must not take the fault.
    std::thread([] {}).join();
    Fault("thread", ORVELSIM_OP_THREAD, ORVELSIM_FAULT_ERRNO, EAGAIN);
    EXPECT_EQ(EAGAIN, Install(17, ORVEL_ISR_RISE));
    EXPECT_EQ(nullptr, Entry(17).pThread);
    EXPECT_EQ(1u, Entry(17).configuredFlg);
    // Exported, the pin stays set up for the next call; a line request goes with its thread.
    EXPECT_EQ(GetParam().sysfs() ? 1 : -1, WatchedEdge(17));

    OrvelSimLogClear();
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    // With sysfs the first call had already exported the pin and set its edge, so this one only
    // starts the thread.
    EXPECT_EQ(std::vector<std::string>{}, SysfsWrites());
    EXPECT_NE(nullptr, Entry(17).pThread);
    EXPECT_EQ(1u, Drive(17, 1, 1).size());
}

INSTANTIATE_TEST_SUITE_P(Pis, IsrPiTest, kPis, PiName);

// A kernel without sysfs GPIO, and where its GPIO character device has the SoC's chip
// among the others.
struct CharacterDevice
{
    const char* name;
    const char* revision;
    int model;
    const char* controllers; // the scenario's GPIO members beside "gpio_sysfs": null
    const char* chip;        // the SoC's pin controller
};

// GoogleTest finds this function by the argument's type and prints the name in its messages
// instead of the structure's bytes.
void PrintTo(const CharacterDevice& device, std::ostream* pOut)
{
    *pOut << device.name;
}

// The chip is 0 on the first Pi and 4 on the second, so a dispatcher that simply took gpiochip0
// would pass the first and fail the second.
const CharacterDevice kCharacterDevices[] = {
    {"Pi4", "c03111", 17, R"("gpio_controllers": [{"label": "raspberrypi-exp-gpio", "ngpio": 8}])",
     "/dev/gpiochip0"},
    // Pi 5 kernels before 6.6.47: the BCM2712's own GPIO blocks first, RP1 fifth.
    {"Pi5SocOnChip4", "d04170", 23,
     R"("gpio_chardev": {"chip": 4},
        "gpio_controllers": [{"label": "gpio-brcmstb@107d508500", "ngpio": 32, "chip": 0},
                             {"label": "gpio-brcmstb@107d508520", "ngpio": 4, "chip": 1},
                             {"label": "gpio-brcmstb@107d517c00", "ngpio": 17, "chip": 2},
                             {"label": "gpio-brcmstb@107d517c20", "ngpio": 6, "chip": 3}])",
     "/dev/gpiochip4"},
};

class IsrCharacterDeviceTest : public IsrTest, public ::testing::WithParamInterface<CharacterDevice>
{
  protected:
    void SetUp() override
    {
        const CharacterDevice& device = GetParam();
        // With "gpio_sysfs" null the export file does not exist, and its ENOENT is what sends the
        // dispatcher to the character device.
        Restart(std::string(R"({"pi": {"revision": ")") + device.revision +
                    R"("}, "gpio_sysfs": null, )" + device.controllers + R"(, "boards": [)" +
                    ain8Aout2Json(0x20) + "]}",
                device.model);
    }

    static std::string Chip() { return GetParam().chip; }
    // The device name the simulator logs the chip's line descriptors under.
    static std::string LineDevice() { return Chip().substr(5) + ":line"; }

    // Requests a line of the SoC's chip as another program would; its descriptor.
    static int RequestElsewhere(int pin)
    {
        const int chip = open(GetParam().chip, O_RDWR | O_CLOEXEC);
        // Zeroed because the kernel requires the unused parts of the request to be 0.
        gpio_v2_line_request request{};
        request.offsets[0] = static_cast<uint32_t>(pin);
        request.num_lines = 1;
        request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
        std::strcpy(request.consumer, "another");
        EXPECT_EQ(0, ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request)) << std::strerror(errno);
        // The line belongs to the descriptor in the request, not to the chip's, so the chip can be
        // closed here. The caller has to close the returned descriptor to release the line.
        close(chip);
        return request.fd;
    }
};

TEST_P(IsrCharacterDeviceTest, InstallingRequestsTheLineWithItsEdgesAndRemovingReleasesIt)
{
    int arg = 0;
    ASSERT_EQ(0, Install(17, ORVEL_ISR_BOTH, 0, Address(Handler), &arg));
    std::vector<gpio_v2_line_request> requests = LineRequests(Chip());
    ASSERT_EQ(1u, requests.size()) << "one request, of the chip found by its label";
    const gpio_v2_line_request& request = requests[0];
    EXPECT_EQ(1u, request.num_lines);
    EXPECT_EQ(17u, request.offsets[0]);
    EXPECT_STREQ(kConsumer, request.consumer);
    EXPECT_EQ(GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                  GPIO_V2_LINE_FLAG_EDGE_FALLING,
              request.config.flags);
    EXPECT_EQ(0u, request.config.num_attrs);
    // 0 leaves the size of the event buffer to the kernel.
    EXPECT_EQ(0u, request.event_buffer_size);
    // sysfs is looked for once, where the pin would be exported; then only chips.
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(kSysfs + "export", opens[0].device);
    EXPECT_EQ(-ENOENT, opens[0].result);
    EXPECT_EQ(1u, SysfsTraffic());
    // Starts after the sysfs attempt. Each chip opened during the search must be closed again, the
    // chosen one too, because the line descriptor works without it.
    for (size_t i = 1; i < opens.size(); ++i)
    {
        EXPECT_EQ(0u, opens[i].device.find("/dev/gpiochip")) << opens[i].device;
        ExpectAllClosed(opens[i].device);
    }
    const OrvelIsrGpio_t& entry = Entry(17);
    EXPECT_EQ(1u, entry.configuredFlg);
    EXPECT_EQ(1u, entry.chardevFlg);
    EXPECT_EQ(ORVEL_ISR_BOTH, entry.edge);
    EXPECT_EQ(request.fd, entry.handle) << "the thread waits on the line descriptor";
    EXPECT_NE(nullptr, entry.pThread);
    EXPECT_EQ(3, RequestedEdge(17, GetParam().chip));

    // One call per edge, each after one whole event was taken, with the level right after.
    Drive(17, 1, 1);
    std::vector<HandlerCall> calls = Drive(17, 0, 2);
    EXPECT_EQ((std::vector<int>{1, 0}), States(calls));
    EXPECT_EQ(&arg, calls[1].arg);
    std::vector<Logged> reads = Transfers(LineDevice());
    ASSERT_EQ(2u, reads.size());
    for (const Logged& read : reads)
    {
        EXPECT_EQ(sizeof(gpio_v2_line_event), read.in.size());
    }

    OrvelSimLogClear();
    ASSERT_EQ(0, Remove(17));
    // Closing the line descriptor is the whole release; this interface has nothing to unexport.
    EXPECT_EQ(1u, Log(LineDevice(), ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(-1, RequestedEdge(17, GetParam().chip));
    EXPECT_EQ(0u, entry.configuredFlg);
    EXPECT_EQ(nullptr, entry.pThread);
    EXPECT_EQ(-1, entry.handle);
    close(RequestElsewhere(17)); // free for another program
}

TEST_P(IsrCharacterDeviceTest, ALineHeldByAnotherUserIsBusyUntilItIsReleased)
{
    const int other = RequestElsewhere(17);
    ASSERT_GE(other, 0);
    EXPECT_EQ(EBUSY, Install(17, ORVEL_ISR_RISE));
    EXPECT_EQ(nullptr, Entry(17).pThread);
    EXPECT_EQ(-1, Entry(17).handle);
    // With no handler installed this edge must go unnoticed. It also leaves the pin high, ready
    // for the falling edge further down.
    ASSERT_EQ(0, OrvelSimGpioSetInput(17, 1));
    std::this_thread::sleep_for(milliseconds(20)); // room for a wrong call
    EXPECT_TRUE(gCalls.Now().empty());

    close(other);
    ASSERT_EQ(0, Install(17, ORVEL_ISR_FALL)) << "a later call takes the line";
    EXPECT_EQ(1u, Drive(17, 0, 1).size());
}

TEST_P(IsrCharacterDeviceTest, ANewEdgeOrTimeOutRequestsTheLineAnew)
{
    ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
    Drive(17, 1, 1);
    OrvelSimLogClear();

    // The edges are part of the request, so the old one has to be released before the new one is
    // made: the kernel answers EBUSY for a line that is still held.
    ASSERT_EQ(0, Install(17, ORVEL_ISR_FALL));
    EXPECT_EQ(1u, Log(LineDevice(), ORVELSIM_OP_CLOSE).size()) << "the old request released";
    std::vector<gpio_v2_line_request> requests = LineRequests(Chip());
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_FALLING, requests[0].config.flags);
    EXPECT_EQ(requests[0].fd, Entry(17).handle);
    Drive(17, 0, 2);
    EXPECT_EQ((std::vector<int>{1, 0}), States(gCalls.Now()));

    OrvelSimLogClear();
    // Even a change of the time-out alone takes a new request, because the line descriptor goes
    // with its thread.
    ASSERT_EQ(0, Install(17, ORVEL_ISR_FALL, 100));
    EXPECT_EQ(1u, Log(LineDevice(), ORVELSIM_OP_CLOSE).size());
    EXPECT_EQ(1u, LineRequests(Chip()).size());
    EXPECT_EQ(kTimedOut, gCalls.WaitFor(3).back().state);
}

TEST_P(IsrCharacterDeviceTest, FailuresToReachTheLineAreReturnedAndTriedAgainLater)
{
    const struct
    {
        const char* what;
        int op;
        unsigned long request;
        int error;
    } cases[] = {
        {"no permission for the SoC's chip", ORVELSIM_OP_OPEN, 0, EACCES},
        {"the SoC's chip gone", ORVELSIM_OP_OPEN, 0, ENOENT},
        {"the request refused", ORVELSIM_OP_IOCTL, GPIO_V2_GET_LINE_IOCTL, ENOMEM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Prepares a fresh simulated Pi for every case, so the pin starts low and no handler is
        // left from the case before.
        SetUp();
        Fault(GetParam().chip, c.op, ORVELSIM_FAULT_ERRNO, c.error, 1, -1, -1, c.request);
        EXPECT_EQ(c.error, Install(17, ORVEL_ISR_RISE));
        EXPECT_EQ(nullptr, Entry(17).pThread);
        EXPECT_EQ(-1, Entry(17).handle);
        EXPECT_EQ(-1, RequestedEdge(17, GetParam().chip));
        // Covers every device opened on the way to the failure, so a chip looked at during the
        // search cannot stay open either.
        for (const Logged& open : Log("", ORVELSIM_OP_OPEN))
        {
            ExpectAllClosed(open.device);
        }
        // The fault is spent, so the same call now succeeds without a removal in between.
        ASSERT_EQ(0, Install(17, ORVEL_ISR_RISE));
        EXPECT_EQ(1u, Drive(17, 1, 1).size());
    }
}

INSTANTIATE_TEST_SUITE_P(NoSysfs, IsrCharacterDeviceTest, ::testing::ValuesIn(kCharacterDevices),
                         [](const ::testing::TestParamInfo<CharacterDevice>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
