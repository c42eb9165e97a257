// Test fixture over the simulated Pi: starts a scenario, reads the transaction log and
// arms faults. Every test that touches a device uses it.
#pragma once

#include "OrvelSim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orveltest
{
using Bytes = std::vector<uint8_t>;

struct Logged
{
    int op;
    std::string device;
    unsigned long request;
    uint64_t argument;
    int address;
    int reg;
    bool read;
    Bytes out;
    Bytes in;
    uint32_t speedHz;
    uint16_t delayUsecs;
    uint8_t bitsPerWord;
    uint8_t mode;
    long result;
    int64_t timeNs;
};

// The scenario of a Pi 4B (revision c03111) with the given boards and extra top-level
// members (a JSON object body without braces, may be empty).
inline std::string pi4Scenario(const std::string& boards, const std::string& extra = "")
{
    return R"({"pi": {"revision": "c03111"}, "boards": [)" + boards + "]" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// A board of any type, identified just enough to answer its information record.
inline std::string boardJson(const std::string& type, int address, int adapter = 1,
                             const std::string& extra = "")
{
    return R"({"type": ")" + type + R"(", "adapter": )" + std::to_string(adapter) +
           R"(, "address": )" + std::to_string(address) +
           R"(, "serial": "SN-0123456789ABC", "date": "Jan 05 2024", "firmware": 260)" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// The AIN8-AOUT2 board as the default stack wires it: inputs at -4.5 to 4.9 V, CONVST on
// GPIO 23, ready on GPIO 24, ADC on /dev/spidev0.0 and DAC on /dev/spidev0.1. `extra`
// adds members to its description.
inline std::string ain8Aout2Json(int address, const std::string& extra = "")
{
    return boardJson("AIN8-AOUT2", address, 1,
                     R"("inputs": [-4.5, -2.5, -1.0, 0.0, 0.5, 1.25, 3.3, 4.9],
                        "convst_pin": 23, "ready_pin": 24,
                        "chips": {"adc": {"bus": 0, "cs": 0}, "dac": {"bus": 0, "cs": 1}})" +
                         (extra.empty() ? "" : ", " + extra));
}

// A LOOP-OUT8 or LOOP-OUT16 board as the default stack wires its converters: Lo on
// /dev/spidev1.4 and, on a LOOP-OUT16, Hi on /dev/spidev1.5. `extra` adds members to its
// description.
inline std::string loopOutJson(const std::string& type, int address, const std::string& extra = "")
{
    const std::string hi = type == "LOOP-OUT16" ? R"(, "dac_hi": {"bus": 1, "cs": 5})" : "";
    return boardJson(type, address, 1,
                     R"("chips": {"dac_lo": {"bus": 1, "cs": 4})" + hi + "}" +
                         (extra.empty() ? "" : ", " + extra));
}

// The level a pin reads, and its function-select code, as the simulated SoC holds them.
inline int Level(int pin)
{
    int level = -1;
    EXPECT_EQ(0, OrvelSimGpioGetLevel(pin, &level));
    return level;
}

inline int Mode(int pin)
{
    int mode = -1;
    EXPECT_EQ(0, OrvelSimGpioGetMode(pin, &mode));
    return mode;
}

class SimTest : public ::testing::Test
{
  protected:
    void TearDown() override { OrvelSimStop(); }

    static void Start(const std::string& scenario)
    {
        ASSERT_EQ(0, OrvelSimStart(scenario.c_str())) << OrvelSimLastError();
    }

    // The transactions held, optionally only one device's and one kind.
    static std::vector<Logged> Log(const std::string& device = "", int op = ORVELSIM_OP_ANY)
    {
        std::vector<Logged> entries;
        for (size_t i = 0; i < OrvelSimLogCount(); ++i)
        {
            OrvelSimLogEntry e;
            if (OrvelSimLogGet(i, &e) != 0)
            {
                break;
            }
            if ((!device.empty() && device != e.device) || (op != ORVELSIM_OP_ANY && op != e.op))
            {
                continue;
            }
            entries.push_back(Logged{e.op, e.device, e.request, e.argument, e.address, e.reg,
                                     e.readFlg != 0, Bytes(e.out, e.out + e.outLen),
                                     Bytes(e.in, e.in + e.inLen), e.speedHz, e.delayUsecs,
                                     e.bitsPerWord, e.mode, e.result, e.timeNs});
        }
        return entries;
    }

    static std::vector<Logged> Transfers(const std::string& device)
    {
        return Log(device, ORVELSIM_OP_TRANSFER);
    }

    static void Fault(const char* device, int op, int kind, long value, int times = 1,
                      int address = -1, int reg = -1, unsigned long request = 0, int skip = 0)
    {
        OrvelSimFault fault{device, op,    request, address, reg,     kind,
                            value,  times, skip,    0,       nullptr, 0};
        ASSERT_EQ(0, OrvelSimFaultAdd(&fault)) << OrvelSimLastError();
    }

    // Every descriptor opened on the node has been given back, on failure paths too.
    static void ExpectAllClosed(const std::string& node)
    {
        size_t opened = 0;
        for (const Logged& open : Log(node, ORVELSIM_OP_OPEN))
        {
            opened += open.result >= 0 ? 1 : 0;
        }
        EXPECT_EQ(opened, Log(node, ORVELSIM_OP_CLOSE).size()) << node;
    }

    static double BoardValue(int adapter, int address, const char* name)
    {
        double value = -1;
        EXPECT_EQ(0, OrvelSimBoardGetValue(adapter, address, name, &value)) << OrvelSimLastError();
        return value;
    }

    // A named record of the board, whatever its size (a flash image, too).
    static Bytes BoardBytes(int adapter, int address, const char* name)
    {
        size_t length = 0;
        EXPECT_EQ(0, OrvelSimBoardGetBytes(adapter, address, name, nullptr, 0, &length))
            << OrvelSimLastError();
        Bytes bytes(length);
        EXPECT_EQ(
            0, OrvelSimBoardGetBytes(adapter, address, name, bytes.data(), bytes.size(), &length))
            << OrvelSimLastError();
        return bytes;
    }
};
} // namespace orveltest
