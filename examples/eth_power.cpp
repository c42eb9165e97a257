// Print the measurements and status of an ETH-POWER board and switch its CPU fan on, with
// the OrvelBoardEthPower object. The board sits at I2C address 0x25 on adapter 1.
#include "OrvelBoardEthPower.hpp"

#include <cstdio>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x25;

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed (error %d)\n", what, static_cast<int>(result));
    return 1;
}
} // namespace

int main()
{
    OrvelBoardEthPower board(kI2cChannel, kAddress);
    if (int_t result = board.GetConstructResult())
    {
        return failed("finding the ETH-POWER board", result);
    }
    // The first reading also loads the board's calibration, which scales the counts.
    double_t values[OV_ETH_POWER_MEASURE_MAX] = {};
    if (int_t result = board.GetValues(values))
    {
        return failed("reading the measurements", result);
    }
    std::printf("V1 %.2f V, V2 %.2f V, VP %.2f V; 5 V rail %.3f V, %.3f A; board %.1f degC\n",
                values[OV_ETH_POWER_MEASURE_V1], values[OV_ETH_POWER_MEASURE_V2],
                values[OV_ETH_POWER_MEASURE_VP], values[OV_ETH_POWER_MEASURE_5V],
                values[OV_ETH_POWER_MEASURE_5I], values[OV_ETH_POWER_MEASURE_BRD_TEMP]);

    uint8_t power = 0, t2 = 0, watchdog = 0, watchdogCycles = 0, overTempCycles = 0;
    uint16_t cycles = 0;
    if (int_t result =
            board.GetStatus(&power, &t2, &watchdog, &cycles, &watchdogCycles, &overTempCycles))
    {
        return failed("reading the status", result);
    }
    std::printf("power on/off %u, watchdog signal %u; %u power cycles\n", power, watchdog,
                static_cast<unsigned>(cycles));

    uint8_t cpuFan = 0;
    uint8_t boardFan = 0;
    if (int_t result = board.SetFanState(1);
        result != 0 || (result = board.GetFanState(&cpuFan, &boardFan)))
    {
        return failed("switching the CPU fan", result);
    }
    std::printf("CPU fan %s, board fan %s\n", cpuFan ? "on" : "off", boardFan ? "on" : "off");
    return 0;
}
