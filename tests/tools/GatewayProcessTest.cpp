// build/bin/orvel gateway as a program of its own on the simulated Pi (LD_PRELOAD, as
// `./run sim` runs it), seen only from outside: SIGTERM ends it with exit status 0 after
// it told the broker it is gone, and a gateway that dies is announced by its last will.
#include "gateway/GatewayTestSupport.hpp"

#include <csignal>

using namespace orveltest;

namespace
{
const char* const kExample = ORVEL_SOURCE_DIR "/examples/gateway/default-stack.toml";

// The orvel program and the simulator of the build that this test belongs to.
fs::path BuildDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

class GatewayProcessTest : public ::testing::Test
{
  protected:
    std::unique_ptr<Child> StartGateway(const std::string& name)
    {
        // A sanitized build's simulator is itself sanitized, and preloaded ahead of the
        // program's own runtime.
        return std::make_unique<Child>(
            std::vector<std::string>{
                "env", "LD_PRELOAD=" + (BuildDir() / "lib/libOrvelSim.so").string(),
                "ORVELSIM_SCENARIO=" ORVEL_SOURCE_DIR "/OrvelSim/scenarios/default.json",
                "ASAN_OPTIONS=verify_asan_link_order=0", (BuildDir() / "bin/orvel").string(),
                "gateway", kExample, "--json", "--mqtt", mBroker.endpoint(), "--modbus",
                "127.0.0.1:0"},
            mDir / name);
    }

    TempDir mDir;
    Broker mBroker{mDir};
};

TEST_F(GatewayProcessTest, StopsOnSigtermAndItsLastWillSpeaksWhenItDies)
{
    Subscriber status(mDir, "status", mBroker.port(), "orvel/status");
    const auto said = [&status](std::vector<std::string> messages) {
        return Eventually([&] { return status.changes("orvel/status") == messages; });
    };

    std::unique_ptr<Child> gateway = StartGateway("gateway");
    ASSERT_TRUE(said({"online"})) << gateway->out() << gateway->err();
    gateway->signal(SIGTERM);
    EXPECT_EQ(0, gateway->wait()) << gateway->err();
    EXPECT_TRUE(said({"online", "offline"}));
    const std::vector<nlohmann::json> log = JsonLines(gateway->out());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("gateway-started", log.front()["event"]);
    EXPECT_EQ("gateway-stopped", log.back()["event"]);

    // Killed without a word: the broker speaks its last will.
    std::unique_ptr<Child> again = StartGateway("again");
    ASSERT_TRUE(said({"online", "offline", "online"})) << again->err();
    again->killProgram();
    again->wait();
    EXPECT_TRUE(said({"online", "offline", "online", "offline"})) << again->err();
}

TEST_F(GatewayProcessTest, AGoodbyeTheBrokerDoesNotAcknowledgeLeavesItToTheLastWill)
{
    Subscriber status(mDir, "status", mBroker.port(), "orvel/status");
    const auto said = [&status](std::vector<std::string> messages) {
        return Eventually([&] { return status.changes("orvel/status") == messages; });
    };
    std::unique_ptr<Child> gateway = StartGateway("gateway");
    ASSERT_TRUE(said({"online"})) << gateway->err();

    // A broker that answers nothing while the gateway says goodbye: the gateway gives up
    // waiting, ends as asked, and drops the connection without a clean disconnect, which
    // would have cancelled its last will.
    mBroker.pause();
    gateway->signal(SIGTERM);
    EXPECT_EQ(0, gateway->wait()) << gateway->err();
    mBroker.resume();
    EXPECT_TRUE(said({"online", "offline"}));
}
} // namespace
