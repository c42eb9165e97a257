#include "Simulator.hpp"

#include "platform/SimClock.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvelsim
{
namespace
{
std::atomic<bool> gActive{false};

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
} // namespace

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

Simulator::Call::Call() : mSimulator(instance()), mGuard(mSimulator.mMutex) {}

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
    Call call;
    mLog.clear();
    mFaults.clear();
    const Scenario parsed = parseScenario(scenarioText(scenario));
    mSimulation = std::make_unique<Simulation>(parsed, mMutex, Recorder{mLog, mFaults});
    gActive.store(true, std::memory_order_release);
}

void Simulator::stop()
{
    std::unique_ptr<Simulation> stopped;
    {
        Call call;
        gActive.store(false, std::memory_order_release);
        if (mSimulation)
        {
            mSimulation->releaseMappings();
        }
        stopped = std::move(mSimulation);
        simclock::reset();
        for (auto& word : mTracked)
        {
            word.store(0);
        }
        mTrackedHigh.store(false);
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
}

bool Simulator::mayTrack(int fd) const
{
    if (fd < 0)
    {
        return false;
    }
    if (fd >= kTrackedWords * 64)
    {
        return mTrackedHigh.load(std::memory_order_acquire);
    }
    return (mTracked[fd / 64].load(std::memory_order_acquire) >> (fd % 64)) & 1u;
}

void Simulator::noteTracked(int fd, bool tracked)
{
    if (fd < 0)
    {
        return;
    }
    if (fd >= kTrackedWords * 64)
    {
        if (tracked)
        {
            mTrackedHigh.store(true, std::memory_order_release);
        }
        return;
    }
    const uint64_t bit = uint64_t{1} << (fd % 64);
    if (tracked)
    {
        mTracked[fd / 64].fetch_or(bit, std::memory_order_release);
    }
    else
    {
        mTracked[fd / 64].fetch_and(~bit, std::memory_order_release);
    }
}
} // namespace orvelsim
