// Set up a TWIN-CAN-ISO board with the OrvelBoardTwinCan object, then pass a CAN frame
// each way between its controllers (can0 and can1, on one bus) with OrvelCanInterface.
// The board sits at I2C address 0x26 on adapter 1.
#include "OrvelBoardTwinCan.hpp"
#include "OrvelCanInterface.hpp"

#include <cstdio>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint16_t kAddress = 0x26;
constexpr uint32_t kTimeoutMs = 1000;

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed (error %d)\n", what, static_cast<int>(result));
    return 1;
}

// Sends one frame on `from` and prints the frame that `to` receives.
int_t exchange(OrvelCanInterface& from, OrvelCanInterface& to, uint32_t identifier)
{
    uint8_t data[8] = {0xCA, 0xFE};
    uint32_t received = 0;
    uint16_t length = 0;
    uint8_t xtd = 0, rtr = 0, error = 0;
    int_t result = from.Write(kTimeoutMs, identifier, data, 2, 0, 0);
    if (result == 0)
    {
        result = to.Read(kTimeoutMs, &received, data, &length, &xtd, &rtr, &error);
    }
    if (result == 0)
    {
        std::printf("sent %03X, received %03X [%u] %02X %02X\n", static_cast<unsigned>(identifier),
                    static_cast<unsigned>(received), static_cast<unsigned>(length), data[0],
                    data[1]);
    }
    return result;
}
} // namespace

int main()
{
    OrvelBoardTwinCan board(kI2cChannel, kAddress);
    // Each controller straight on its chip enable, each interrupt output active low.
    uint8_t noSubAddress[4] = {0, 0, 0, 0};
    int_t result = board.GetConstructResult();
    if (result == 0)
    {
        result = board.SetCeDecode(0x01, 0x00, 0x01, 0x00, noSubAddress);
    }
    if (result == 0)
    {
        result = board.SetIrq(0x0001, 1, 0, 0x0001, 1, 0);
    }
    if (result != 0)
    {
        return failed("setting up the TWIN-CAN-ISO board", result);
    }
    OrvelCanInterface can0, can1;
    if ((result = can0.Open(0)) != 0 || (result = can1.Open(1)) != 0)
    {
        return failed("opening can0 and can1", result);
    }
    if ((result = exchange(can0, can1, 0x101)) != 0 || (result = exchange(can1, can0, 0x202)) != 0)
    {
        return failed("passing frames", result);
    }
    return 0;
}
