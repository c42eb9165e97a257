// What the gateway's tests run it against: a temporary directory, programs started as
// processes of their own (a mosquitto broker, its clients, pymodbus scripts) that never
// outlive the test, free ports on 127.0.0.1, and the gateway itself in-process on the
// simulated stack, with its log kept for the test to wait on.
#pragma once

#include "OrvelRun.hpp"

#include "gateway/Gateway.hpp"
#include "gateway/GatewayConfig.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orveltest
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long a test waits for anything before it fails: far beyond what any step takes
// on a busy machine, and short of ctest's own limit.
constexpr auto kPatience = 30s;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Polls `condition` until it holds or kPatience has passed.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds pause = 20ms)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

class TempDir
{
  public:
    TempDir()
    {
        char pattern[] = "/tmp/orvel-gateway-testXXXXXX";
        mPath = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(mPath); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return mPath; }
    fs::path operator/(const std::string& name) const { return mPath / name; }

  private:
    fs::path mPath;
};

// A port on 127.0.0.1 that nothing listens on now.
inline unsigned FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline bool Accepts(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// A program run as a process of its own, its output in files; killed when dropped, so
// that a test that fails leaves nothing behind. Each is started under timeout(1) too,
// so that even a killed test's children end by themselves.
class Child
{
  public:
    Child(std::vector<std::string> arguments, const fs::path& outputs,
          std::chrono::seconds limit = 60s)
        : mOut(outputs.string() + ".out"), mErr(outputs.string() + ".err")
    {
        arguments.insert(arguments.begin(),
                         {"timeout", "-s", "KILL", std::to_string(limit.count())});
        std::vector<char*> argv;
        for (std::string& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, mOut.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int result = posix_spawnp(&mPid, "timeout", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, result) << "cannot start " << arguments[4];
        if (result != 0)
        {
            mPid = -1;
        }
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the program's end; its exit status (-1 when it did not end in time).
    int wait(std::chrono::seconds limit = kPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (mPid > 0)
        {
            int status = 0;
            const pid_t ended = waitpid(mPid, &status, WNOHANG);
            if (ended == mPid)
            {
                mPid = -1;
                mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
            {
                return -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        return mStatus;
    }

    // Sends `number` to the program (timeout(1) passes it on).
    void signal(int number) const
    {
        if (mPid > 0)
        {
            ::kill(mPid, number);
        }
    }

    // Kills the program itself at once, past timeout(1), which then ends too.
    void killProgram() const
    {
        std::istringstream children(ReadFile("/proc/" + std::to_string(mPid) + "/task/" +
                                             std::to_string(mPid) + "/children"));
        for (pid_t child = 0; children >> child;)
        {
            ::kill(child, SIGKILL);
        }
    }

    void kill()
    {
        if (mPid > 0)
        {
            ::kill(mPid, SIGTERM);
            if (wait(5s) == -1 && mPid > 0)
            {
                ::kill(mPid, SIGKILL);
                wait(5s);
            }
        }
    }

    std::string out() const { return ReadFile(mOut); }
    std::string err() const { return ReadFile(mErr); }

  private:
    std::string mOut;
    std::string mErr;
    pid_t mPid = -1;
    int mStatus = -1;
};

// Runs a program to its end: its status and what it printed.
struct Ran
{
    int status;
    std::string out;
    std::string err;
};

inline Ran RunProgram(const std::vector<std::string>& arguments, const fs::path& outputs)
{
    Child child(arguments, outputs);
    const int status = child.wait();
    return {status, child.out(), child.err()};
}

// A mosquitto broker on its own port, with a configuration of the test's.
class Broker
{
  public:
    // `settings`: lines of mosquitto.conf beside the listener (TLS files, passwords).
    Broker(const TempDir& dir, std::string settings = "allow_anonymous true\n")
        : mDir(dir), mSettings(std::move(settings))
    {
        // A port found free may be taken by another test before the broker binds it:
        // then another one. Whether the port accepts says nothing of whose broker took
        // it (another test's, started at the same moment on the same port, accepts too),
        // so the broker counts as started only once its own log says it runs.
        for (int attempt = 0; attempt < 5 && !mProcess; ++attempt)
        {
            mPort = FreePort();
            launch();
            if (!running())
            {
                mProcess.reset();
            }
        }
        EXPECT_TRUE(mProcess) << "no broker started";
    }

    // Starts it again on its port, after stop().
    void start()
    {
        launch();
        EXPECT_TRUE(running()) << mProcess->err();
    }
    void stop() { mProcess.reset(); }
    // Holds the broker still (SIGSTOP): it reads and answers nothing until resumed.
    void pause() const { mProcess->signal(SIGSTOP); }
    void resume() const { mProcess->signal(SIGCONT); }

    unsigned port() const { return mPort; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(mPort); }

  private:
    // Waits until the broker just launched has bound its listener ("... running" in its
    // log) or has given up (it exits, "Address already in use"); true for the first.
    bool running() const
    {
        const auto bound = [this] { return mProcess->err().find(" running\n") != std::string::npos; };
        return Eventually([&] { return bound() || mProcess->wait(0s) != -1; }) && bound() &&
               mProcess->wait(0s) == -1;
    }

    void launch()
    {
        // Started by root, mosquitto would become the user mosquitto, who cannot read the
        // test's files; it stays the test's own user.
        const passwd* user = getpwuid(getuid());
        WriteFile(mDir / "mosquitto.conf", "listener " + std::to_string(mPort) +
                                               " 127.0.0.1\nuser " + user->pw_name + "\n" +
                                               mSettings);
        mProcess = std::make_unique<Child>(
            std::vector<std::string>{"mosquitto", "-c", (mDir / "mosquitto.conf").string()},
            mDir / "mosquitto", 300s);
    }

    const TempDir& mDir;
    unsigned mPort = 0;
    std::string mSettings;
    std::unique_ptr<Child> mProcess;
};

// mosquitto_sub on a topic filter, started and subscribed: every message it gets as
// "topic payload" lines.
class Subscriber
{
  public:
    Subscriber(const TempDir& dir, const std::string& name, unsigned port, const std::string& topic,
               std::vector<std::string> extra = {})
    {
        // Line-buffered, so that each message is in the file once it arrived.
        std::vector<std::string> arguments{"stdbuf", "-oL", "mosquitto_sub",      "-d", "-v", "-q",
                                           "1",      "-p",  std::to_string(port), "-t", topic};
        if (std::find(extra.begin(), extra.end(), "-h") == extra.end())
        {
            arguments.insert(arguments.end(), {"-h", "127.0.0.1"});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        mProcess = std::make_unique<Child>(arguments, dir / name);
        EXPECT_TRUE(Eventually([this] {
            return mProcess->out().find("received SUBACK") != std::string::npos;
        })) << mProcess->out()
            << mProcess->err();
    }

    // The payloads that arrived on `topic`, in order.
    std::vector<std::string> messages(const std::string& topic) const
    {
        std::vector<std::string> payloads;
        std::istringstream lines(mProcess->out());
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind(topic + " ", 0) == 0)
            {
                payloads.push_back(line.substr(topic.size() + 1));
            }
        }
        return payloads;
    }

    // The values a retained status topic went through, in order: a value said again is
    // no news (the broker may pass on both a goodbye that arrives late and the last will
    // the closed connection set off).
    std::vector<std::string> changes(const std::string& topic) const
    {
        std::vector<std::string> values = messages(topic);
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    }

    // Waits for a message on `topic` that `accept` takes; the last one it took, or null.
    nlohmann::json waitFor(const std::string& topic,
                           const std::function<bool(const nlohmann::json&)>& accept) const
    {
        nlohmann::json found;
        Eventually([&] {
            for (const std::string& payload : messages(topic))
            {
                const nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
                if (!message.is_discarded() && accept(message))
                {
                    found = message;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

  private:
    std::unique_ptr<Child> mProcess;
};

// The gateway in-process, over the simulated stack the test started, with its log.
class GatewayRun
{
  public:
    explicit GatewayRun(const std::string& configText)
        : GatewayRun(orvel::gateway::parseConfig(configText, "gateway.toml"))
    {
    }
    explicit GatewayRun(orvel::gateway::GatewayConfig config)
        : mConfig(std::move(config)), mLog([this](const std::string& line) { keep(line); }, false),
          mGateway(std::make_unique<orvel::gateway::Gateway>(mConfig, mLog))
    {
        mGateway->start();
    }
    ~GatewayRun() { stop(); }

    void stop()
    {
        if (mGateway)
        {
            mGateway->stop();
            mGateway.reset();
        }
    }

    orvel::gateway::Gateway& gateway() { return *mGateway; }
    const orvel::gateway::GatewayConfig& config() const { return mConfig; }

    std::string log() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mLines;
    }
    size_t count(const std::string& text) const
    {
        const std::string lines = log();
        size_t found = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
        {
            ++found;
        }
        return found;
    }
    // Waits until the log holds `text` at least `times` times.
    bool waitForLog(const std::string& text, size_t times = 1) const
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, kPatience, [&] {
            size_t found = 0;
            for (size_t at = mLines.find(text); at != std::string::npos;
                 at = mLines.find(text, at + 1))
            {
                ++found;
            }
            return found >= times;
        });
    }

  private:
    void keep(const std::string& line)
    {
        {
            const std::lock_guard<std::mutex> hold(mLock);
            mLines += line + "\n";
        }
        mChanged.notify_all();
    }

    orvel::gateway::GatewayConfig mConfig;
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::string mLines;
    orvel::gateway::GatewayLog mLog;
    std::unique_ptr<orvel::gateway::Gateway> mGateway;
};
} // namespace orveltest
