// bench_gateway: what orvel gateway costs per reading, and how long a reading takes from
// the board to a subscriber of the broker, for 8, 24 and 48 boards of the stack of
// stack48.json (the same mix of types in each: one, three and six adapters' worth).
//
// The gateway runs in this process on the simulated boards, a mosquitto broker in its
// own, and a subscriber on a thread of this process. The gateway's own cost per reading is
// the process's CPU time less the subscriber thread's, less the CPU time of the boards'
// traffic on their threads (the board access and the simulated boards), over the
// readings taken. The delay runs from the moment the gateway has a reading (its observer hears of
// it before the message goes out) to the subscriber's receipt of that reading's message.
//
//   bench_gateway [--quick]   (--quick: 48 boards for one second, as the ctest smoke run;
//                              fails only when readings did not reach the subscriber)
#include "gateway/Gateway.hpp"
#include "gateway/GatewayConfig.hpp"

#include "OrvelSim.h"

#include <mosquitto.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace orvel::gateway;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kScenario = ORVEL_SOURCE_DIR "/bench/gateway/stack48.json";
const char* const kConfig = ORVEL_SOURCE_DIR "/bench/gateway/stack48.toml";
// The boards' set-up (their converters' calibration) before their first readings is no
// part of the cost of a reading: the measurement starts once every board has read.
constexpr std::chrono::seconds kLongestSetUp{30};

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

unsigned freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A mosquitto broker on a port of its own, for as long as the benchmark runs.
class Broker
{
  public:
    Broker() : mPort(freePort())
    {
        char pattern[] = "/tmp/orvel-gateway-benchXXXXXX";
        mDir = mkdtemp(pattern);
        std::ofstream(mDir / "mosquitto.conf")
            << "listener " << mPort << " 127.0.0.1\nallow_anonymous true\nuser "
            << getpwuid(getuid())->pw_name << "\n";
        const std::string conf = (mDir / "mosquitto.conf").string();
        const std::string log = (mDir / "mosquitto.log").string();
        // Under timeout(1), so that it ends by itself should this program be killed.
        const char* argv[] = {"timeout",   "-s", "KILL",       "600",
                              "mosquitto", "-c", conf.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&mPid, "timeout", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
        {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Broker()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        fs::remove_all(mDir);
    }
    unsigned port() const { return mPort; }

  private:
    unsigned mPort;
    fs::path mDir;
    pid_t mPid = -1;
};

using Key = std::pair<std::string, uint64_t>; // board id, sample

// When the gateway had each reading.
class ReadingTimes : public BoardListener
{
  public:
    explicit ReadingTimes(const GatewayConfig& config) : mConfig(config) {}

    void boardChanged(size_t board, const BoardSnapshot& snapshot) override
    {
        if (snapshot.result == 0)
        {
            const std::lock_guard<std::mutex> hold(mLock);
            mRead.insert(board);
            if (mCounting)
            {
                mTimes[{mConfig.boards[board].id(), snapshot.samples}] = Clock::now();
                ++mReadings[mConfig.boards[board].type->name];
            }
        }
    }
    void boardFound(size_t, const orvel::BoardIdentity&) override {}

    // How many boards have read at least once.
    size_t boardsRead() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mRead.size();
    }
    // Readings count from now on.
    void startCounting()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mCounting = true;
    }

    std::map<Key, Clock::time_point> times() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mTimes;
    }
    std::map<std::string, uint64_t> readings() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mReadings;
    }

  private:
    const GatewayConfig& mConfig;
    mutable std::mutex mLock;
    std::set<size_t> mRead;
    bool mCounting = false;
    std::map<Key, Clock::time_point> mTimes;
    std::map<std::string, uint64_t> mReadings;
};

// A subscriber of every state message, on a thread of its own whose CPU time it keeps.
class Subscriber
{
  public:
    explicit Subscriber(unsigned port)
    {
        mClient = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(mClient, onMessage);
        if (mosquitto_connect(mClient, "127.0.0.1", static_cast<int>(port), 30) != MOSQ_ERR_SUCCESS)
        {
            std::fprintf(stderr, "bench_gateway: cannot reach the broker\n");
            std::exit(1);
        }
        mosquitto_subscribe(mClient, nullptr, "bench/+/state", 1);
        mThread = std::thread([this] {
            clockid_t clock;
            pthread_getcpuclockid(pthread_self(), &clock);
            mClock = clock;
            mClockReady = true;
            while (!mStop)
            {
                mosquitto_loop(mClient, 50, 1);
            }
        });
        while (!mClockReady)
        {
            std::this_thread::yield();
        }
    }
    ~Subscriber()
    {
        mStop = true;
        mThread.join();
        mosquitto_disconnect(mClient);
        mosquitto_destroy(mClient);
    }

    double cpuSeconds() const { return ::cpuSeconds(mClock); }
    std::map<Key, Clock::time_point> arrivals() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mArrivals;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mArrivals.clear();
    }

  private:
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message)
    {
        const auto now = Clock::now();
        auto& subscriber = *static_cast<Subscriber*>(self);
        const orvel::Json state = orvel::Json::parse(
            static_cast<const char*>(message->payload),
            static_cast<const char*>(message->payload) + message->payloadlen, nullptr, false);
        if (state.is_object() && state.value("result", -1) == 0)
        {
            const std::lock_guard<std::mutex> hold(subscriber.mLock);
            subscriber.mArrivals.emplace(
                Key{state["board"].get<std::string>(), state["sample"].get<uint64_t>()}, now);
        }
    }

    mosquitto* mClient;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mClockReady{false};
    clockid_t mClock{};
    mutable std::mutex mLock;
    std::map<Key, Clock::time_point> mArrivals;
};

struct Result
{
    size_t boards;
    uint64_t readings;
    uint64_t delivered;
    double seconds;
    double totalPerReading;
    double accessPerReading;
    double ownPerReading;
    double medianDelay;
    double p95Delay;
};

// The CPU time that the boards' traffic has taken on their threads so far.
double boardsCpuSeconds(const Gateway& gateway)
{
    double seconds = 0;
    for (const auto& board : gateway.boards())
    {
        seconds += board->snapshot().boardCpuSeconds;
    }
    return seconds;
}

Result measure(const GatewayConfig& stack, size_t boards, unsigned port, double seconds)
{
    GatewayConfig config = stack;
    config.boards.resize(boards);
    config.mqtt->port = port;
    Subscriber subscriber(port);
    ReadingTimes times(config);
    GatewayLog log([](const std::string&) {}, false);
    Gateway gateway(config, log, &times);

    gateway.start();
    const auto setUp = Clock::now() + kLongestSetUp;
    while (times.boardsRead() < boards && Clock::now() < setUp)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    times.startCounting();
    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double subscriberStart = subscriber.cpuSeconds();
    const double boardsStart = boardsCpuSeconds(gateway);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart -
                       (subscriber.cpuSeconds() - subscriberStart);
    const double access = boardsCpuSeconds(gateway) - boardsStart;
    gateway.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last messages

    uint64_t readings = 0;
    for (const auto& [type, count] : times.readings())
    {
        readings += count;
    }
    std::vector<double> delays;
    const std::map<Key, Clock::time_point> arrivals = subscriber.arrivals();
    for (const auto& [key, read] : times.times())
    {
        const auto arrived = arrivals.find(key);
        if (arrived != arrivals.end())
        {
            delays.push_back(std::chrono::duration<double>(arrived->second - read).count());
        }
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&delays](double share) {
        return delays.empty() ? 0.0 : delays[static_cast<size_t>(share * (delays.size() - 1))];
    };
    const double perReading = readings == 0 ? 0 : cpu / static_cast<double>(readings);
    const double accessPerReading = readings == 0 ? 0 : access / static_cast<double>(readings);
    return {boards,
            readings,
            delays.size(),
            elapsed,
            perReading,
            accessPerReading,
            perReading - accessPerReading,
            at(0.5),
            at(0.95)};
}

std::string microseconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (OrvelSimStart(kScenario) != 0)
    {
        std::fprintf(stderr, "bench_gateway: %s\n", OrvelSimLastError());
        return 1;
    }
    const GatewayConfig stack = loadConfig(kConfig);
    mosquitto_lib_init();
    Broker broker;
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        mosquitto* probe = mosquitto_new(nullptr, true, nullptr);
        const bool up = mosquitto_connect(probe, "127.0.0.1", static_cast<int>(broker.port()), 5) ==
                        MOSQ_ERR_SUCCESS;
        mosquitto_destroy(probe);
        if (up)
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    const std::vector<size_t> sizes =
        quick ? std::vector<size_t>{48} : std::vector<size_t>{8, 24, 48};
    std::printf("| boards | readings/s | CPU per reading | of which the boards' reading | the "
                "gateway's own | delay to the subscriber: median | 95th percentile |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    int status = 0;
    for (size_t boards : sizes)
    {
        const Result result = measure(stack, boards, broker.port(), quick ? 1.0 : 5.0);
        std::printf("| %zu | %.0f | %s | %s | %s | %s | %s |\n", result.boards,
                    static_cast<double>(result.readings) / result.seconds,
                    microseconds(result.totalPerReading).c_str(),
                    microseconds(result.accessPerReading).c_str(),
                    microseconds(result.ownPerReading).c_str(),
                    microseconds(result.medianDelay).c_str(),
                    microseconds(result.p95Delay).c_str());
        // Every reading goes to the broker: a run in which many did not reach the
        // subscriber measured nothing.
        if (result.readings == 0 || result.delivered * 10 < result.readings * 9)
        {
            std::fprintf(stderr, "bench_gateway: %llu of %llu readings reached the subscriber\n",
                         static_cast<unsigned long long>(result.delivered),
                         static_cast<unsigned long long>(result.readings));
            status = 1;
        }
    }
    OrvelSimStop();
    return status;
}
