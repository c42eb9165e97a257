// Scenario pieces and helpers for the serial and CAN tests: ports whose far end is the
// test, and buses of CAN interfaces.
#pragma once

#include "OrvelSim.h"
#include "SimTest.hpp"

#include <linux/can.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace orveltest
{
// A Pi with /dev/ttySC0 (the test at the far end), /dev/ttySC1 looped to /dev/ttySC2,
// can0 and can1 on one bus, and can2 alone with an echo node.
inline std::string commsScenario()
{
    return pi4Scenario("", R"("serial": [{"port": 0, "peer": "test"},
                                         {"port": 1, "peer": "loop", "to": 2},
                                         {"port": 2, "peer": "test"}],
                              "can": [{"interfaces": [0, 1]},
                                      {"interfaces": [2], "nodes": [{"kind": "echo"}]}])");
}

inline Bytes frameBytes(const can_frame& frame)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&frame);
    return Bytes(p, p + sizeof frame);
}

inline can_frame makeFrame(canid_t id, const Bytes& data)
{
    can_frame frame{};
    frame.can_id = id;
    frame.len = static_cast<uint8_t>(data.size());
    if (!data.empty())
    {
        std::memcpy(frame.data, data.data(), data.size());
    }
    return frame;
}

inline void injectFrame(const char* interface, const can_frame& frame)
{
    ASSERT_EQ(0, OrvelSimCanInject(interface, reinterpret_cast<const uint8_t*>(&frame)))
        << OrvelSimLastError();
}

inline void injectSerial(int port, const std::string& text)
{
    ASSERT_EQ(
        0, OrvelSimSerialInject(port, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        << OrvelSimLastError();
}

// How long the helpers below wait for bytes to cross a pseudo-terminal and the simulated
// line: they move on threads (the kernel's, the line's) that a busy machine may run late.
// Far more than that ever takes, and spent only when a test fails.
constexpr int kCrossingLimitMs = 30000;

inline std::string takeSerial(int port, size_t count, int timeoutMs = kCrossingLimitMs)
{
    std::string taken(count, '\0');
    size_t length = 0;
    EXPECT_EQ(0, OrvelSimSerialTake(port, reinterpret_cast<uint8_t*>(&taken[0]), count, timeoutMs,
                                    &length));
    taken.resize(length);
    return taken;
}

inline OrvelSimSerialLine serialLine(int port)
{
    OrvelSimSerialLine line{};
    EXPECT_EQ(0, OrvelSimSerialGetLine(port, &line)) << OrvelSimLastError();
    return line;
}

// Waits until `ready` holds (false after kCrossingLimitMs): bytes handed to a
// pseudo-terminal reach its other side a moment later.
template <typename Ready> bool eventually(Ready&& ready)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCrossingLimitMs);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace orveltest
