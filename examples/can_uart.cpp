// Set up a CAN-UART-ISO board with the OrvelBoardCanUart object, then ping the node on its
// CAN bus (can2) and send a line through its UART (/dev/ttySC0, looped back at the far
// end). The board sits at I2C address 0x27 on adapter 1.
#include "OrvelBoardCanUart.hpp"
#include "OrvelCanInterface.hpp"
#include "OrvelSerialInterface.hpp"

#include <cstdio>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint16_t kAddress = 0x27;
constexpr uint32_t kTimeoutMs = 1000;
constexpr uint8_t kFullDuplex = 0; // the /F-H signal low

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed (error %d)\n", what, static_cast<int>(result));
    return 1;
}

// The UART on CE0, the CAN controller on CE1, interrupts active low, full duplex.
int_t setUp(OrvelBoardCanUart& board)
{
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
    if (result == 0)
    {
        result = board.SetFullHalfDuplex(kFullDuplex);
    }
    return result;
}
} // namespace

int main()
{
    OrvelBoardCanUart board(kI2cChannel, kAddress);
    if (int_t result = setUp(board))
    {
        return failed("setting up the CAN-UART-ISO board", result);
    }
    uint8_t duplex = 0xFF;
    if (int_t result = board.GetFullHalfDuplex(&duplex))
    {
        return failed("reading the duplex mode", result);
    }
    std::printf("UART %s duplex\n", duplex ? "half" : "full");

    OrvelCanInterface can;
    uint8_t data[8] = {0x01};
    uint32_t identifier = 0;
    uint16_t length = 0;
    uint8_t xtd = 0, rtr = 0, error = 0;
    int_t result = can.Open(2);
    if (result == 0)
    {
        result = can.Write(kTimeoutMs, 0x321, data, 1, 0, 0);
    }
    if (result == 0)
    {
        result = can.Read(kTimeoutMs, &identifier, data, &length, &xtd, &rtr, &error);
    }
    if (result != 0)
    {
        return failed("pinging on can2", result);
    }
    std::printf("can2 pinged 321, the node answered %03X\n", static_cast<unsigned>(identifier));

    OrvelSerialInterface uart;
    uint8_t line[] = "CAN-UART-ISO\n";
    const uint_t size = sizeof line - 1;
    uint_t written = 0;
    if ((result = uart.Open(0, 115200, 10, 0)) != 0 || (result = uart.Write(size, line, &written)))
    {
        return failed("writing to /dev/ttySC0", result);
    }
    uint8_t back[sizeof line] = {};
    for (uint_t got = 0; got < written;)
    {
        uint_t count = 0;
        if ((result = uart.Read(written - got, back + got, &count)) != 0 || count == 0)
        {
            return failed("reading the line back", result != 0 ? result : 62);
        }
        got += count;
    }
    std::printf("ttySC0 read back: %s", reinterpret_cast<char*>(back));
    return 0;
}
