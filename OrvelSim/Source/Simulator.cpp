#include "Simulator.hpp"

#include "ProgramDescriptors.hpp"
#include "RealCalls.hpp"
#include "UserMemory.hpp"
#include "platform/SimClock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace orvelsim
{
namespace
{
std::atomic<bool> gActive{false};
// Set while a program runs with the simulator preloaded but was given no scenario, until
// it starts one or the hint has been given.
std::atomic<bool> gScenarioHintDue{false};

// The device nodes and sysfs files that a simulated Pi answers.
bool namesSimulatedNode(const std::string& path)
{
    static const char* const kPrefixes[] = {"/dev/i2c-", "/dev/spidev", "/dev/gpiomem",
                                            "/dev/gpiochip", "/dev/ttySC", "/sys/class/gpio/"};
    return path == "/dev/mem" || std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                                             [&](const char* prefix) {
                                                 return path.rfind(prefix, 0) == 0;
                                             });
}

bool simulatorPreloaded()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libOrvelSim.so") != nullptr;
}

// The log limit that ORVELSIM_LOG_LIMIT asks for, if it is set. Throws SimError for
// anything but a decimal number of entries.
std::optional<size_t> logLimitFromEnvironment()
{
    const char* text = std::getenv("ORVELSIM_LOG_LIMIT");
    if (text == nullptr || *text == '\0')
    {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtoull leaves errno alone on success, so an old value would look like an overflow.
    errno = 0;
    const unsigned long long limit = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the value, so "-1" would pass as a huge limit
    // without the search for '-'.
    if (*end != '\0' || errno != 0 || std::strchr(text, '-') != nullptr)
    {
        throw SimError(std::string("ORVELSIM_LOG_LIMIT: \"") + text +
                       "\" is not a number of entries");
    }
    return static_cast<size_t>(limit);
}

std::string scenarioText(const std::string& scenario)
{
    const size_t first = scenario.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && scenario[first] == '{')
    {
        return scenario;
    }
    std::ifstream file(scenario);
    if (!file)
    {
        throw SimError("cannot read scenario file \"" + scenario + "\"");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The descriptors of a simulation of this process go to its program, which knows each by
// its number.
class ProgramHandOut : public HandOut
{
  public:
    long handOut(int descriptor, uint64_t id, const DeviceFile* file) override
    {
        if (file != nullptr)
        {
            ProgramDescriptors::instance().add(descriptor, ProgramFile{id, file->traits()});
        }
        return descriptor;
    }
};
} // namespace

Simulator::Simulator()
{
    static ProgramHandOut programHandOut;
    mHandOut = &programHandOut;
}

Simulator& Simulator::instance()
{
    static Simulator* simulator = new Simulator();
    return *simulator;
}

bool Simulator::active()
{
    return gActive.load(std::memory_order_acquire);
}

bool& insideFlag()
{
    thread_local bool inside = false;
    return inside;
}

Simulator::Call::Call() : mSimulator(instance()), mGuard(mSimulator.mMutex)
{
    if (Simulation* running = simulation())
    {
        running->takeBypassedWrites();
    }
}

Simulator::Call::~Call()
{
    // The call may have started a timed event of a model (a conversion, a watchdog).
    if (Simulation* running = simulation())
    {
        running->gpio().reschedule();
    }
}

void Simulator::start(const std::string& scenario)
{
    stop();
    gScenarioHintDue.store(false, std::memory_order_relaxed);
    Call call;
    if (!mLogLimitChosen)
    {
        if (const std::optional<size_t> limit = logLimitFromEnvironment())
        {
            mLog.setLimit(*limit);
        }
        mLogLimitChosen = true;
    }
    mLog.clear();
    mFaults.clear();
    const Scenario parsed = parseScenario(scenarioText(scenario));
    mSimulation =
        std::make_unique<Simulation>(parsed, mMutex, Recorder{mLog, mFaults}, *mHandOut);
    gActive.store(true, std::memory_order_release);
    Reach none = Reach::None;
    gReach.compare_exchange_strong(none, Reach::Process);
}

void Simulator::stop()
{
    std::unique_ptr<Simulation> stopped;
    {
        Call call;
        gActive.store(false, std::memory_order_release);
        Reach process = Reach::Process;
        gReach.compare_exchange_strong(process, Reach::None);
        if (mSimulation)
        {
            mSimulation->releaseMappings();
        }
        stopped = std::move(mSimulation);
        simclock::reset();
        ProgramDescriptors::instance().clear();
    }
    // Destroyed outside the lock: the pin applier takes the lock to finish its round.
    InsideScope inside;
    stopped.reset();
}

void Simulator::startFromEnvironment()
{
    const char* scenario = std::getenv("ORVELSIM_SCENARIO");
    if (scenario != nullptr && *scenario != '\0')
    {
        start(scenario);
    }
    else
    {
        gScenarioHintDue.store(simulatorPreloaded(), std::memory_order_relaxed);
    }
}

void Simulator::noteUnsimulated(const char* path)
{
    if (!gScenarioHintDue.load(std::memory_order_relaxed))
    {
        return;
    }
    const std::optional<std::string> name = user::path(path);
    if (!name || !namesSimulatedNode(*name) || !gScenarioHintDue.exchange(false))
    {
        return;
    }
    const std::string hint =
        "orvelsim: " + *name + " goes to this machine, not to a simulated Pi: the simulator "
        "is preloaded, but no scenario was given. Name one with ORVELSIM_SCENARIO=FILE.json, "
        "or run the program with `orvelsim -- COMMAND ...` (the default stack of boards).\n";
    InsideScope inside;
    // A program whose standard error is closed goes without the hint.
    [[maybe_unused]] const ssize_t written = real::write(STDERR_FILENO, hint.data(), hint.size());
}

void Simulator::setLogLimit(size_t limit)
{
    mLog.setLimit(limit);
    mLogLimitChosen = true;
}

void Simulator::prepareFork()
{
    mMutex.lock();
}

void Simulator::afterForkInParent()
{
    mMutex.unlock();
}

void Simulator::afterForkInChild()
{
    mMutex.unlock();
    Call call;
    if (mSimulation)
    {
        mSimulation->restartAfterFork();
    }
}
} // namespace orvelsim
