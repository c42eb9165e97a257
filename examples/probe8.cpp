// Read the eight temperature inputs of a PROBE8 board in degrees Celsius, with the C++
// object layer. The board sits at I2C address 0x21 on adapter 1, its two converters on SPI
// bus 1, chip selects 0 (inputs 0 to 3) and 1 (inputs 4 to 7). kInputs says what is wired
// to each input.
#include "OrvelBoardProbe8.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr uint_t kI2cChannel = 1;
constexpr uint_t kAddress = 0x21;
constexpr uint8_t kSpiBus = 1;
constexpr uint8_t kLoChipSelect = 0;
constexpr uint8_t kHiChipSelect = 1;
constexpr uint32_t kSpiSpeedHz = 10000000;
constexpr int kReadPolls = 5000;

struct Input
{
    OrvelAnlIpSensorType_t sensor;
    OrvelCvtTcType_t type;
    const char* name;
};

constexpr Input kInputs[8] = {
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, "thermocouple K"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J, "thermocouple J"},
    {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, "RTD (Pt100)"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_T, "thermocouple T"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, "thermocouple K"},
    {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, "RTD (Pt100)"},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_N, "thermocouple N"},
    {OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE, "raw voltage"},
};

// Converts until every input has a reading: each read takes one result of each converter,
// which convert their four inputs in turn.
int_t readEveryInput(OrvelBoardProbe8& board, int32_t* pCodes, double_t* pValues)
{
    for (int poll = 0; poll < kReadPolls; ++poll)
    {
        uint8_t ready = 0;
        int_t result = board.IsAdcReady(&ready);
        if (result == 0 && ready == 1)
        {
            result = board.AdcRead(pCodes, pValues);
        }
        if (result != 0)
        {
            return result;
        }
        bool filled = true;
        for (int input = 0; input < 8; ++input)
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
    OrvelBoardProbe8 board(kI2cChannel, kAddress, kSpiBus);
    if (int_t result = board.GetConstructResult(); result != 0)
    {
        std::fprintf(stderr, "no PROBE8 board at 0x%02x (error %d)\n", kAddress, result);
        return 1;
    }
    int_t result = board.Initialise(kLoChipSelect, kHiChipSelect, kSpiSpeedHz);
    for (uint8_t input = 0; input < 8 && result == 0; ++input)
    {
        result = board.SetInputType(input, kInputs[input].sensor, kInputs[input].type, 1);
    }
    // Every input; gain 1, 50 Hz output rate with 50/60 Hz rejection, sinc4.
    if (result == 0)
    {
        result = board.SelectInputs(0xFF);
    }
    if (result == 0)
    {
        result = board.SetConfiguration(1, 96, 0, 0, 1, 0);
    }
    if (result == 0)
    {
        result = board.SetSamplingMode(OVAD_ADC_CONTINUOUS);
    }
    int32_t codes[8] = {};
    double_t values[8] = {};
    double_t degrees[8] = {};
    double_t coldJunction = 0.0;
    if (result == 0)
    {
        result = readEveryInput(board, codes, values);
    }
    if (result == 0)
    {
        result = board.GetDegValues(degrees);
    }
    if (result == 0)
    {
        result = board.GetCjTemperature(&coldJunction);
    }
    if (result != 0)
    {
        std::fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return 1;
    }
    std::printf("cold junction at %.2f degC\n", coldJunction);
    std::printf("input  sensor              code      value        degC\n");
    for (int input = 0; input < 8; ++input)
    {
        const Input& wired = kInputs[input];
        std::printf("%5d  %-16s %8d  %9.4f %-3s", input, wired.name, codes[input], values[input],
                    wired.sensor == OVANL_IPS_RTD ? "ohm" : "mV");
        if (wired.sensor != OVANL_IPS_RAW)
        {
            std::printf(" %8.2f", degrees[input]);
        }
        std::printf("\n");
    }
    return 0;
}
