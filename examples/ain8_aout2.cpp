// Read the eight inputs of an AIN8-AOUT2 board and set its two outputs, with the C++
// object layer. The board sits at I2C address 0x20 on adapter 1, its ADC and DAC on SPI
// bus 0, chip selects 0 and 1.
#include "OrvelBoardAin8Aout2.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x20;
constexpr uint8_t kSpiBus = 0;
constexpr uint8_t kAdcChipSelect = 0;
constexpr uint8_t kDacChipSelect = 1;
constexpr uint32_t kSpiSpeedHz = 10000000;
constexpr int kReadyPolls = 1000;

int_t waitUntilReady(OrvelBoardAin8Aout2& board)
{
    for (int poll = 0; poll < kReadyPolls; ++poll)
    {
        uint8_t ready = 0;
        int_t result = board.IsAdcReady(&ready);
        if (result != 0 || ready == 1)
        {
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 62; // ETIME
}
} // namespace

int main()
{
    OrvelBoardAin8Aout2 board(kI2cChannel, kAddress, kSpiBus);
    if (int_t result = board.GetConstructResult(); result != 0)
    {
        std::fprintf(stderr, "no AIN8-AOUT2 board at 0x%02x (error %d)\n", kAddress, result);
        return 1;
    }
    int32_t codes[8] = {};
    double_t volts[8] = {};
    int_t result = board.Initialise(kAdcChipSelect, kDacChipSelect, kSpiSpeedHz);
    if (result == 0)
    {
        result = board.SetSamplingMode(OVAD_ADC_START, ORVEL_GPIO_PIN_NONE);
    }
    if (result == 0)
    {
        result = waitUntilReady(board);
    }
    if (result == 0)
    {
        result = board.AdcRead(codes, volts);
    }
    if (result != 0)
    {
        std::fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return 1;
    }
    std::printf("input      code     volts\n");
    for (int input = 0; input < 8; ++input)
    {
        std::printf("%5d  %8d  %8.4f\n", input, codes[input], volts[input]);
    }
    if ((result = board.SetValue(0, 2.5)) != 0 || (result = board.SetValue(1, 1.0)) != 0)
    {
        std::fprintf(stderr, "setting the outputs failed (error %d)\n", result);
        return 1;
    }
    std::printf("output A set to 2.50 V\noutput B set to 1.00 V\n");
    return 0;
}
