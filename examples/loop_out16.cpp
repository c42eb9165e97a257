// Drive the sixteen 4-20 mA outputs of a LOOP-OUT16 board with the C++ object layer. The
// board sits at I2C address 0x23 on adapter 1, its two converters on SPI bus 1, chip
// selects 4 (outputs 0 to 7) and 5 (outputs 8 to 15).
#include "OrvelBoardLoopOut16.hpp"

#include <cstdio>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x23;
constexpr uint8_t kSpiBus = 1;
constexpr uint8_t kLoChipSelect = 4;
constexpr uint8_t kHiChipSelect = 5;
constexpr uint32_t kSpiSpeedHz = 10000000;
constexpr int kOutputs = 16;
constexpr double_t kCurrentsMa[] = {4.0, 8.0, 12.0, 16.0, 20.0};
constexpr int kCurrents = sizeof kCurrentsMa / sizeof kCurrentsMa[0];
} // namespace

int main()
{
    OrvelBoardLoopOut16 board(kI2cChannel, kAddress, kSpiBus);
    if (int_t result = board.GetConstructResult(); result != 0)
    {
        std::fprintf(stderr, "no LOOP-OUT16 board at 0x%02x (error %d)\n", kAddress, result);
        return 1;
    }
    if (int_t result = board.Initialise(kLoChipSelect, kHiChipSelect, kSpiSpeedHz); result != 0)
    {
        std::fprintf(stderr, "setting up the converters failed (error %d)\n", result);
        return 1;
    }
    // Doubles are milliamps, turned into DAC codes by each output's calibration entry.
    double_t currents[kOutputs];
    for (int output = 0; output < kOutputs; ++output)
    {
        currents[output] = kCurrentsMa[output % kCurrents];
    }
    if (int_t result = board.SetValues(currents); result != 0)
    {
        std::fprintf(stderr, "setting the outputs failed (error %d)\n", result);
        return 1;
    }
    for (int output = 0; output < kOutputs; ++output)
    {
        std::printf("output %2d set to %5.2f mA\n", output, currents[output]);
    }
    return 0;
}
