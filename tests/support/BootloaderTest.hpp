// A fixture over one simulated board whose bootloader the test talks to: the board on
// adapter 1, the simulated monotonic clock (it moves only by the program's sleeps, so
// that polls and settling delays are counted exactly), and the raw bootloader steps a
// test takes to set the board up without the library under test.
#pragma once

#include "RawDevices.hpp"
#include "SimTest.hpp"

#include <ctime>
#include <string>
#include <unistd.h>

namespace orveltest
{
// Bootloader actions and the factory unlock key.
constexpr uint8_t kActUnlock = 0;
constexpr uint8_t kActBlock = 1;
constexpr uint8_t kActXferRx = 2;
constexpr uint8_t kActXferTx = 3;
constexpr uint8_t kActConfig = 4;
constexpr uint8_t kActHeader = 5;
constexpr uint8_t kActStatus = 6;
const Bytes kFactoryKey{0x5A, 0xA5, 0x3C, 0xC3, 0x96, 0x69, 0x0F, 0xF0, 0x81, 0x7E};

// Status bytes of the block-control record.
constexpr uint8_t kStatusDone = 0x00;
constexpr uint8_t kStatusLocked = 0x81;
constexpr uint8_t kStatusBadAddress = 0x82;
constexpr uint8_t kStatusProtected = 0x83;
constexpr uint8_t kStatusNoSlave = 0x85;
constexpr uint8_t kStatusNoApplication = 0x86;

// The program's monotonic clock, in nanoseconds.
inline int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr int64_t Ms(int64_t milliseconds)
{
    return milliseconds * 1000000;
}

class BootloaderTest : public SimTest
{
  protected:
    static constexpr uint16_t kBoard = 0x20;
    static constexpr const char* kNode = "/dev/i2c-1";

    // An AIN8-AOUT2 board with a slave microcontroller, its firmware 0x0104; `extra`
    // adds members to its description.
    static std::string BoardWithSlave(const std::string& extra = "")
    {
        return boardJson("AIN8-AOUT2", kBoard, 1,
                         R"("with_slave": true, "slave": {"type": "SLAVE", "firmware": 513,
                            "serial": "SLAVE-0000000001", "date": "Feb 02 2024"})" +
                             (extra.empty() ? "" : ", " + extra));
    }

    // Starts the board on the simulated clock.
    void StartBoard(const std::string& board = BoardWithSlave())
    {
        Start(pi4Scenario(board));
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    }

    // Raw steps, the way a programming tool takes them.
    static void RawWrite(uint8_t action, const Bytes& bytes)
    {
        RawI2c i2c(kNode, kBoard);
        ASSERT_EQ(0, i2c.Write(action, bytes)) << "action " << int(action);
    }
    static Bytes RawRead(uint8_t action, uint8_t count)
    {
        RawI2c i2c(kNode, kBoard);
        return i2c.Read(action, count);
    }
    static void RawCommand(uint8_t command, uint32_t address = 0)
    {
        RawWrite(kActBlock,
                 {command, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address >> 16)});
    }
    // The application restarts the board into its bootloader, which answers 20 ms later.
    static void EnterBootloader()
    {
        RawCommand(6);
        usleep(20000);
        ASSERT_EQ(1.0, BoardValue(1, kBoard, "bootloader"));
    }
    static void Unlock() { RawWrite(kActUnlock, kFactoryKey); }
    // Sleeps until the bootloader has finished its work.
    static void Settle() { usleep(200000); }
};
} // namespace orveltest
