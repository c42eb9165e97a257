// Read the 16 inputs of a LOGIC16-24V board and drive a pattern on its 16 outputs, with
// the OrvelBoardLogic16_24V object. The board sits at I2C address 0x24 on adapter 1; its
// two port expanders share SPI bus 0, chip select 2.
#include "OrvelBoardLogic16_24V.hpp"

#include <cstdio>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x24;
constexpr uint8_t kSpiBus = 0;
constexpr uint8_t kChipSelect = 2;
constexpr uint32_t kSpeedHz = 10000000;
constexpr int kChannels = 16;

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed (error %d)\n", what, static_cast<int>(result));
    return 1;
}
} // namespace

int main()
{
    OrvelBoardLogic16_24V board(kI2cChannel, kAddress, kSpiBus);
    if (int_t result = board.GetConstructResult())
    {
        return failed("finding the LOGIC16-24V board", result);
    }
    uint16_t inputs = 0;
    if (int_t result = board.Initialise(kChipSelect, kSpeedHz);
        result != 0 || (result = board.GetInputs(&inputs)))
    {
        return failed("reading the inputs", result);
    }
    std::printf("inputs 0x%04X\n", inputs);

    // One output on at a time, each read back from the expanders.
    for (int channel = 0; channel < kChannels; ++channel)
    {
        const auto pattern = static_cast<uint16_t>(1u << channel);
        uint16_t outputs = 0;
        int_t result = board.SetOutputs(pattern);
        if (result == 0 && (result = board.GetOutputs(&outputs)) == 0 && outputs != pattern)
        {
            result = 5; // EIO: the outputs do not hold what was set
        }
        if (result != 0)
        {
            return failed("driving an output", result);
        }
    }
    std::printf("walked one output on across all %d channels\n", kChannels);

    // The outputs follow the inputs; any input change then raises the IRQ line.
    uint16_t flags = 0;
    OrvelBoardDioGeneric& dio = board;
    if (int_t result = dio.SetOutputs(inputs);
        result != 0 || (result = dio.SetIntOnChange(0x0000, 0x0000)) ||
        (result = dio.SetInterruptEnable(0xFFFF)) || (result = dio.GetInterruptFlags(&flags)))
    {
        return failed("setting the outputs and interrupts", result);
    }
    std::printf("outputs 0x%04X (the inputs); changed since: 0x%04X\n", inputs, flags);
    return 0;
}
