// Read the sixteen 4-20 mA inputs of a LOOP-IN16 board in milliamps, with the C++ object
// layer. The board sits at I2C address 0x22 on adapter 1, its two converters on SPI bus 1,
// chip selects 2 (inputs 0 to 7) and 3 (inputs 8 to 15).
#include "OrvelBoardLoopIn16.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x22;
constexpr uint8_t kSpiBus = 1;
constexpr uint8_t kLoChipSelect = 2;
constexpr uint8_t kHiChipSelect = 3;
constexpr uint32_t kSpiSpeedHz = 10000000;
constexpr int kInputs = 16;
constexpr int kReadPolls = 5000;

// Converts until every input has a reading: each read takes one result of each converter,
// which convert their eight inputs in turn.
int_t readEveryInput(OrvelBoardLoopIn16& board, int32_t* pCodes, double_t* pMilliamps)
{
    for (int poll = 0; poll < kReadPolls; ++poll)
    {
        uint8_t ready = 0;
        int_t result = board.IsAdcReady(&ready);
        if (result == 0 && ready == 1)
        {
            result = board.AdcRead(pCodes, pMilliamps);
        }
        if (result != 0)
        {
            return result;
        }
        bool filled = true;
        for (int input = 0; input < kInputs; ++input)
        {
            filled = filled && pCodes[input] != 0;
        }
        if (filled)
        {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 62; // ETIME
}
} // namespace

int main()
{
    OrvelBoardLoopIn16 board(kI2cChannel, kAddress, kSpiBus);
    if (int_t result = board.GetConstructResult(); result != 0)
    {
        std::fprintf(stderr, "no LOOP-IN16 board at 0x%02x (error %d)\n", kAddress, result);
        return 1;
    }
    // Every input; gain 1, 50 Hz output rate with 50/60 Hz rejection, sinc4.
    int_t result = board.Initialise(kLoChipSelect, kHiChipSelect, kSpiSpeedHz);
    if (result == 0)
    {
        result = board.SelectInputs(0xFFFF);
    }
    if (result == 0)
    {
        result = board.SetConfiguration(1, 96, 0, 0, 1, 0);
    }
    if (result == 0)
    {
        result = board.SetSamplingMode(OVAD_ADC_CONTINUOUS);
    }
    int32_t codes[kInputs] = {};
    double_t milliamps[kInputs] = {};
    if (result == 0)
    {
        result = readEveryInput(board, codes, milliamps);
    }
    if (result != 0)
    {
        std::fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return 1;
    }
    std::printf("input      code        mA\n");
    for (int input = 0; input < kInputs; ++input)
    {
        std::printf("%5d  %8d  %8.3f\n", input, codes[input], milliamps[input]);
    }
    return 0;
}
