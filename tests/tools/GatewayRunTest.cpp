// `orvel gateway FILE` as a person runs it: it stops cleanly on SIGTERM, leaving the
// outputs as they are, and refuses to start when its Modbus port is taken.
#include "gateway/GatewayTestSupport.hpp"

#include <csignal>

using namespace orveltest;

namespace
{
const char* const kExample = ORVEL_SOURCE_DIR "/examples/gateway/default-stack.toml";

class GatewayRunTest : public OrvelCommandTest
{
};

TEST_F(GatewayRunTest, StopsCleanlyOnSigtermLeavingTheOutputs)
{
    ASSERT_EQ(0, Orvel({"write", "0x24", "3", "on"})) << mErr;
    ASSERT_EQ(0, Orvel({"write", "0x23", "7", "12"})) << mErr;
    const unsigned port = FreePort();
    OrvelOutput output{};
    // The example's broker is not there: the gateway runs on without it.
    std::thread gateway([&] {
        output = RunOrvel({"gateway", kExample, "--modbus", "127.0.0.1:" + std::to_string(port),
                           "--mqtt", "127.0.0.1:" + std::to_string(FreePort())});
    });
    const bool listening = Eventually([port] { return Accepts(port); });
    if (listening)
    {
        kill(getpid(), SIGTERM);
    }
    gateway.join();
    ASSERT_TRUE(listening) << output.err;
    EXPECT_EQ(0, output.status) << output.err;
    EXPECT_NE(std::string::npos, output.out.find("gateway-stopped")) << output.out;
    EXPECT_NE(std::string::npos, output.out.find("mqtt-unreachable")) << output.out;
    EXPECT_EQ(0x0008, BoardValue(1, 0x24, "outputs"));
    EXPECT_NEAR(12.0, BoardValue(1, 0x23, "output.7.ma"), 0.01);
}

TEST_F(GatewayRunTest, RefusesToStartWhenItsModbusPortIsTaken)
{
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(taken, 1));
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    EXPECT_EQ(2, Orvel({"gateway", kExample, "--modbus", where}));
    EXPECT_EQ("orvel gateway: modbus: cannot listen on " + where + ": Address already in use\n",
              mErr);
    EXPECT_EQ("", mOut);
    close(taken);
}
} // namespace
