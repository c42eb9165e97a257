// Send a CAN frame from can0 to can1, ping the node on can2's bus, and echo a line
// through /dev/ttySC0, with the OrvelCanInterface and OrvelSerialInterface objects. Runs
// on a Pi with the TWIN-CAN-ISO and CAN-UART-ISO boards and on the simulated Pi
// (./run sim -- build/bin/can_serial_cpp).
#include "OrvelCanInterface.hpp"
#include "OrvelSerialInterface.hpp"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kTimeoutMs = 1000;

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed with error %d\n", what, static_cast<int>(result));
    return 1;
}

// Sends one frame on `from` and prints the frame that `to` receives.
int exchange(const char* what, OrvelCanInterface& from, OrvelCanInterface& to, uint32_t ident)
{
    uint8_t data[8] = {0xCA, 0xFE};
    int_t result = from.Write(kTimeoutMs, ident, data, 2, 0, 0);
    uint32_t received = 0;
    uint16_t length = 0;
    uint8_t xtd = 0, rtr = 0, error = 0;
    if (result == 0)
    {
        result = to.Read(kTimeoutMs, &received, data, &length, &xtd, &rtr, &error);
    }
    if (result != 0)
    {
        return failed(what, result);
    }
    std::printf("%s: sent %03X, received %03X [%u] %02X %02X\n", what, static_cast<unsigned>(ident),
                static_cast<unsigned>(received), static_cast<unsigned>(length), data[0], data[1]);
    return 0;
}
} // namespace

int main()
{
    OrvelCanInterface can0, can1, can2;
    OrvelCanInterface* interfaces[] = {&can0, &can1, &can2};
    for (int_t number = 0; number < 3; ++number)
    {
        if (int_t result = interfaces[number]->Open(number))
        {
            return failed("opening a CAN interface", result);
        }
    }
    if (exchange("can0 to can1", can0, can1, 0x123) != 0 ||
        exchange("ping on can2", can2, can2, 0x321) != 0)
    {
        return 1;
    }

    OrvelSerialInterface uart;
    if (int_t result = uart.Open(0, 115200, 10, 0))
    {
        return failed("opening /dev/ttySC0", result);
    }
    uint8_t line[] = "Hello over the UART\n";
    const uint_t length = static_cast<uint_t>(std::strlen(reinterpret_cast<char*>(line)));
    uint_t written = 0;
    if (int_t result = uart.Write(length, line, &written))
    {
        return failed("writing to /dev/ttySC0", result);
    }
    uint8_t echo[64] = {};
    uint_t got = 0;
    while (got < written)
    {
        uint_t count = 0;
        if (int_t result = uart.Read(written - got, echo + got, &count))
        {
            return failed("reading the echo", result);
        }
        if (count == 0)
        {
            return failed("waiting for the echo", 62);
        }
        got += count;
    }
    std::printf("ttySC0 echoed: %s", reinterpret_cast<char*>(echo));
    return 0;
}
